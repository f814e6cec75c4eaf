#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace compressor {

struct FileStatus {
    uint64_t size = 0;
    int64_t modificationTime = 0;         // seconds since 1970-01-01 00:00 UTC
    int64_t modificationNanoseconds = 0;  // within that second
    uint32_t permissions = 0;             // the rwx bits
    bool regular = false;
    bool directory = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// True when `a` and `b` describe the same file with the same contents as far
// as the file system tells: same device and inode, same size and time.
bool SameFileUnchanged(const FileStatus& a, const FileStatus& b);

// Every file operation the compressor makes goes through here, so that a run
// can be made to fail at any step (tests do that) and the code that keeps the
// user's data safe can be seen to work. Names are the system's byte strings;
// descriptors are the system's.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // False when the name does not exist or cannot be examined. A link is
    // followed.
    virtual bool Status(const std::string& path, FileStatus& status) = 0;
    // The same for the name itself: a link is described, not followed, so a
    // dangling link exists too.
    virtual bool NameStatus(const std::string& path, FileStatus& status) = 0;
    // The same for an open file.
    virtual bool OpenStatus(int fd, FileStatus& status) = 0;
    // A descriptor, or -1. Never waits for a writer, as a pipe would make it.
    virtual int OpenForReading(const std::string& path) = 0;
    // Creates a file without a name in `directory` ("" for the current one)
    // and opens it for reading and writing; -1 on failure, with errno
    // EOPNOTSUPP, EISDIR or EINVAL where the file system cannot do that.
    virtual int CreateUnnamed(const std::string& directory) = 0;
    // Creates a new file from `nameTemplate` (ending in "XXXXXX", which is
    // replaced by the name actually made) and opens it for reading and
    // writing; -1 on failure, with errno EEXIST when no free name was found.
    virtual int CreateUnique(std::string& nameTemplate) = 0;
    // Up to `length` bytes; fewer only at the end of the file; -1 on error.
    virtual int64_t Read(int fd, void* destination, size_t length) = 0;
    // All `length` bytes or false.
    virtual bool Write(int fd, const void* source, size_t length) = 0;
    virtual bool Rewind(int fd) = 0;
    // Forces what was written onto the disk.
    virtual bool Flush(int fd) = 0;
    virtual bool SetPermissions(int fd, uint32_t permissions) = 0;
    virtual bool SetModificationTime(int fd, int64_t modificationTime) = 0;
    virtual bool Close(int fd) = 0;
    // Gives the file open as `fd` the further name `target`: the file's own
    // `name`, or "" for a file made by CreateUnnamed. Fails, with errno
    // EEXIST, when anything at all stands at `target`: nothing there is
    // ever followed or replaced.
    virtual bool Link(int fd, const std::string& name, const std::string& target) = 0;
    // Replaces `to` when it exists (a link there, not what it points to).
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    virtual bool Remove(const std::string& path) = 0;
    // Gives the owner write permission (the file loses its read-only state).
    virtual bool MakeWritable(const std::string& path) = 0;
};

// The real thing.
class PosixFileSystem : public FileSystem {
public:
    bool Status(const std::string& path, FileStatus& status) override;
    bool NameStatus(const std::string& path, FileStatus& status) override;
    bool OpenStatus(int fd, FileStatus& status) override;
    int OpenForReading(const std::string& path) override;
    int CreateUnnamed(const std::string& directory) override;
    int CreateUnique(std::string& nameTemplate) override;
    int64_t Read(int fd, void* destination, size_t length) override;
    bool Write(int fd, const void* source, size_t length) override;
    bool Rewind(int fd) override;
    bool Flush(int fd) override;
    bool SetPermissions(int fd, uint32_t permissions) override;
    bool SetModificationTime(int fd, int64_t modificationTime) override;
    bool Close(int fd) override;
    bool Link(int fd, const std::string& name, const std::string& target) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Remove(const std::string& path) override;
    bool MakeWritable(const std::string& path) override;
};

// An open descriptor that is closed, unchecked, when it goes out of scope on
// a path that did not close it itself.
class OpenFile {
public:
    OpenFile(FileSystem& files, int fd, std::string name) : files_(files), fd_(fd), name_(std::move(name)) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Takes over `fd` (closing, unchecked, what was held before).
    void Adopt(int fd, std::string name);
    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    // The checked close of a successful path.
    bool Close();

private:
    FileSystem& files_;
    int fd_;
    std::string name_;
};

// What a finished temporary file became.
enum class Placed { Done, NameTaken, Failed, CloseFailed };

// A file this program is writing before it takes its name. It has no name
// at all where the file system allows that, so that a run killed halfway
// leaves nothing behind; elsewhere it is "<directory>/.<name>-XXXXXX" beside
// `owner` (the file it is made from or for), which the walk of a directory
// recognises as left over. Unless it has been placed, it is gone when it goes
// out of scope, so a failed run leaves no partial output behind.
class TemporaryFile {
public:
    TemporaryFile(FileSystem& files, const std::string& owner);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Created() const { return file_.IsOpen(); }
    // True when creating failed because no unused name could be found.
    bool NameExhausted() const { return nameExhausted_; }
    // The name the file has, or the pattern of the names it would have had.
    const std::string& name() const { return name_; }
    OpenFile& file() { return file_; }
    // Gives the complete (flushed) file the name `target` and closes it; a
    // close that fails leaves it placed. Whatever stands at `target` stays,
    // unless `replace`: then a link or a file there is replaced, in one
    // step, never a directory.
    Placed Place(const std::string& target, bool replace);

private:
    bool LinkAside(std::string& aside);

    FileSystem& files_;
    std::string name_;
    bool named_ = false;  // name_ is the file's name, present on the disk
    bool nameExhausted_ = false;
    OpenFile file_;
};

// True for a name this program gives its files before they are complete
// (".X.ebz-" and six letters or digits): one found on the disk is left over
// from a run that was killed.
bool IsLeftoverTemporary(std::string_view name);

// The directory part of `path` with its trailing "/", or "" for a bare name.
std::string DirectoryOf(const std::string& path);
// The name after the last "/".
std::string BaseNameOf(const std::string& path);

}  // namespace compressor
