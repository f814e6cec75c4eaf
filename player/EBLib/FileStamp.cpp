/*
 * Reads a file's identity, size and modification and change times in nanoseconds through fstat
 * into a FileStamp, or nullopt when fstat fails.
 */
#include "FileStamp.h"

#include <sys/stat.h>

namespace eb {
namespace {

// The seconds are widened to 64 bits before multiplying, so a 32-bit time_t cannot overflow.
int64_t Nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

}  // namespace

std::optional<FileStamp> StampOf(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, Nanoseconds(status.st_mtim),
                     Nanoseconds(status.st_ctim)};
}

}  // namespace eb
