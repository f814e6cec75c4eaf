#pragma once
#include <cstddef>

namespace format {

// Writes all `length` bytes to `fd`, going on after interruptions and
// partial writes; false when the system refuses any of them.
bool WriteAll(int fd, const void* source, size_t length);

}  // namespace format
