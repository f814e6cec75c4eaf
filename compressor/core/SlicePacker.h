#pragma once
#include <zlib.h>

#include <cstdint>
#include <span>

namespace compressor {

// One deflate stream at level 9 (window bits 15, memory level 8, default
// strategy), reused slice after slice. Resetting it between slices makes each
// slice exactly the complete zlib stream a fresh compress2 call at level 9
// would give, without building zlib's tables anew for every slice.
class SlicePacker {
public:
    // What became of a slice.
    static constexpr int64_t kStore = 0;   // not shorter when packed: keep it as it is
    static constexpr int64_t kFailed = -1;  // zlib reported an error

    SlicePacker() = default;
    ~SlicePacker();
    SlicePacker(const SlicePacker&) = delete;
    SlicePacker& operator=(const SlicePacker&) = delete;

    // zlib's result codes, Z_OK on success.
    int Open();
    int Reset();
    // Ends an open stream; Z_OK when nothing was open.
    int End();

    // Deflates `slice` into `packed`, which has room for slice.size() bytes.
    // The packed length when it is below the slice's, else kStore or kFailed.
    int64_t Pack(std::span<const uint8_t> slice, uint8_t* packed);

private:
    z_stream stream_{};
    bool open_ = false;
};

}  // namespace compressor
