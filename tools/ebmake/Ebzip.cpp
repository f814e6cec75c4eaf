/*
 * Packs bytes into the EBZIP format: a 22-byte header, an index of slice offsets, then the slices.
 * EncodeEbzip cuts the data into slices of 2048 << level bytes, deflates each at zlib level 9 when
 * that shrinks it, and before each slice records where it starts, closing with one end offset.
 * WriteEbzipFile reads a whole file and encodes it with the file's modification time.
 */
#include "Ebzip.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ebmake {
namespace fs = std::filesystem;

namespace {

constexpr size_t kHeaderSize = 22;
constexpr uint32_t kBlockSize = 2048;
constexpr uint8_t kModeCompressed = 0x10;
constexpr int kCompressionLevel = 9;
constexpr uint64_t kLargestSize = 0x7FFFFFFF;

// Width follows the uncompressed size: up to 65535 bytes gives 2-byte entries, up to 16777215
// gives 3, larger gives 4.
unsigned IndexWidthFor(size_t size) {
    if (size <= 0xFFFF) return 2;
    if (size <= 0xFFFFFF) return 3;
    return 4;
}

// Writes value's low width bytes, most significant first: 0x012345 with width 3 gives 01 23 45.
void PutBigEndian(uint8_t* destination, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) destination[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

// The reader derives the entry width from the uncompressed size alone, so an
// offset that does not fit cannot be written at all (slices that barely
// compress can push a small file's offsets past 65535).
void PutIndexEntry(std::vector<uint8_t>& out, size_t entry, unsigned width) {
    // The entry records the output's current size, so it has to be written before the slice it
    // points to is appended.
    const uint64_t offset = out.size();
    if (offset >> (8 * width) != 0)
        throw std::runtime_error("EBZIP offsets of this file do not fit its index entries");
    PutBigEndian(out.data() + kHeaderSize + entry * width, offset, width);
}

// One slice, zero-filled to its full size, deflated when that makes it
// shorter and stored as it stands otherwise.
void AppendSlice(std::vector<uint8_t>& out, std::span<const uint8_t> piece, std::vector<uint8_t>& slice,
                 std::vector<uint8_t>& packed) {
    // The last slice is padded: 5000 bytes at level 0 make slices of 2048, 2048, then 904 bytes
    // plus 1144 zeros.
    std::fill(std::copy(piece.begin(), piece.end(), slice.begin()), slice.end(), uint8_t{0});
    // The output buffer is only as large as the slice, so zlib answers Z_BUF_ERROR when deflating
    // would not shrink it, and the slice is then stored raw.
    uLongf packedLength = packed.size();
    const int result = compress2(packed.data(), &packedLength, slice.data(), slice.size(), kCompressionLevel);
    if (result == Z_OK && packedLength < slice.size()) {
        out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedLength));
    } else if (result == Z_OK || result == Z_BUF_ERROR) {
        out.insert(out.end(), slice.begin(), slice.end());
    } else {
        throw std::runtime_error("zlib could not compress an EBZIP slice");
    }
}

std::vector<uint8_t> ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + file.string());
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    return bytes;
}

}  // namespace

// Header: "EBZip", mode byte 0x10 | level at 5, size at 10, Adler-32 of all the data at 14, mtime
// at 18; 5000 bytes at level 0 give 3 slices and 4 two-byte index entries, so the first slice
// starts at 30.
std::vector<uint8_t> EncodeEbzip(std::span<const uint8_t> data, int level, uint32_t mtime) {
    if (level < 0 || level > 3) throw std::invalid_argument("EBZIP level must be 0 to 3");
    if (data.size() > kLargestSize) throw std::length_error("EBZIP holds less than 2 GiB");
    const size_t sliceSize = size_t{kBlockSize} << level;
    const size_t slices = (data.size() + sliceSize - 1) / sliceSize;
    const unsigned width = IndexWidthFor(data.size());

    std::vector<uint8_t> out(kHeaderSize + (slices + 1) * width);
    std::memcpy(out.data(), "EBZip", 5);
    out[5] = static_cast<uint8_t>(kModeCompressed | level);
    PutBigEndian(out.data() + 10, data.size(), 4);
    PutBigEndian(out.data() + 14, adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())), 4);
    PutBigEndian(out.data() + 18, mtime, 4);

    std::vector<uint8_t> slice(sliceSize), packed(sliceSize);
    for (size_t i = 0; i < slices; ++i) {
        PutIndexEntry(out, i, width);
        const size_t start = i * sliceSize;
        AppendSlice(out, data.subspan(start, std::min(sliceSize, data.size() - start)), slice, packed);
    }
    PutIndexEntry(out, slices, width);
    return out;
}

void WriteEbzipFile(const fs::path& source, const fs::path& destination, int level) {
    struct stat status {};
    if (stat(source.c_str(), &status) != 0) throw std::runtime_error("cannot find " + source.string());
    const std::vector<uint8_t> encoded =
        EncodeEbzip(ReadWholeFile(source), level, static_cast<uint32_t>(status.st_mtime));
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + destination.string());
}

}  // namespace ebmake
