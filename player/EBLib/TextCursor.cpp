#include "TextCursor.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace eb {
namespace {

// A heading or a short entry fits in the first fill; long walks double the
// fill up to the largest.
constexpr size_t kFirstChunk = 256;
constexpr size_t kLargestChunk = 64 * 1024;
constexpr uint64_t kLargestPosition = std::numeric_limits<int32_t>::max();

uint32_t BcdDigits(const uint8_t* bytes, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 0x0F);
    return value;
}

}  // namespace

void TextCursor::Reset() {
    windowStart_ = 0;
    length_ = 0;
    offset_ = 0;
    chunk_ = kFirstChunk;
}

void TextCursor::Seek(uint32_t position) {
    if (position >= windowStart_ && position - windowStart_ <= length_) {
        offset_ = position - windowStart_;
        return;
    }
    windowStart_ = position;
    length_ = 0;
    offset_ = 0;
    chunk_ = kFirstChunk;
}

bool TextCursor::Refill(size_t count) {
    // Keep the unread bytes, move the window's start up to the position.
    const size_t kept = length_ - offset_;
    if (kept > 0 && offset_ > 0) std::memmove(buffer_.data(), buffer_.data() + offset_, kept);
    windowStart_ += static_cast<uint32_t>(offset_);
    length_ = kept;
    offset_ = 0;

    // Read whole blocks where possible: the window then ends on a block
    // boundary, which is where the file layer reads fastest.
    const uint64_t from = uint64_t{windowStart_} + length_;
    uint64_t to = from + std::max(count - kept, chunk_);
    to = std::min((to + kBlockSize - 1) / kBlockSize * kBlockSize, kLargestPosition);
    chunk_ = std::min(chunk_ * 2, kLargestChunk);
    if (to <= from) return length_ >= count;
    const size_t wanted = static_cast<size_t>(to - from);
    if (buffer_.size() < length_ + wanted) buffer_.resize(length_ + wanted);
    if (file_.Seek(static_cast<int32_t>(from)) < 0) return length_ >= count;
    length_ += file_.Read(buffer_.data() + length_, static_cast<uint32_t>(wanted));
    return length_ >= count;
}

uint16_t TextCursor::Bcd1() { return static_cast<uint16_t>(BcdDigits(Take(1), 1)); }

uint16_t TextCursor::Bcd2() { return static_cast<uint16_t>(BcdDigits(Take(2), 2)); }

uint32_t TextCursor::Bcd4() { return BcdDigits(Take(4), 4); }

uint32_t TextCursor::BcdPosition() {
    const uint32_t high = Bcd2();
    const uint32_t low = Bcd2();
    const uint32_t offset = Bcd2();
    return BlockPosition(high * 10000 + low, offset);
}

}  // namespace eb
