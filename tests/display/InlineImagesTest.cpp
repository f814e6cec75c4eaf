/*
 * Checks the decoders of inline pictures: 24-bit BMPs, a BMP read from an ebzip-compressed copy of
 * the same file, JPEGs found after leading bytes, damaged or missing JPEGs, packed monochrome
 * bitmaps and the framed colour swatch. Each test writes bytes into a temporary directory and
 * decodes them from a byte offset, the way a book's graphics file is read.
 */
#include <gtest/gtest.h>

#include "BookFile.h"
#include "DisplayTestSupport.h"
#include "Ebzip.h"
#include "InlineImages.h"
#include "TestSupport.h"

using namespace displaytest;

namespace {

// In the 7 by 5 picture every channel stays within 0 to 255 (at most 6*20 and 4*30), so decoded
// pixels can be compared exactly.
QRgb Gradient(int x, int y) { return qRgb(x * 20, y * 30, 200); }

// Places the picture at offset `filler`, after 0x5A bytes, with 100 zero bytes behind it so the
// picture does not end at the file's end.
std::vector<uint8_t> Behind(size_t filler, const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> bytes(filler, 0x5A);
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    bytes.resize(bytes.size() + 100, 0);
    return bytes;
}

TEST(InlineImages, Bmp24BitsWithoutColourTable) {
    ebtest::TempDir dir;
    ebtest::WriteBytes(dir / "GRAPHICS", Behind(300, BmpBytes(7, 5, Gradient)));
    const eb::DecodedImage bmp = eb::DecodeBmpImage(dir / "GRAPHICS", 300);
    ASSERT_FALSE(bmp.image.isNull());
    EXPECT_EQ(bmp.width, 7);
    EXPECT_EQ(bmp.height, 5);
    // The corners include the bottom row, which catches a decoder that reads the bottom-up rows
    // upside down.
    for (auto [x, y] : {std::pair{0, 0}, {6, 0}, {3, 4}, {6, 4}}) EXPECT_EQ(bmp.image.pixel(x, y), Gradient(x, y));
}

TEST(InlineImages, PictureInEbzipGraphicsFileDecodesLikeThePlainOne) {
    ebtest::TempDir dir;
    const std::vector<uint8_t> bytes = Behind(5000, BmpBytes(40, 30, Gradient));
    ebtest::WriteBytes(dir / "PLAIN", bytes);
    ebtest::WriteBytes(dir / "PACKED.ebz", ebmake::EncodeEbzip(bytes, 1));
    const eb::DecodedImage plain = eb::DecodeBmpImage(dir / "PLAIN", 5000);
    // The test expects the decoder, given the bare name PACKED, to read PACKED.ebz and return the
    // same image as the plain file.
    const eb::DecodedImage packed = eb::DecodeBmpImage(dir / "PACKED", 5000);
    ASSERT_FALSE(packed.image.isNull());
    EXPECT_EQ(packed.image, plain.image);
}

TEST(InlineImages, JpegFoundBehindOtherBytes) {
    ebtest::TempDir dir;
    QImage source(24, 16, QImage::Format_RGB32);
    source.fill(qRgb(200, 40, 40));
    // These bytes include a JPEG end marker (FF D9) and FF 00. Behind adds 10 filler bytes, and
    // resize(16) drops the trailing zeros, so the JPEG starts at 16 while decoding starts at 2 and
    // must skip these look-alike bytes.
    std::vector<uint8_t> filler = {0xFF, 0xFF, 0x00, 0xFF, 0xD9, 0x12};
    std::vector<uint8_t> bytes = Behind(10, filler);
    bytes.resize(16);
    const std::vector<uint8_t> jpeg = JpegBytes(source);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    ebtest::WriteBytes(dir / "GRAPHICS", bytes);
    const eb::DecodedImage decoded = eb::DecodeJpegImage(dir / "GRAPHICS", 2);
    ASSERT_FALSE(decoded.image.isNull());
    EXPECT_EQ(decoded.width, 24);
    EXPECT_EQ(decoded.height, 16);
    const QColor centre = decoded.image.pixelColor(12, 8);
    // JPEG is lossy, so the colour is checked only within 8.
    EXPECT_NEAR(centre.red(), 200, 8);
    EXPECT_NEAR(centre.green(), 40, 8);
}

TEST(InlineImages, CorruptOrMissingJpegGivesNoImage) {
    ebtest::TempDir dir;
    QImage source(64, 64, QImage::Format_RGB32);
    source.fill(qRgb(10, 120, 10));
    std::vector<uint8_t> jpeg = JpegBytes(source);
    // Every 7th byte from a third of the way in is set to 0xFF, then the data is cut in half. The
    // test accepts either no image or one that still reports width 64.
    for (size_t i = jpeg.size() / 3; i < jpeg.size(); i += 7) jpeg[i] = 0xFF;
    jpeg.resize(jpeg.size() / 2);
    ebtest::WriteBytes(dir / "BROKEN", jpeg);
    ebtest::WriteBytes(dir / "NOMARKER", std::vector<uint8_t>(5000, 0xFF));
    const eb::DecodedImage broken = eb::DecodeJpegImage(dir / "BROKEN", 0);
    EXPECT_TRUE(broken.image.isNull() || broken.width == 64);
    EXPECT_TRUE(eb::DecodeJpegImage(dir / "NOMARKER", 0).image.isNull());
    // Only the first 20 bytes, with bytes 6 and 7 overwritten, are expected to give a null image
    // and a width of 0.
    std::vector<uint8_t> header(jpeg.begin(), jpeg.begin() + 20);
    header[6] = 0xFF;
    header[7] = 0x00;
    ebtest::WriteBytes(dir / "GARBAGE", header);
    const eb::DecodedImage garbage = eb::DecodeJpegImage(dir / "GARBAGE", 0);
    EXPECT_TRUE(garbage.image.isNull());
    EXPECT_EQ(garbage.width, 0);
}

TEST(InlineImages, MonochromeThirteenPixelsWide) {
    ebtest::TempDir dir;
    // Rows of two bytes: ink in the first and the thirteenth column.
    std::vector<uint8_t> rows;
    // 0x80 sets the leftmost bit, column 0. 0x08 in the second byte is bit 4 from the left, column
    // 8+4 = 12, the thirteenth. Thirteen columns fit in two bytes per row.
    for (int y = 0; y < 3; ++y) rows.insert(rows.end(), {0x80, 0x08});
    ebtest::WriteBytes(dir / "HONMON", Behind(40, rows));
    eb::BookFile file;
    ASSERT_EQ(file.Open(dir / "HONMON"), eb::Status::Ok);
    const eb::DecodedImage mono = eb::DecodeMonoImage(file, 40, 13, 3);
    ASSERT_FALSE(mono.image.isNull());
    EXPECT_EQ(mono.width, 13);
    // The image keeps whole bytes per row (16 columns), while width reports the 13 asked for.
    EXPECT_EQ(mono.image.width(), 16);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(mono.image.pixelIndex(0, y), 0) << "ink is index 0";
        EXPECT_EQ(mono.image.pixelIndex(12, y), 0);
        EXPECT_EQ(mono.image.pixelIndex(6, y), 1);
    }
    // 1000 rows of 2 bytes run past the 146 bytes after offset 40, so the read comes up short and
    // no image is made.
    EXPECT_TRUE(eb::DecodeMonoImage(file, 40, 13, 1000).image.isNull()) << "short read";
}

TEST(InlineImages, ColourSampleHasABlackFrame) {
    const QImage swatch = eb::MakeColorSwatch(10, 200, 30);
    ASSERT_EQ(swatch.size(), QSize(64, 64));
    // A one-pixel black frame on each edge, with the requested colour inside.
    for (auto [x, y] : {std::pair{0, 0}, {63, 10}, {10, 63}, {0, 40}}) EXPECT_EQ(swatch.pixel(x, y), qRgb(0, 0, 0));
    for (auto [x, y] : {std::pair{1, 1}, {62, 62}, {32, 32}}) EXPECT_EQ(swatch.pixel(x, y), qRgb(10, 200, 30));
}

}  // namespace
