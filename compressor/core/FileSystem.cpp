/*
 * Carries out a run's file operations with POSIX calls, and builds on them the temporary file that
 * holds a run's output until it takes its final name. TemporaryFile first asks for an unnamed file
 * in the owner's directory. Where the file system offers none, it falls back to a named file
 * `.base-XXXXXX` beside the owner. Place then gives the complete file its target name: a hard link
 * when nothing may be replaced, a rename when it may. The destructor closes the file and removes
 * any temporary name still left, and IsLeftoverTemporary recognises such names when an interrupted
 * run has left one.
 */
#include "FileSystem.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "PosixWrite.h"

namespace compressor {

namespace {

void Describe(const struct stat& info, FileStatus& status) {
    status.size = static_cast<uint64_t>(info.st_size);
    status.modificationTime = info.st_mtim.tv_sec;
    status.modificationNanoseconds = info.st_mtim.tv_nsec;
    // The mask keeps the permission, set-id and sticky bits and drops the file-type bits.
    status.permissions = info.st_mode & 07777;
    status.regular = S_ISREG(info.st_mode);
    status.directory = S_ISDIR(info.st_mode);
    status.device = info.st_dev;
    status.inode = info.st_ino;
}

constexpr std::string_view kTemporaryLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTemporaryLetterCount = 6;
constexpr std::string_view kTemporaryMark = ".ebz-";
// Tries at free names before giving up, as mkstemp does.
constexpr int kNameTries = 100;

bool IsAsciiAlphanumeric(char c) { return kTemporaryLetters.find(c) != std::string_view::npos; }

}  // namespace

// Device and inode say it is the same file; size and the nanosecond modification time say it is
// unchanged. Permissions are not compared, so a chmod alone still counts as unchanged.
bool SameFileUnchanged(const FileStatus& a, const FileStatus& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modificationTime == b.modificationTime && a.modificationNanoseconds == b.modificationNanoseconds;
}

bool PosixFileSystem::Status(const std::string& path, FileStatus& status) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    Describe(info, status);
    return true;
}

bool PosixFileSystem::NameStatus(const std::string& path, FileStatus& status) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    Describe(info, status);
    return true;
}

bool PosixFileSystem::OpenStatus(int fd, FileStatus& status) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return false;
    Describe(info, status);
    return true;
}

int PosixFileSystem::OpenForReading(const std::string& path) {
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer; callers check that the file is
    // regular through OpenStatus afterwards.
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

int PosixFileSystem::CreateUnnamed(const std::string& directory) {
    // The file has no name until Link gives it one. File systems without O_TMPFILE fail here with
    // errors the TemporaryFile constructor checks for.
    return open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

int PosixFileSystem::CreateUnique(std::string& nameTemplate) {
    return mkostemp(nameTemplate.data(), O_CLOEXEC);
}

// Returns fewer than `length` bytes only at end of file. An interrupted read is retried, and any
// other error gives −1 even after partial data.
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

bool PosixFileSystem::Write(int fd, const void* source, size_t length) { return format::WriteAll(fd, source, length); }

bool PosixFileSystem::Rewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

bool PosixFileSystem::Flush(int fd) { return fsync(fd) == 0; }

bool PosixFileSystem::SetPermissions(int fd, uint32_t permissions) { return fchmod(fd, permissions) == 0; }

bool PosixFileSystem::SetModificationTime(int fd, int64_t modificationTime) {
    // The access time becomes now, and the modification time gets whole seconds: 1000 gives
    // 1000.000000000.
    const struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(modificationTime), 0}};
    return futimens(fd, times) == 0;
}

bool PosixFileSystem::Close(int fd) { return close(fd) == 0; }

bool PosixFileSystem::Link(int fd, const std::string& name, const std::string& target) {
    if (!name.empty()) return link(name.c_str(), target.c_str()) == 0;
    // The way to name a file that has none without needing privileges;
    // without /proc, the direct way, which needs them.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Any other error, EEXIST included, is returned at once, so the caller sees that call's errno.
    return errno == ENOENT && linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0;
}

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

// `fd_` is cleared before closing, so the destructor never closes the descriptor again, even when
// closing fails.
bool OpenFile::Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || files_.Close(fd);
}

TemporaryFile::TemporaryFile(FileSystem& files, const std::string& owner)
    : files_(files), name_(DirectoryOf(owner) + "." + BaseNameOf(owner) + "-XXXXXX"), file_(files, -1, {}) {
    // Cleared so that the checks below see only the errors of these calls.
    errno = 0;
    int fd = files_.CreateUnnamed(DirectoryOf(owner));
    // Any other failure, such as a denied permission, leaves no file and does not try a named one.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string created = name_;
        errno = 0;
        fd = files_.CreateUnique(created);
        // Tells "every name was taken" apart from other failures of mkostemp.
        nameExhausted_ = fd < 0 && errno == EEXIST;
        if (fd >= 0) {
            name_ = created;
            named_ = true;
        }
    }
    if (fd >= 0) file_.Adopt(fd, name_);
}

TemporaryFile::~TemporaryFile() {
    // The file is closed before its temporary name goes.
    file_.Close();
    if (named_) files_.Remove(name_);
}

// For example, a replacing Place of an unnamed file first links it as `.X.ebz-Ab3xQ9`, then
// renames that over `target`. Without replacing, a link fails with EEXIST when `target` exists,
// which gives NameTaken.
Placed TemporaryFile::Place(const std::string& target, bool replace) {
    const int fd = file_.fd();
    std::string aside;
    if (replace) {
        // A name of its own first, then one step that swaps it in: whoever
        // looks at `target` sees the old thing or the complete new file.
        if (!named_ && !LinkAside(aside)) return Placed::Failed;
        const std::string& from = named_ ? name_ : aside;
        if (!files_.Rename(from, target)) {
            if (!aside.empty()) files_.Remove(aside);
            return Placed::Failed;
        }
    } else if (!files_.Link(fd, named_ ? name_ : std::string(), target)) {
        return errno == EEXIST ? Placed::NameTaken : Placed::Failed;
    }
    // The temporary name, if any, has been renamed away or is removed now.
    if (named_ && !replace) files_.Remove(name_);
    // Cleared so that the destructor does not remove `name_`, which after a rename no longer names
    // this file.
    named_ = false;
    // The file was flushed before it was placed: complete under its name,
    // it stays there even when closing reports a failure.
    return file_.Close() ? Placed::Done : Placed::CloseFailed;
}

// Links the unnamed file under a free name in the pattern's place.
bool TemporaryFile::LinkAside(std::string& aside) {
    // The six final pattern letters are replaced by letters drawn from the 62 listed, for up to
    // kNameTries attempts. Any error other than EEXIST stops the loop, and a cleared `aside` tells
    // Place there is nothing to remove.
    std::random_device random;
    std::uniform_int_distribution<size_t> letter(0, kTemporaryLetters.size() - 1);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        aside = name_.substr(0, name_.size() - kTemporaryLetterCount);
        for (size_t i = 0; i < kTemporaryLetterCount; ++i) aside += kTemporaryLetters[letter(random)];
        if (files_.Link(file_.fd(), {}, aside)) return true;
        if (errno != EEXIST) break;
    }
    aside.clear();
    return false;
}

bool IsLeftoverTemporary(std::string_view name) {
    // For `.X.ebz-a1B2c3`, the suffix is 11 characters and the length 13 exceeds 12, so it
    // matches. `.ebz-abcdef` has length 11 and does not, because something must stand between the
    // leading dot and the mark.
    const size_t suffix = kTemporaryMark.size() + kTemporaryLetterCount;
    if (!name.starts_with('.') || name.size() <= suffix + 1) return false;
    const std::string_view mark = name.substr(name.size() - suffix, kTemporaryMark.size());
    const std::string_view letters = name.substr(name.size() - kTemporaryLetterCount);
    const bool marked = std::equal(mark.begin(), mark.end(), kTemporaryMark.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
    return marked && std::all_of(letters.begin(), letters.end(), IsAsciiAlphanumeric);
}

// The trailing slash is kept and a bare name gives an empty string, so a name can be appended
// directly: "a/b" gives "a/", "b" gives "".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace compressor
