/*
 * Builds a small book whose entries each hold one picture (a monochrome bitmap stored in the text
 * file, a BMP or a JPEG stored in a separate graphics file) and checks both the decoded records
 * and the laid-out pictures. The fixture writes the book and the graphics file into a temporary
 * directory, scans it, selects the only subbook and enables all output before any test runs.
 * Decode seeks to an entry and decodes it for display, and LaidOutPicture clears the display and
 * lays one entry out. A JPEG that fails late must still leave a blank cell of its stated size.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "Catalog.h"
#include "DisplayTestSupport.h"
#include "EntryText.h"
#include "Pictures.h"
#include "TestSupport.h"

using namespace displaytest;
using eb::Piece;
using eb::RecordType;

namespace {

constexpr uint32_t kTextStart = 2;
constexpr uint32_t kMonoBlock = 20;  // well behind the entries
// Byte offset where block kMonoBlock begins, counting 2048-byte blocks from 1: (20 - 1) * 2048 =
// 38912.
constexpr uint32_t kMonoPosition = (kMonoBlock - 1) * 2048;

// Red grows with x by 40 and green with y by 50, so every pixel of the 6 by 4 bitmap differs; for
// example (2, 1) gives 0x503280.
uint32_t Rgb(int x, int y) { return uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | 0x80; }

// Pixels run row by row from the top, x fastest, so pixel (x, y) sits at index y * width + x.
std::vector<uint32_t> Pixels(int width, int height) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(Rgb(x, y));
    return pixels;
}

// Saved at quality 100, but JPEG stays lossy, so readers compare colours with Near rather than
// exactly.
std::vector<uint8_t> JpegOfOneColour(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 100));
    return {bytes.begin(), bytes.end()};
}

// A JPEG stream whose header and pixels read well but which, after its scan,
// holds a second frame header: libjpeg stops with a fatal error only when the
// decoding is being finished, so the picture's size is known by then.
std::vector<uint8_t> JpegFailingAtTheEnd(int width, int height) {
    std::vector<uint8_t> bytes = JpegOfOneColour(width, height, qRgb(0x20, 0xC0, 0x40));
    bytes.resize(bytes.size() - 2);  // the end-of-image marker
    bytes.insert(bytes.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9});
    return bytes;
}

// Allows up to 8 per channel of difference, enough for the JPEG rounding of a flat colour.
bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 && std::abs(qBlue(a) - qBlue(b)) <= 8;
}

// A book with three entries, each showing one picture: a monochrome bitmap in
// the text file, a bitmap and a JPEG stream in the graphics file (the JPEG
// behind the bitmap, so its position is not 0).
class PictureBook : public testing::Test {
protected:
    PictureBook() {
        // Each string is one row with '#' as ink, giving 13 by 3 to match the "{mono 13 3}" tag
        // below.
        mono = ebmake::MakeMonoPicture({"#...........#", ".#.#.#.#.#.#.", "#############"});
        bmpPosition = graphics.AddBmp(ebmake::MakeBmpFile(6, 4, Pixels(6, 4)));
        // Added after the BMP, so this JPEG's position is not 0, which the first test relies on.
        jpegPosition = graphics.AddJpeg(JpegOfOneColour(9, 7, qRgb(0x20, 0xC0, 0x40)));
        brokenPosition = graphics.AddJpeg(JpegFailingAtTheEnd(30, 20));
        // Each picture tag carries the position returned when the picture was added; the mono tag
        // gives its size in the opening tag and its position in the closing one.
        area = ebmake::LayOutTextArea(
            {{"mono", "白黒", "{mono 13 3}図{/mono " + std::to_string(kMonoPosition) + "}"},
             {"bmp", "色", "{bmp " + std::to_string(bmpPosition) + "}絵{/bmp}"},
             {"jpeg", "写真", "{jpeg " + std::to_string(jpegPosition) + "}写{/jpeg}"},
             {"broken", "壊れ", "{jpeg " + std::to_string(brokenPosition) + "}壊{/jpeg}"}},
            kTextStart);
        ebmake::BookSpec plan;
        plan.extendedTextFileName = "HONMON";
        plan.extendedGraphicsFileName = "GAZOU";
        ebmake::SubbookSpec subbook;
        subbook.title = "絵入り辞典";
        subbook.directory = "PICTURE";
        ebmake::AddTextArea(subbook, area);
        // Puts the mono bytes in the block that kMonoPosition points at.
        subbook.blocks[kMonoBlock] = mono.bytes;
        plan.subbooks = {subbook};
        ebmake::WriteBook(dir.path(), plan);
        // Uses the same directory and file name as extendedGraphicsFileName, which the BMP test
        // later opens under DATA.
        ebmake::WriteGraphicsFile(dir.path(), "PICTURE", "GAZOU", graphics);

        display.SetWindow(&window);
        EXPECT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        EXPECT_EQ(display.book().SelectSubbook(0), eb::Status::Ok);
        display.book().SetOutputOptions(eb::kOutputAll);
    }

    eb::DisplayList Decode(const std::string& name) {
        eb::DisplayList list;
        // A negative result from Seek means the entry's position could not be reached.
        EXPECT_GE(display.book().file().Seek(static_cast<int32_t>(area.Position(name))), 0);
        EXPECT_EQ(display.book().DecodeText(eb::kDecodeDisplay, list), eb::Status::Ok);
        return list;
    }

    // Returns a copy of the first non-text item of the given type, or nullopt when the list has
    // none.
    static std::optional<eb::DisplayItem> FindRecord(const eb::DisplayList& list, RecordType type) {
        for (const eb::DisplayItem& item : eb::DisplayItems(list))
            if (!item.IsText() && item.Type() == type) return item;
        return std::nullopt;
    }
    // The item points into the list, which must outlive it.
    static std::optional<eb::DisplayItem> FindRecord(eb::DisplayList&&, RecordType) = delete;
    static uint32_t PositionOf(const eb::DisplayItem& picture) {
        switch (picture.Type()) {
            // Each record type keeps its position in its own field; the default branch reads the
            // JPEG field.
            case RecordType::MonoImage: return picture.Get(eb::record::MonoImage::kPosition);
            case RecordType::BmpImage: return picture.Get(eb::record::BmpImage::kPosition);
            default: return picture.Get(eb::record::JpegImage::kPosition);
        }
    }

    // The picture the display laid out for the entry.
    const Piece* LaidOutPicture(const std::string& name, Piece::Kind kind) {
        // Clears earlier content so that only this entry's lines are searched; the returned
        // pointer lives in display.lines() until the next layout.
        display.ClearContent();
        EXPECT_EQ(display.LayoutEntry(Decode(name), area.Position(name)), eb::Status::Ok);
        for (const auto& line : display.lines())
            for (const Piece& piece : line.pieces)
                if (piece.kind == kind && piece.image) return &piece;
        return nullptr;
    }

    ebtest::TempDir dir;
    ebmake::MonoPicture mono;
    ebmake::GraphicsFile graphics;
    uint32_t bmpPosition = 0;
    uint32_t jpegPosition = 0;
    uint32_t brokenPosition = 0;
    ebmake::TextArea area;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::EBDisplay display{context};
    FixedWindow window{{400, 300}};
};

TEST_F(PictureBook, EntriesDecodeToPictureRecordsAtTheirPositions) {
    const struct {
        const char* entry;
        RecordType type;
        uint32_t position;
    } cases[] = {
        {"mono", RecordType::MonoImage, kMonoPosition},
        {"bmp", RecordType::BmpImage, bmpPosition},
        {"jpeg", RecordType::JpegImage, jpegPosition},
    };
    // Keeps a default zero from passing the JPEG position check by chance.
    EXPECT_NE(jpegPosition, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const eb::DisplayList list = Decode(c.entry);
        const std::optional<eb::DisplayItem> record = FindRecord(list, c.type);
        ASSERT_TRUE(record);
        EXPECT_EQ(PositionOf(*record), c.position);
    }
    const eb::DisplayList monoList = Decode("mono");
    const std::optional<eb::DisplayItem> monoRecord = FindRecord(monoList, RecordType::MonoImage);
    ASSERT_TRUE(monoRecord);
    EXPECT_EQ(monoRecord->Get(eb::record::MonoImage::kWidth), 13u);
    EXPECT_EQ(monoRecord->Get(eb::record::MonoImage::kHeight), 3u);
}

TEST_F(PictureBook, MonochromeBitmapReadsBackFromTheTextFile) {
    const Piece* piece = LaidOutPicture("mono", Piece::Kind::MonoImage);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->sourceWidth, 13);
    EXPECT_EQ(piece->sourceHeight, 3);
    const QImage& image = *piece->image;
    const auto ink = [&](int x, int y) { return image.pixelIndex(x, y) == 0; };
    for (int x = 0; x < 13; ++x) {
        EXPECT_EQ(ink(x, 0), x == 0 || x == 12) << x;
        EXPECT_EQ(ink(x, 1), x % 2 == 1) << x;
        EXPECT_TRUE(ink(x, 2)) << x;
    }
}

TEST_F(PictureBook, BitmapReadsBackFromTheGraphicsFile) {
    const Piece* piece = LaidOutPicture("bmp", Piece::Kind::Image);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->sourceWidth, 6);
    EXPECT_EQ(piece->sourceHeight, 4);
    // Decodes straight from the graphics file and compares exactly, because BMP is lossless; the
    // reader adds full alpha to each pixel.
    const eb::DecodedImage decoded = eb::DecodeBmpImage(dir / "PICTURE" / "DATA" / "GAZOU", bmpPosition);
    ASSERT_FALSE(decoded.image.isNull());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(decoded.image.pixel(x, y), 0xFF000000 | Rgb(x, y)) << x << "," << y;
}

TEST_F(PictureBook, JpegReadsBackFromTheGraphicsFile) {
    const Piece* piece = LaidOutPicture("jpeg", Piece::Kind::Image);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->sourceWidth, 9);
    EXPECT_EQ(piece->sourceHeight, 7);
    // (4, 3) is the centre pixel of the 9 by 7 picture.
    EXPECT_TRUE(Near(piece->image->pixel(4, 3), qRgb(0x20, 0xC0, 0x40)));
}

TEST_F(PictureBook, CorruptJpegLeavesAnEmptyCellOfItsSize) {
    display.ClearContent();
    ASSERT_EQ(display.LayoutEntry(Decode("broken"), area.Position("broken")), eb::Status::Ok);
    const Piece* cell = nullptr;
    size_t lineIndex = 0;
    // Keeps the last image piece and the index of its line, which is needed to place the cell on
    // the drawn picture.
    for (size_t i = 0; i < display.lines().size(); ++i)
        for (const Piece& piece : display.lines()[i].pieces)
            if (piece.kind == Piece::Kind::Image) cell = &piece, lineIndex = i;
    ASSERT_TRUE(cell);
    // With no image the piece still takes the 30 by 20 size read before the decoder failed.
    EXPECT_FALSE(cell->image);
    EXPECT_EQ(cell->width, 30);
    EXPECT_EQ(cell->height, 20);
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    const QImage shown = display.Picture();
    // The cell's top edge on the surface is the line top plus the line spacing plus the image's
    // offset within the line.
    const int top = display.lines()[lineIndex].top + display.settings().lineSpace + cell->imageTop;
    for (int y = top; y < top + cell->height; ++y)
        for (int x = cell->x; x < cell->x + cell->width; ++x) ASSERT_EQ(shown.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    // The failed decode must raise no notice to the user.
    EXPECT_TRUE(notifier.notices.empty());
}

TEST(Pictures, MonoRowsArePaddedToBytes) {
    // A 10-column picture needs two bytes per row. Row 0 sets the first and tenth bits (0x80,
    // 0x40), the empty row gives zeros, and ".#" gives 0x40, 0x00.
    const ebmake::MonoPicture picture = ebmake::MakeMonoPicture({"#........#", "", ".#"});
    EXPECT_EQ(picture.width, 10u);
    EXPECT_EQ(picture.height, 3u);
    EXPECT_EQ(picture.bytes, (std::vector<uint8_t>{0x80, 0x40, 0x00, 0x00, 0x40, 0x00}));
}

}  // namespace
