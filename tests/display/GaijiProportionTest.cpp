// External characters keep their proportions at every content size: drawn
// from the book's font closest to the size from above, scaled both ways.
#include <gtest/gtest.h>

#include "BookBuilder.h"
#include "Catalog.h"
#include "DisplayTestSupport.h"
#include "TestSupport.h"

using namespace displaytest;

namespace {

// A full-width glyph whose ink is `inkWidth` columns of every row, from the
// left edge of a font `width` by `height` dots.
ebmake::GaijiFontSpec Bar(int width, int height, int inkWidth) {
    return {width, height, 0xB021, {std::vector<std::string>(size_t(height), std::string(size_t(inkWidth), '#'))}};
}

// Three subbooks: one with fonts of 16, 24 and 48 dots (none of 30), one with
// only the 16-dot font, and one whose 24-dot font is damaged. The shapes
// differ from font to font, so the picture shows which font drew it.
class GaijiProportions : public testing::Test {
protected:
    GaijiProportions() {
        ebmake::BookSpec plan;
        for (const char* directory : {"LARGE", "PLAIN", "BROKEN"}) {
            ebmake::SubbookSpec subbook;
            subbook.title = directory;
            subbook.directory = directory;
            subbook.wideGaijiFileName = "GAI16F";
            subbook.wideFont = Bar(16, 16, 16);  // square
            plan.subbooks.push_back(subbook);
        }
        plan.subbooks[0].largerFonts = {{"GAI24F", Bar(24, 24, 12)}, {"GAI48F", Bar(48, 48, 36)}};
        plan.subbooks[2].largerFonts = {{"GAI24F", Bar(24, 24, 12)}};
        ebmake::WriteBook(dir.path(), plan);
        // The damaged font claims 40 glyphs but holds one.
        const auto broken = dir / "BROKEN/GAIJI/GAI24F";
        std::vector<uint8_t> bytes = ebtest::ReadBytes(broken);
        bytes[13] = 40;
        ebtest::WriteBytes(broken, bytes);
        EXPECT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        display.SetWindow(&window);
    }

    // The drawn ink of the book's glyph at `size`: the box of its dark pixels.
    QRect Ink(int subbook, int size) {
        eb::SetGaijiSize(context, size);
        display.settings().fontSize = size;
        EXPECT_EQ(display.book().SelectSubbook(subbook), eb::Status::Ok);
        display.ClearContent();
        EXPECT_EQ(display.LayoutEntry(ListBuilder().Gaiji(0xB021).Done()), eb::Status::Ok);
        EXPECT_EQ(display.Draw(0, 0), eb::Status::Ok);
        const QImage picture = display.Picture();
        QRect ink;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
        return ink;
    }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::EBDisplay display{context};
    FixedWindow window{{300, 120}};
};

TEST_F(GaijiProportions, GlyphsAreScaledBothWaysFromTheClosestFontAbove) {
    const struct {
        int subbook;
        int size;
        double inkWidth;  // the source ink scaled to the size
    } cases[] = {
        {0, 16, 16},              // the 16-dot glyph as it is
        {0, 24, 12},              // the 24-dot font as it is
        {0, 26, 36.0 * 26 / 48},  // no 30-dot font: the 48-dot one shrunk
        {0, 40, 36.0 * 40 / 48},
        {0, 14, 14},              // below 16: the 16-dot font shrunk
        {1, 24, 24},              // only the 16-dot font: enlarged
        {1, 26, 26},
        {1, 40, 40},
        {1, 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("subbook " + std::to_string(c.subbook) + " size " + std::to_string(c.size));
        const QRect ink = Ink(c.subbook, c.size);
        EXPECT_NEAR(ink.height(), c.size, 1);
        EXPECT_NEAR(ink.width(), c.inkWidth, 1);
    }
    EXPECT_TRUE(notifier.notices.empty());
}

// On a screen of two device pixels per pixel a glyph is drawn from the font
// closest to its size in device pixels.
TEST_F(GaijiProportions, HighDensityScreensDrawFromTheFontOfTheDeviceSize) {
    FixedWindow dense{{300, 120}, 2.0};
    display.SetWindow(&dense);
    const struct {
        int subbook;
        int size;
        double inkWidth;  // in device pixels
    } cases[] = {
        {0, 16, 36.0 * 32 / 48},  // 32 device pixels: the 48-dot font shrunk
        {0, 12, 12},              // 24 device pixels: the 24-dot font as it is
        {1, 16, 32},              // only the 16-dot font: its dots doubled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("subbook " + std::to_string(c.subbook) + " size " + std::to_string(c.size));
        const QRect ink = Ink(c.subbook, c.size);
        EXPECT_NEAR(ink.height(), 2 * c.size, 1);
        EXPECT_NEAR(ink.width(), c.inkWidth, 1);
    }
    EXPECT_TRUE(notifier.notices.empty());
}

TEST_F(GaijiProportions, DamagedLargerFontFallsBackToTheSixteenDotFontWithTheNotice) {
    const QRect ink = Ink(2, 24);
    EXPECT_NEAR(ink.width(), 24, 1);
    EXPECT_NEAR(ink.height(), 24, 1);
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_NE(notifier.notices[0].text.find("GAI24F"), std::string::npos) << notifier.notices[0].text;
    EXPECT_NEAR(Ink(2, 16).width(), 16, 1);
}

}  // namespace
