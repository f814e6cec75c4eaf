#pragma once
#include <zlib.h>

#include <cstdint>
#include <span>

struct libdeflate_compressor;

namespace compressor {

// How slices are packed. Both give each slice one complete zlib stream, so
// every reader reads either.
enum class Packing {
    // zlib at level 9 (window bits 15, memory level 8, default strategy): the
    // bytes every earlier version of the program wrote.
    Zlib,
    // libdeflate at its highest level: a few per cent smaller for more time.
    Best,
};

// One packer, reused slice after slice. The zlib stream is reset between
// slices, which makes each slice exactly the complete zlib stream a fresh
// compress2 call at level 9 would give, without building zlib's tables anew
// for every slice.
class SlicePacker {
public:
    // What became of a slice.
    static constexpr int64_t kStore = 0;   // not shorter when packed: keep it as it is
    static constexpr int64_t kFailed = -1;  // the library reported an error

    SlicePacker() = default;
    ~SlicePacker();
    SlicePacker(const SlicePacker&) = delete;
    SlicePacker& operator=(const SlicePacker&) = delete;

    // zlib's result codes, Z_OK on success (Z_MEM_ERROR when libdeflate
    // has no memory for its compressor).
    int Open(Packing packing = Packing::Zlib);
    int Reset();
    // Ends an open packer; Z_OK when nothing was open.
    int End();

    // Deflates `slice` into `packed`, which has room for slice.size() bytes.
    // The packed length when it is below the slice's, else kStore or kFailed.
    int64_t Pack(std::span<const uint8_t> slice, uint8_t* packed);

private:
    z_stream stream_{};
    bool open_ = false;
    libdeflate_compressor* best_ = nullptr;  // open with Packing::Best
};

}  // namespace compressor
