/*
 * Packs and checks the EBZIP header, derives a file's slice layout from its size and level, and
 * decodes slices. Layout::Slice turns two index entries into a checked extent. A SliceDecoder then
 * gives Room for that extent's bytes, and Decode inflates or copies them into its slice buffer.
 */
#include "EbzipFormat.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "ByteOrder.h"

namespace ebzip {

namespace {

constexpr uint8_t kMagic[] = {'E', 'B', 'Z', 'i', 'p'};
constexpr uint32_t kBlockSize = 2048;

// The width follows the size given: 60000 takes two bytes per entry, 1000000 three, and anything
// above 0xFFFFFF four.
unsigned IndexWidthFor(uint64_t size) {
    if (size <= 0xFFFF) return 2;
    if (size <= 0xFFFFFF) return 3;
    return 4;
}

}  // namespace

HeaderBytes EncodeHeader(const Header& header) {
    HeaderBytes bytes{};
    std::copy(std::begin(kMagic), std::end(kMagic), bytes.begin());
    // Mode goes in the high nibble and level in the low, so mode 1 at level 2 gives 0x12. Bytes 6
    // to 9 stay zero; 8 and 9 are the top of the 48-bit size DecodeHeader reads.
    bytes[5] = static_cast<uint8_t>(header.mode << 4 | header.level);
    format::WriteBigEndian(&bytes[10], header.size, 4);
    format::WriteBigEndian(&bytes[14], header.checksum, 4);
    format::WriteBigEndian(&bytes[18], header.modificationTime, 4);
    return bytes;
}

std::optional<Header> DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes) {
    if (!std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) return std::nullopt;
    Header header;
    header.mode = bytes[5] >> 4;
    header.level = bytes[5] & 0x0F;
    // Bytes 8 and 9 would be the upper half of a 48-bit size.
    const uint64_t size = format::ReadBigEndian(&bytes[8], 6);
    // The size bound also makes the 32-bit cast below exact.
    if (header.mode != kModeCompressed || header.level > kHighestLevel || size > kLargestSize) return std::nullopt;
    header.size = static_cast<uint32_t>(size);
    header.checksum = static_cast<uint32_t>(format::ReadBigEndian(&bytes[14], 4));
    header.modificationTime = static_cast<uint32_t>(format::ReadBigEndian(&bytes[18], 4));
    return header;
}

Layout Layout::For(uint64_t size, int level) {
    Layout layout;
    layout.level = level;
    // At level 2, slices are 2048 << 2 = 8192 bytes, so a 20000-byte file needs 3 slices and, at
    // width 2, an index of 4 × 2 = 8 bytes.
    layout.sliceSize = kBlockSize << level;
    layout.indexWidth = IndexWidthFor(size);
    layout.sliceCount = (size + layout.sliceSize - 1) / layout.sliceSize;
    layout.indexLength = (layout.sliceCount + 1) * layout.indexWidth;
    return layout;
}

uint64_t Layout::Entry(std::span<const uint8_t> index, uint64_t entry) const {
    return format::ReadBigEndian(&index[entry * indexWidth], indexWidth);
}

void Layout::PutEntry(std::span<uint8_t> index, uint64_t entry, uint64_t offset) const {
    format::WriteBigEndian(&index[entry * indexWidth], offset, indexWidth);
}

std::optional<SliceExtent> Layout::Slice(std::span<const uint8_t> index, uint64_t slice, uint64_t fileSize) const {
    // Slice 3 at width 2 needs index bytes up to 10, which covers its own entry and the next.
    if (slice >= sliceCount || (slice + 2) * indexWidth > index.size()) return std::nullopt;
    const uint64_t start = Entry(index, slice);
    const uint64_t end = Entry(index, slice + 1);
    if (end <= start || end - start > sliceSize || end > fileSize) return std::nullopt;
    const auto length = static_cast<uint32_t>(end - start);
    // Only a length of exactly one slice is taken as kept as it stands.
    return SliceExtent{start, length, length == sliceSize};
}

SliceDecoder::SliceDecoder(uint32_t sliceSize)
    : packed_(sliceSize), slice_(sliceSize), decompressor_(libdeflate_alloc_decompressor()) {
    if (!decompressor_) throw std::bad_alloc();
}

SliceDecoder::~SliceDecoder() { libdeflate_free_decompressor(decompressor_); }

std::span<uint8_t> SliceDecoder::Room(const SliceExtent& extent) {
    // The length is clamped to the buffer size, so a bad extent cannot overrun it; Decode then
    // rejects that extent.
    return std::span<uint8_t>(extent.stored ? slice_ : packed_).first(std::min<size_t>(extent.length, packed_.size()));
}

std::optional<std::span<const uint8_t>> SliceDecoder::Decode(const SliceExtent& extent) {
    return Decode(extent, Room(extent));
}

std::optional<std::span<const uint8_t>> SliceDecoder::Decode(const SliceExtent& extent,
                                                              std::span<const uint8_t> stored) {
    if (extent.length > packed_.size() || stored.size() != extent.length) return std::nullopt;
    if (extent.stored) {
        // Skipped when Room already read the bytes into slice_.
        if (stored.data() != slice_.data()) std::memcpy(slice_.data(), stored.data(), stored.size());
        return std::span<const uint8_t>(slice_);
    }
    // The stream must end exactly where the stored bytes do, and may give
    // less than a slice (the reader then delivers no more than it gave).
    size_t used = 0, produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor_, stored.data(), stored.size(),
                                                                   slice_.data(), slice_.size(), &used, &produced);
    // Bytes left after the stream count as damage, as does any libdeflate error.
    if (result != LIBDEFLATE_SUCCESS || used != stored.size()) return std::nullopt;
    return std::span<const uint8_t>(slice_.data(), produced);
}

}  // namespace ebzip
