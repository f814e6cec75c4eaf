#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace ebmake {

// Writes the EBZIP form of `data` straight from the file format, with zlib,
// independently of the compressor program: header (mode 1, `level`, size,
// Adler-32 of the data, `mtime`), index of ceil(size / slice) + 1 entries
// whose width follows from the size, then the slices, each deflated when that
// makes it shorter than the slice and stored otherwise. The last slice is
// filled up with zeros to a whole slice before it is packed.
std::vector<uint8_t> EncodeEbzip(std::span<const uint8_t> data, int level, uint32_t mtime = 0);

// Writes EncodeEbzip(contents of `source`) to `destination`.
void WriteEbzipFile(const std::filesystem::path& source, const std::filesystem::path& destination, int level);

}  // namespace ebmake
