#include "SlicePacker.h"

namespace compressor {

namespace {
constexpr int kLevel = 9;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
}  // namespace

SlicePacker::~SlicePacker() { End(); }

int SlicePacker::Open() {
    const int result = deflateInit2(&stream_, kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    open_ = result == Z_OK;
    return result;
}

int SlicePacker::Reset() { return deflateReset(&stream_); }

int SlicePacker::End() {
    if (!open_) return Z_OK;
    open_ = false;
    const int result = deflateEnd(&stream_);
    // A stream ended in the middle of a slice reports Z_DATA_ERROR; that
    // only says data was thrown away, which is what an early end means.
    return result == Z_DATA_ERROR ? Z_OK : result;
}

int64_t SlicePacker::Pack(std::span<const uint8_t> slice, uint8_t* packed) {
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
