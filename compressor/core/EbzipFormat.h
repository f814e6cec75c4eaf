#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace compressor {

// The compressed form of a book data file: a 22-byte header, an index of
// absolute offsets (one per slice plus one for the end), then the slices,
// each one zlib stream or, when that would not be shorter, the slice as is.
inline constexpr size_t kHeaderSize = 22;
inline constexpr uint32_t kLargestSize = 0x7FFFFFFF;  // the size field has no room for more
inline constexpr int kHighestLevel = 3;
inline constexpr uint8_t kModeCompressed = 1;

// Everything that follows from a file's size and the level alone.
struct EbzipLayout {
    int level = 0;
    uint32_t sliceSize = 0;
    unsigned indexWidth = 0;  // bytes per index entry
    uint64_t sliceCount = 0;
    uint64_t indexLength = 0;  // bytes, final entry included

    static EbzipLayout For(uint64_t size, int level);
    uint64_t DataStart() const { return kHeaderSize + indexLength; }
    // The largest offset an index entry of this width can hold.
    uint64_t LargestOffset() const { return (uint64_t{1} << (8 * indexWidth)) - 1; }
};

struct EbzipHeader {
    uint8_t mode = 0;
    uint8_t level = 0;
    uint32_t size = 0;
    uint32_t checksum = 0;  // Adler-32 of the uncompressed bytes
    uint32_t modificationTime = 0;
};

using HeaderBytes = std::array<uint8_t, kHeaderSize>;

HeaderBytes EncodeHeader(const EbzipHeader& header);
// Nothing when the bytes are not a header this program can read: another
// magic, a mode other than 1, a level above 3 or a size of 2 GiB or more.
std::optional<EbzipHeader> DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes);

void PutBigEndian(uint8_t* destination, uint64_t value, unsigned width);
uint64_t GetBigEndian(const uint8_t* source, unsigned width);

}  // namespace compressor
