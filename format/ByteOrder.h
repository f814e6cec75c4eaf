#pragma once
#include <cstdint>

namespace format {

// Every number in the book formats and in EBZIP files is stored most
// significant byte first, in widths of one to eight bytes; `Number` is the
// type the caller wants it in, wide enough for `width` bytes.
template <typename Number = uint64_t>
constexpr Number ReadBigEndian(const uint8_t* bytes, unsigned width) {
    Number value = 0;
    for (unsigned i = 0; i < width; ++i) value = static_cast<Number>(value << 8 | bytes[i]);
    return value;
}

constexpr void WriteBigEndian(uint8_t* destination, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) destination[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

}  // namespace format
