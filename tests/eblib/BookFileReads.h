#pragma once
// What reads through a BookFile deliver, set beside the bytes they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BookFile.h"

namespace ebtest {

using Bytes = std::vector<uint8_t>;

// `length` bytes of `data` from `offset`, fewer at its end.
inline Bytes Part(const Bytes& data, size_t offset, size_t length) {
    offset = std::min(offset, data.size());
    length = std::min(length, data.size() - offset);
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(offset),
                 data.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// What the file delivers for `length` bytes at `offset`.
inline Bytes ReadAt(eb::BookFile& file, int32_t offset, uint32_t length) {
    EXPECT_EQ(file.Seek(offset), offset);
    Bytes bytes(length);
    bytes.resize(file.Read(bytes.data(), length));
    return bytes;
}

}  // namespace ebtest
