#pragma once
#include <cstdint>
#include <optional>

namespace eb {

// A file as it is when it is opened: another file under the same name, or
// the same file changed, stamps differently. What is kept of a book file
// between reads (inflated slices, entry maps) is kept under its stamp.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified = 0;  // ns
    int64_t changed = 0;   // ns
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file open as `fd`; nothing when it cannot be looked at.
std::optional<FileStamp> StampOf(int fd);

}  // namespace eb
