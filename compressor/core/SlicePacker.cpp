#include "SlicePacker.h"

#include <libdeflate.h>

namespace compressor {

namespace {
constexpr int kLevel = 9;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
constexpr int kBestLevel = 12;  // libdeflate's highest
}  // namespace

SlicePacker::~SlicePacker() { End(); }

int SlicePacker::Open(Packing packing) {
    if (packing == Packing::Best) {
        best_ = libdeflate_alloc_compressor(kBestLevel);
        return best_ ? Z_OK : Z_MEM_ERROR;
    }
    const int result = deflateInit2(&stream_, kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    open_ = result == Z_OK;
    return result;
}

// libdeflate keeps nothing from one slice to the next.
int SlicePacker::Reset() { return best_ ? Z_OK : deflateReset(&stream_); }

int SlicePacker::End() {
    libdeflate_free_compressor(best_);
    best_ = nullptr;
    if (!open_) return Z_OK;
    open_ = false;
    const int result = deflateEnd(&stream_);
    // A stream ended in the middle of a slice reports Z_DATA_ERROR; that
    // only says data was thrown away, which is what an early end means.
    return result == Z_DATA_ERROR ? Z_OK : result;
}

int64_t SlicePacker::Pack(std::span<const uint8_t> slice, uint8_t* packed) {
    if (best_) {
        // 0: no stream shorter than the slice.
        if (slice.empty()) return kStore;
        return static_cast<int64_t>(libdeflate_zlib_compress(best_, slice.data(), slice.size(), packed, slice.size() - 1));
    }
    if (Reset() != Z_OK) return kFailed;
    stream_.next_in = const_cast<Bytef*>(slice.data());
    stream_.avail_in = static_cast<uInt>(slice.size());
    stream_.next_out = packed;
    stream_.avail_out = static_cast<uInt>(slice.size());
    const int result = deflate(&stream_, Z_FINISH);
    if (result == Z_STREAM_END && stream_.total_out < slice.size()) return static_cast<int64_t>(stream_.total_out);
    // Z_OK or Z_BUF_ERROR: the stream did not fit into one slice.
    if (result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR) return kStore;
    return kFailed;
}

}  // namespace compressor
