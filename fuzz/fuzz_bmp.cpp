// Random bytes behind a valid offset in a graphics file, through the
// BMP picture decoder: it must give a picture or none, never crash.
#include "PictureFuzzing.h"
#include "FuzzSeeds.h"
#include "Pictures.h"

namespace {

void WriteSeeds(const std::filesystem::path& directory) {
    fuzzseeds::Write(directory, "one-pixel", ebmake::MakeBmpFile(1, 1, {0x336699}));
    fuzzseeds::Write(directory, "three-by-two", ebmake::MakeBmpFile(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0x808080}));
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureDecoder("fuzz_bmp", data, size,
                              [](eb::BookFile& file, uint32_t offset) { return eb::DecodeBmpImage(file, offset); });
}
