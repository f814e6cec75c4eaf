#pragma once
#include <cstdint>
#include <optional>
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

// Reads a compressed file from start to end, trusting nothing in it: the
// whole index is checked before the first slice is read, so damaged files
// fail cleanly instead of misleading the reader.
class EbzipReader {
public:
    // `fd` is open at the start of a file of `fileSize` bytes; the reader
    // reads it in one forward pass and does not close it.
    EbzipReader(FileSystem& files, int fd, uint64_t fileSize);

    // Reads and checks the header and the whole index.
    EbzipProblem Open();
    const ebzip::Header& header() const { return header_; }
    const ebzip::Layout& layout() const { return layout_; }
    // Slices kept as they are because packing them gained nothing.
    uint64_t StoredSlices() const;

    // Decodes the next slice; `data` then holds the bytes of it that belong
    // to the file (the last slice's zero fill left out).
    EbzipProblem ReadSlice(std::span<const uint8_t>& data);

private:
    EbzipProblem CheckIndex() const;

    FileSystem& files_;
    int fd_;
    uint64_t fileSize_;
    ebzip::Header header_;
    ebzip::Layout layout_;
    std::vector<uint8_t> index_;
    std::optional<ebzip::SliceDecoder> decoder_;
    uint64_t next_ = 0;
};

}  // namespace compressor
