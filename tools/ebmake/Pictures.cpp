/*
 * Builds picture data in two forms and one container for colour pictures. MakeMonoPicture packs
 * '#'-drawn rows into 1-bit rows that are stored as a text-file block. MakeBmpFile writes a
 * 24-bit, bottom-up Windows bitmap. GraphicsFile appends pictures to one growing byte buffer and
 * returns each picture's offset for entry text to use. WriteGraphicsFile saves that buffer under
 * the subbook's DATA directory.
 */
#include "Pictures.h"

#include <algorithm>
#include <stdexcept>

#include "BookBuilder.h"

namespace ebmake {
namespace {

constexpr uint32_t kBmpHeadersSize = 14 + 40;

// Writes the low `size` bytes of `value` at `at`, least significant byte first; the vector must
// already reach `at + size`.
void PutLittle(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Grows the vector by four bytes first, so PutLittle writes into them.
void AppendLittle32(std::vector<uint8_t>& bytes, uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutLittle(bytes, bytes.size() - 4, value, 4);
}

}  // namespace

MonoPicture MakeMonoPicture(const std::vector<std::string>& rows) {
    MonoPicture picture;
    for (const std::string& row : rows) picture.width = std::max(picture.width, static_cast<uint32_t>(row.size()));
    picture.height = static_cast<uint32_t>(rows.size());
    // Each row is rounded up to whole bytes: a width of 13 takes 2 bytes. Rows shorter than the
    // widest keep zero (paper) bits at their end.
    const size_t rowBytes = (picture.width + 7) / 8;
    picture.bytes.assign(rowBytes * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            // Pixel x lands in byte x / 8 under mask 0x80 >> (x % 8): x = 9 sets 0x40 in the row's
            // second byte.
            if (rows[y][x] == '#') picture.bytes[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return picture;
}

std::vector<uint8_t> MakeBmpFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
    if (pixels.size() != size_t{width} * height) throw std::invalid_argument("bitmap: pixel count is not width × height");
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, stored as 16.
    const uint32_t stride = (width * 3 + 3) / 4 * 4;
    const uint32_t fileSize = kBmpHeadersSize + stride * height;
    std::vector<uint8_t> bytes(fileSize, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittle(bytes, 2, fileSize, 4);
    PutLittle(bytes, 10, kBmpHeadersSize, 4);
    PutLittle(bytes, 14, 40, 4);
    PutLittle(bytes, 18, width, 4);
    PutLittle(bytes, 22, height, 4);  // positive: rows stored bottom first
    PutLittle(bytes, 26, 1, 2);       // planes
    PutLittle(bytes, 28, 24, 2);      // bits per pixel
    for (uint32_t y = 0; y < height; ++y) {
        // The top input row (y = 0) is written last in the file, because a positive height stores
        // rows bottom first.
        const size_t row = kBmpHeadersSize + size_t{height - 1 - y} * stride;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t rgb = pixels[size_t{y} * width + x];
            // The file stores each pixel as blue, green, red, so the low byte of 0xRRGGBB comes
            // first.
            bytes[row + 3 * x] = static_cast<uint8_t>(rgb);
            bytes[row + 3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
            bytes[row + 3 * x + 2] = static_cast<uint8_t>(rgb >> 16);
        }
    }
    return bytes;
}

uint32_t GraphicsFile::AddBmp(const std::vector<uint8_t>& bmpFile) {
    // The returned position is the offset of the "data" label, not of the bitmap bytes that follow
    // it 8 bytes later.
    const auto position = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), {'d', 'a', 't', 'a'});
    AppendLittle32(bytes_, static_cast<uint32_t>(bmpFile.size()));
    bytes_.insert(bytes_.end(), bmpFile.begin(), bmpFile.end());
    return position;
}

uint32_t GraphicsFile::AddJpeg(const std::vector<uint8_t>& jpegStream) {
    const auto position = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), jpegStream.begin(), jpegStream.end());
    return position;
}

void WriteGraphicsFile(const std::filesystem::path& bookDirectory, const std::string& subbookDirectory,
                       const std::string& fileName, const GraphicsFile& graphics) {
    WriteFile(bookDirectory / subbookDirectory / "DATA" / fileName, graphics.bytes());
}

}  // namespace ebmake
