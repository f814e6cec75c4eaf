#pragma once
// The harness shared by the picture decoders' fuzz targets: the input goes
// behind a valid offset in a graphics file, and the decoder must give a
// picture or none, never crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BookFile.h"
#include "InlineImages.h"

template <typename Decode>
int FuzzPictureDecoder(const char* name, const uint8_t* data, size_t size, Decode decode) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()));
    constexpr uint32_t kOffset = 16;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    const uint8_t lead[kOffset] = {};
    std::fwrite(lead, 1, kOffset, out);
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    eb::BookFile file;
    if (file.Open(path) == eb::Status::Ok) {
        const eb::DecodedImage picture = decode(file, kOffset);
        if (!picture.image.isNull() && (picture.width <= 0 || picture.height <= 0)) __builtin_trap();
    }
    return 0;
}
