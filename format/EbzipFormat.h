#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct libdeflate_decompressor;

namespace ebzip {

// The compressed form of a book data file: a 22-byte header, an index of
// absolute file offsets (one entry per slice plus one for the end), then the
// slices, each one zlib stream or, when that would not be shorter, the slice
// as it stands. The book's data is cut into slices of 2048 << level bytes;
// the last one is filled up with zeros.
inline constexpr size_t kHeaderSize = 22;
inline constexpr uint32_t kLargestSize = 0x7FFFFFFF;  // the size field has no room for more
inline constexpr int kHighestLevel = 3;
inline constexpr uint8_t kModeCompressed = 1;

struct Header {
    uint8_t mode = 0;
    uint8_t level = 0;
    uint32_t size = 0;      // of the uncompressed data
    uint32_t checksum = 0;  // Adler-32 of the uncompressed bytes
    uint32_t modificationTime = 0;
};

using HeaderBytes = std::array<uint8_t, kHeaderSize>;

HeaderBytes EncodeHeader(const Header& header);
// Nothing when the bytes are not a header this program can read: another
// magic, a mode other than 1, a level above 3 or a size of 2 GiB or more.
std::optional<Header> DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes);

// Where one slice's stored bytes lie in the file.
struct SliceExtent {
    uint64_t start = 0;
    uint32_t length = 0;
    bool stored = false;  // kept as it stands: exactly one slice long
};

// Everything that follows from a file's size and the level alone.
struct Layout {
    int level = 0;
    uint32_t sliceSize = 0;
    unsigned indexWidth = 0;  // bytes per index entry
    uint64_t sliceCount = 0;
    uint64_t indexLength = 0;  // bytes, final entry included

    static Layout For(uint64_t size, int level);
    uint64_t DataStart() const { return kHeaderSize + indexLength; }
    // The largest offset an index entry of this width can hold.
    uint64_t LargestOffset() const { return (uint64_t{1} << (8 * indexWidth)) - 1; }

    // `index` holds the entries from the first one on, as many as were read.
    uint64_t Entry(std::span<const uint8_t> index, uint64_t entry) const;
    void PutEntry(std::span<uint8_t> index, uint64_t entry, uint64_t offset) const;
    // The extent of `slice` by its two entries, or nothing when they are not
    // both in `index` or cannot be right: a slice takes at least one byte, at
    // most a whole slice, and ends inside a file of `fileSize` bytes. Files
    // may be damaged anywhere, so no entry is used without this check.
    std::optional<SliceExtent> Slice(std::span<const uint8_t> index, uint64_t slice, uint64_t fileSize) const;
};

// Turns stored slices back into slices. Each deflated slice is one whole
// zlib stream in memory, which libdeflate inflates in one call, two to two
// and a half times as fast as zlib's streaming inflate.
class SliceDecoder {
public:
    // Throws std::bad_alloc when there is no memory for the buffers or the
    // decompressor.
    explicit SliceDecoder(uint32_t sliceSize);
    ~SliceDecoder();
    SliceDecoder(const SliceDecoder&) = delete;
    SliceDecoder& operator=(const SliceDecoder&) = delete;

    // Where the stored bytes of a slice go before Decode: a slice kept as it
    // stands is read straight into its place.
    std::span<uint8_t> Room(const SliceExtent& extent);
    // The decoded slice, valid until the next Room or Decode; nothing when
    // the stored bytes are not exactly one complete zlib stream of at most a
    // slice.
    std::optional<std::span<const uint8_t>> Decode(const SliceExtent& extent);
    // The same for stored bytes that lie elsewhere, such as a read-ahead
    // buffer: `stored` holds exactly the extent's bytes.
    std::optional<std::span<const uint8_t>> Decode(const SliceExtent& extent, std::span<const uint8_t> stored);

private:
    std::vector<uint8_t> packed_;
    std::vector<uint8_t> slice_;
    libdeflate_decompressor* decompressor_;
};

}  // namespace ebzip
