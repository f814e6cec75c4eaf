/*
 * Loops over write until every byte is out or the system refuses.
 */
#include "PosixWrite.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace format {

bool WriteAll(int fd, const void* source, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(source);
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        // EINTR is retried, and a zero return counts as failure so the loop cannot spin forever.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace format
