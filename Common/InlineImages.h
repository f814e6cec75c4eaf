#pragma once
#include <cstdint>
#include <filesystem>

#include <QImage>

namespace eb {

class BookFile;

// A decoded picture and the size the layout reserves for it. The size can be
// known while the image is not (a header was read but the pixels were not):
// the cell then stays empty.
struct DecodedImage {
    QImage image;  // null when decoding failed
    int width = 0;
    int height = 0;
};

// Pictures larger than this in either direction are treated as damage: no
// book holds them, and believing such a header would allocate gigabytes.
inline constexpr int kLargestImageSide = 8192;

// Monochrome rows (1 bit per pixel, most significant first, 1 = ink) read
// from `file` at `offset`. The bitmap's colour index 0 is ink, so drawing can
// give it the current text colour; its rows are padded to 16 pixels.
DecodedImage DecodeMonoImage(BookFile& file, uint32_t offset, uint32_t width, uint32_t height);

// A Windows bitmap 8 bytes after `offset` in the graphics file.
DecodedImage DecodeBmpImage(const std::filesystem::path& graphicsFile, uint32_t offset);
DecodedImage DecodeBmpImage(BookFile& file, uint32_t offset);

// A JPEG stream at the first start-of-image marker at or after `offset`.
DecodedImage DecodeJpegImage(const std::filesystem::path& graphicsFile, uint32_t offset);
DecodedImage DecodeJpegImage(BookFile& file, uint32_t offset);

// A sample of the colour with a one-pixel black frame.
QImage MakeColorSwatch(uint8_t red, uint8_t green, uint8_t blue, int width = 64, int height = 64);

}  // namespace eb
