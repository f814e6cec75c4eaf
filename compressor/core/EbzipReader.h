#pragma once
#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "EbzipFormat.h"
#include "FileSystem.h"

namespace compressor {

// What can be wrong with a compressed file.
enum class EbzipProblem {
    None,
    NotEbzip,    // no header of this program's format
    Damaged,     // an index entry or a slice that cannot be right
    WrongData,   // slices that decode to other lengths than the size promises
    ReadError,   // the system could not read the file
};

// Reads a compressed file from start to end, trusting nothing in it: every
// index entry is checked against the file and the slice size before it is
// used, so damaged files fail cleanly instead of misleading the reader.
class EbzipReader {
public:
    // `fd` is open at the start of a file of `fileSize` bytes; the reader
    // reads it in one forward pass and does not close it.
    EbzipReader(FileSystem& files, int fd, uint64_t fileSize);
    ~EbzipReader();
    EbzipReader(const EbzipReader&) = delete;
    EbzipReader& operator=(const EbzipReader&) = delete;

    // Reads and checks the header and the whole index.
    EbzipProblem Open();
    const EbzipHeader& header() const { return header_; }
    const EbzipLayout& layout() const { return layout_; }
    // Slices kept as they are because packing them gained nothing.
    uint64_t StoredSlices() const;

    // Decodes the next slice; `data` then holds the bytes of it that belong
    // to the file (the last slice's zero fill left out).
    EbzipProblem ReadSlice(std::span<const uint8_t>& data);

private:
    uint64_t Entry(uint64_t slice) const;
    EbzipProblem CheckIndex() const;
    EbzipProblem Unpack(size_t packedLength, size_t wanted);

    FileSystem& files_;
    int fd_;
    uint64_t fileSize_;
    EbzipHeader header_;
    EbzipLayout layout_;
    std::vector<uint8_t> index_;
    std::vector<uint8_t> packed_;
    std::vector<uint8_t> slice_;
    uint64_t next_ = 0;
    z_stream stream_{};
    bool inflating_ = false;
};

}  // namespace compressor
