/*
 * Works out a compressed file's layout from its size and level, and turns the 22-byte header into
 * bytes and back, every number stored most significant byte first.
 */
#include "EbzipFormat.h"

#include <algorithm>

namespace compressor {

namespace {

constexpr uint8_t kMagic[] = {'E', 'B', 'Z', 'i', 'p'};
// Shifted left by the level, so level 0 gives slices of 2048 bytes and level 3 slices of 16384.
constexpr uint32_t kBlockSize = 2048;

// The width follows the uncompressed size: 60000 bytes gives 2-byte entries, 70000 bytes 3-byte
// entries.
unsigned IndexWidthFor(uint64_t size) {
    if (size <= 0xFFFF) return 2;
    if (size <= 0xFFFFFF) return 3;
    return 4;
}

}  // namespace

EbzipLayout EbzipLayout::For(uint64_t size, int level) {
    EbzipLayout layout;
    layout.level = level;
    layout.sliceSize = kBlockSize << level;
    layout.indexWidth = IndexWidthFor(size);
    // Rounds up, so 5000 bytes at level 0 make 3 slices and 4 two-byte entries, 8 bytes; an empty
    // file still has its end entry.
    layout.sliceCount = (size + layout.sliceSize - 1) / layout.sliceSize;
    layout.indexLength = (layout.sliceCount + 1) * layout.indexWidth;
    return layout;
}

void PutBigEndian(uint8_t* destination, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) destination[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

uint64_t GetBigEndian(const uint8_t* source, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) value = value << 8 | source[i];
    return value;
}

HeaderBytes EncodeHeader(const EbzipHeader& header) {
    HeaderBytes bytes{};
    std::copy(std::begin(kMagic), std::end(kMagic), bytes.begin());
    bytes[5] = static_cast<uint8_t>(header.mode << 4 | header.level);
    // Bytes 6 to 9 stay zero from the initialiser, which DecodeHeader's 48-bit read of the size
    // needs.
    PutBigEndian(&bytes[10], header.size, 4);
    PutBigEndian(&bytes[14], header.checksum, 4);
    PutBigEndian(&bytes[18], header.modificationTime, 4);
    return bytes;
}

std::optional<EbzipHeader> DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes) {
    if (!std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) return std::nullopt;
    EbzipHeader header;
    header.mode = bytes[5] >> 4;
    header.level = bytes[5] & 0x0F;
    // Bytes 8 and 9 would be the upper half of a 48-bit size.
    const uint64_t size = GetBigEndian(&bytes[8], 6);
    if (header.mode != kModeCompressed || header.level > kHighestLevel || size > kLargestSize) return std::nullopt;
    header.size = static_cast<uint32_t>(size);
    header.checksum = static_cast<uint32_t>(GetBigEndian(&bytes[14], 4));
    header.modificationTime = static_cast<uint32_t>(GetBigEndian(&bytes[18], 4));
    return header;
}

}  // namespace compressor
