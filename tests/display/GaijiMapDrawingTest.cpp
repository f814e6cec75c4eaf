// External characters the book's map gives Unicode characters for are drawn
// as those characters in the content font, and as their bitmaps where the
// font has no glyph for them or the option is off.
#include <gtest/gtest.h>

#include "BookBuilder.h"
#include "Catalog.h"
#include "DisplayTestSupport.h"
#include "TestSupport.h"

using namespace displaytest;

namespace {

class GaijiMapDrawing : public testing::Test {
protected:
    GaijiMapDrawing() {
        ebmake::BookSpec plan;
        ebmake::SubbookSpec subbook;
        subbook.title = "外字辞典";
        subbook.directory = "MAPPED";
        subbook.wideGaijiFileName = "GAI16F";
        const std::vector<std::string> box(16, "################");
        subbook.wideFont = ebmake::GaijiFontSpec{16, 16, 0xB021, {box, box, box, box}};
        plan.subbooks = {subbook};
        ebmake::WriteBook(dir.path(), plan);
        // é; a character no font has; no mapping; and B024 not named.
        const std::string map = "zB021\tu00E9\nzB022\tu10FFFD\nzB023\t-\n";
        ebtest::WriteBytes(dir / "MAPPED.map", {map.begin(), map.end()});
        EXPECT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        EXPECT_EQ(display.book().SelectSubbook(0), eb::Status::Ok);
        display.SetWindow(&window);
    }

    const eb::Piece& LaidOut(const eb::DisplayList& list) {
        display.ClearContent();
        EXPECT_EQ(display.LayoutEntry(list), eb::Status::Ok);
        EXPECT_EQ(display.Draw(0, 0), eb::Status::Ok);
        return display.lines().at(0).pieces.at(0);
    }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::EBDisplay display{context};
    FixedWindow window{{200, 60}};
};

TEST_F(GaijiMapDrawing, MappedCharactersAreDrawnAsTextWhenTheFontHasThem) {
    const eb::Piece written = LaidOut(ListBuilder().Text(u"é").Done());
    const QImage text = display.Picture();
    const eb::Piece mapped = LaidOut(ListBuilder().Gaiji(0xB021).Done());
    EXPECT_EQ(mapped.kind, eb::Piece::Kind::Gaiji);
    EXPECT_EQ(mapped.text, "é");
    EXPECT_FALSE(mapped.image);
    EXPECT_EQ(mapped.width, written.width);
    EXPECT_EQ(display.Picture(), text);  // drawn exactly as the written character
}

TEST_F(GaijiMapDrawing, BitmapsWhereTheFontLacksTheCharactersTheMapHasNoneOrTheOptionIsOff) {
    const struct {
        uint16_t code;
        bool useGaijiMap;
    } cases[] = {{0xB022, true}, {0xB023, true}, {0xB024, true}, {0xB021, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.useGaijiMap ? " map" : " no map"));
        display.settings().useGaijiMap = c.useGaijiMap;
        const eb::Piece piece = LaidOut(ListBuilder().Gaiji(c.code).Done());
        EXPECT_TRUE(piece.text.isEmpty());
        ASSERT_TRUE(piece.image);
        // The box glyph's ink, as the bitmap is drawn.
        const QImage picture = display.Picture();
        const int top = display.lines()[0].top + display.settings().lineSpace + piece.imageTop;
        EXPECT_EQ(picture.pixel(piece.x + 2, top + 2) | 0xFF000000, 0xFF000000u);
    }
}

}  // namespace
