#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace compressor {

struct FileStatus {
    uint64_t size = 0;
    int64_t modificationTime = 0;  // seconds since 1970-01-01 00:00 UTC
    uint32_t permissions = 0;      // the rwx bits
    bool regular = false;
};

// Every file operation the compressor makes goes through here, so that a run
// can be made to fail at any step (tests do that) and the code that keeps the
// user's data safe can be seen to work. Names are the system's byte strings;
// descriptors are the system's.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // False when the name does not exist or cannot be examined.
    virtual bool Status(const std::string& path, FileStatus& status) = 0;
    // A descriptor, or -1.
    virtual int OpenForReading(const std::string& path) = 0;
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
    // Replaces `to` when it exists.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    virtual bool Remove(const std::string& path) = 0;
    // Gives the owner write permission (the file loses its read-only state).
    virtual bool MakeWritable(const std::string& path) = 0;
};

// The real thing.
class PosixFileSystem : public FileSystem {
public:
    bool Status(const std::string& path, FileStatus& status) override;
    int OpenForReading(const std::string& path) override;
    int CreateUnique(std::string& nameTemplate) override;
    int64_t Read(int fd, void* destination, size_t length) override;
    bool Write(int fd, const void* source, size_t length) override;
    bool Rewind(int fd) override;
    bool Flush(int fd) override;
    bool SetPermissions(int fd, uint32_t permissions) override;
    bool SetModificationTime(int fd, int64_t modificationTime) override;
    bool Close(int fd) override;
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

// A file this program is writing under a temporary name. Unless it has been
// kept (renamed into place), it is removed when it goes out of scope, so a
// failed run leaves no partial output behind.
class TemporaryFile {
public:
    // Creates "<directory of target>/.<name of target>-XXXXXX".
    TemporaryFile(FileSystem& files, const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Created() const { return file_.IsOpen(); }
    // True when creating failed because no unused name could be found.
    bool NameExhausted() const { return nameExhausted_; }
    const std::string& name() const { return name_; }
    OpenFile& file() { return file_; }
    // Closes the file, then renames it over the target.
    bool CloseAndRename(const std::string& target, bool& closeFailed);

private:
    FileSystem& files_;
    std::string name_;
    bool nameExhausted_ = false;
    bool present_ = false;
    OpenFile file_;
};

// The directory part of `path` with its trailing "/", or "" for a bare name.
std::string DirectoryOf(const std::string& path);
// The name after the last "/".
std::string BaseNameOf(const std::string& path);

}  // namespace compressor
