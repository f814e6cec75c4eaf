#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "FileStamp.h"

namespace eb {

// Inflated slices of EBZIP files, kept between reads. A full-text search
// reads a book's whole text area; on a compressed book most of its time goes
// into inflating, and a user rarely searches a book only once. With the
// slices kept, every search after the first reads the book as fast as an
// uncompressed one.
//
// Memory is bounded: slices are kept while they fit into the budget and
// never evicted to make room. A scan of more than the budget therefore keeps
// the slices it met first and inflates the rest each time, instead of
// throwing out, slice by slice, exactly what the next scan needs first (which
// is what evicting the least recently used would do to a sequential scan).
//
// One cache serves every BookFile that is handed it, on any thread.
class SliceCache {
public:
    // Room for the whole uncompressed text of nearly every book, a few per
    // cent of a desktop's memory, and taken only as far as books are read
    // through: a book that is only looked up in keeps a few slices.
    static constexpr size_t kDefaultBudget = size_t{256} << 20;

    using Slice = std::shared_ptr<const std::vector<uint8_t>>;
    using FileStamp = eb::FileStamp;
    // Names one version of one file; 0 names none.
    using FileId = uint64_t;

    explicit SliceCache(size_t budget = kDefaultBudget) : budget_(budget) {}
    SliceCache(const SliceCache&) = delete;
    SliceCache& operator=(const SliceCache&) = delete;

    // The file open under `path` as `stamp` describes it. Slices of another
    // version of the file under that name are dropped: it has changed since.
    FileId Register(const std::string& path, const FileStamp& stamp);
    // The slice when it is kept, else null.
    Slice Find(FileId file, uint64_t slice) const;
    // Keeps a copy of `bytes` as the slice if the budget has room for it and
    // the file's version is still the registered one; the slice kept, or null.
    Slice Keep(FileId file, uint64_t slice, std::span<const uint8_t> bytes);
    // Drops every slice and every file (the books are being looked for anew).
    // Files open now are read without the cache until they are opened again.
    void Clear();

    size_t budget() const { return budget_; }
    // The bytes of all slices kept; never more than the budget.
    size_t bytesKept() const;

private:
    struct File {
        std::string path;
        FileStamp stamp;
        std::unordered_map<uint64_t, Slice> slices;
        size_t bytes = 0;
    };

    const size_t budget_;
    mutable std::mutex mutex_;
    std::unordered_map<FileId, File> files_;
    FileId lastId_ = 0;
    size_t kept_ = 0;
};

}  // namespace eb
