#include "FileSystem.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace compressor {

bool PosixFileSystem::Status(const std::string& path, FileStatus& status) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    status.size = static_cast<uint64_t>(info.st_size);
    status.modificationTime = info.st_mtim.tv_sec;
    status.permissions = info.st_mode & 07777;
    status.regular = S_ISREG(info.st_mode);
    return true;
}

int PosixFileSystem::OpenForReading(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int PosixFileSystem::CreateUnique(std::string& nameTemplate) {
    return mkostemp(nameTemplate.data(), O_CLOEXEC);
}

int64_t PosixFileSystem::Read(int fd, void* destination, size_t length) {
    auto* bytes = static_cast<char*>(destination);
    size_t done = 0;
    while (done < length) {
        const ssize_t got = read(fd, bytes + done, length - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool PosixFileSystem::Write(int fd, const void* source, size_t length) {
    const auto* bytes = static_cast<const char*>(source);
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool PosixFileSystem::Rewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

bool PosixFileSystem::Flush(int fd) { return fsync(fd) == 0; }

bool PosixFileSystem::SetPermissions(int fd, uint32_t permissions) { return fchmod(fd, permissions) == 0; }

bool PosixFileSystem::SetModificationTime(int fd, int64_t modificationTime) {
    const struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(modificationTime), 0}};
    return futimens(fd, times) == 0;
}

bool PosixFileSystem::Close(int fd) { return close(fd) == 0; }

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFileSystem::Remove(const std::string& path) { return unlink(path.c_str()) == 0; }

bool PosixFileSystem::MakeWritable(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    return chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

OpenFile::~OpenFile() {
    if (IsOpen()) files_.Close(fd_);
}

void OpenFile::Adopt(int fd, std::string name) {
    if (IsOpen()) files_.Close(fd_);
    fd_ = fd;
    name_ = std::move(name);
}

bool OpenFile::Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || files_.Close(fd);
}

TemporaryFile::TemporaryFile(FileSystem& files, const std::string& target)
    : files_(files), name_(DirectoryOf(target) + "." + BaseNameOf(target) + "-XXXXXX"), file_(files, -1, {}) {
    std::string created = name_;
    errno = 0;
    const int fd = files_.CreateUnique(created);
    nameExhausted_ = fd < 0 && errno == EEXIST;
    if (fd < 0) return;
    name_ = created;
    present_ = true;
    file_.Adopt(fd, name_);
}

TemporaryFile::~TemporaryFile() {
    file_.Close();
    if (present_) files_.Remove(name_);
}

bool TemporaryFile::CloseAndRename(const std::string& target, bool& closeFailed) {
    closeFailed = !file_.Close();
    if (closeFailed || !files_.Rename(name_, target)) return false;
    present_ = false;
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace compressor
