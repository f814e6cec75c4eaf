// Random bytes behind a valid offset in a graphics file, through the
// BMP picture decoder: it must give a picture or none, never crash.
#include "PictureFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureDecoder("fuzz_bmp", data, size,
                              [](eb::BookFile& file, uint32_t offset) { return eb::DecodeBmpImage(file, offset); });
}
