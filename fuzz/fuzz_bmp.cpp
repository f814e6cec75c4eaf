// Random bytes behind a valid offset in a graphics file, through the
// BMP picture decoder: it must give a picture or none, never crash.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "BookFile.h"
#include "InlineImages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_bmp_" + std::to_string(getpid()));
    constexpr uint32_t kOffset = 16;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    const uint8_t lead[kOffset] = {};
    std::fwrite(lead, 1, kOffset, out);
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    eb::BookFile file;
    if (file.Open(path) == eb::Status::Ok) {
        const eb::DecodedImage picture = eb::DecodeBmpImage(file, kOffset);
        if (!picture.image.isNull() && (picture.width <= 0 || picture.height <= 0)) __builtin_trap();
    }
    return 0;
}
