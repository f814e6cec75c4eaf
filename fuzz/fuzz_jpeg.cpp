// Random bytes behind a valid offset in a graphics file, through the
// JPEG picture decoder: it must give a picture or none, never crash.
#include "PictureFuzzing.h"
#include "FuzzSeeds.h"
#include <jpeglib.h>

namespace {

void WriteSeeds(const std::filesystem::path& directory) {
    // A small grey gradient, compressed by the same library that reads it.
    constexpr int kSide = 16;
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* stream = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&compress, &stream, &length);
    compress.image_width = kSide;
    compress.image_height = kSide;
    compress.input_components = 1;
    compress.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&compress);
    jpeg_start_compress(&compress, TRUE);
    for (int y = 0; y < kSide; ++y) {
        unsigned char row[kSide];
        for (int x = 0; x < kSide; ++x) row[x] = static_cast<unsigned char>((x + y) * 8);
        JSAMPROW rows[] = {row};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    fuzzseeds::Write(directory, "grey-gradient", std::vector<uint8_t>(stream, stream + length));
    free(stream);
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureDecoder("fuzz_jpeg", data, size,
                              [](eb::BookFile& file, uint32_t offset) { return eb::DecodeJpegImage(file, offset); });
}
