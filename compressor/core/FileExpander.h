#pragma once
#include <cstdint>
#include <string>

#include "EbzipFormat.h"
#include "FileCompressor.h"

namespace compressor {

// What --info shows about a compressed file.
struct EbzipSummary {
    ebzip::Header header;
    ebzip::Layout layout;
    uint64_t fileSize = 0;
    uint64_t storedSlices = 0;
};

// The way back: turns `X.ebz` into `X` again, checking every slice, the size
// and the checksum, and removes `X.ebz` only once `X` is completely on the
// disk. Failures are told through the environment's notifier.
class FileExpander {
public:
    explicit FileExpander(const CompressorEnvironment& environment) : environment_(environment) {}

    // 0 when `path` has been replaced by its uncompressed file, −1 otherwise.
    // Whatever stands under the uncompressed name, before or by the end of
    // the run, a dangling link included, stays unless `existing` says
    // Replace; even then a directory stays.
    int Uncompress(const std::string& path, Existing existing = Existing::Keep);
    // Reads the header and checks the index; true when `summary` is filled.
    bool Inspect(const std::string& path, EbzipSummary& summary);

    // Both 0 until an Uncompress succeeds.
    int64_t compressedSize() const { return compressedSize_; }
    int64_t restoredSize() const { return restoredSize_; }

private:
    CompressorEnvironment environment_;  // a handful of references: cheap to keep
    int64_t compressedSize_ = 0;
    int64_t restoredSize_ = 0;
};

}  // namespace compressor
