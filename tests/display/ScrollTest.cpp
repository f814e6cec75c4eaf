// Scrolling keeps the pixels that stay visible and paints only the uncovered
// band; what the window then shows must be exactly what a full redraw at the
// same position shows.
#include <gtest/gtest.h>

#include <optional>

#include <QPainter>

#include "DisplayTestSupport.h"

using namespace displaytest;

namespace {

constexpr QSize kClient{300, 200};
constexpr QPoint kSelectionStart{40, 130};
constexpr QPoint kSelectionEnd{120, 520};

// Eighty lines of everything the draw pass paints differently: plain, bold and
// italic runs, a link background, a dotted background, a colour, external
// characters and a picture.
eb::DisplayList VariedEntry() {
    ListBuilder builder;
    for (int i = 0; i < 80; ++i) {
        switch (i % 6) {
            case 0: builder.Text(u"普通の行 plain line"); break;
            case 1: builder.Attributes(eb::AttrBold, eb::AttrBold).Text(u"太字の行").Attributes(eb::AttrBold, 0); break;
            case 2:
                builder.Attributes(eb::AttrInLink | eb::AttrLinkKind, eb::AttrInLink | 0x10)
                    .Reference(0x1000)
                    .Text(u"参照の行")
                    .Attributes(eb::AttrInLink | eb::AttrLinkKind, 0)
                    .Record(eb::RecordType::LinkEnd);
                break;
            case 3: builder.Attributes(eb::AttrPatternBack, eb::AttrPatternBack).Text(u"網掛け").Attributes(eb::AttrPatternBack, 0); break;
            case 4: builder.Color(0x208020).Text(u"色").Gaiji(0xA121).Color(0).Gaiji(0xA122); break;
            case 5: builder.Attributes(eb::AttrItalic, eb::AttrItalic).Text(u"斜体 italic").Attributes(eb::AttrItalic, 0).Swatch(200, 40, 40); break;
        }
        builder.Break();
    }
    return builder.Done();
}

std::optional<eb::GaijiGlyph> CheckerGlyph(uint16_t, bool) {
    static const std::vector<uint8_t> rows = [] {
        std::vector<uint8_t> r;
        for (int y = 0; y < 16; ++y) r.insert(r.end(), {uint8_t(y % 2 ? 0x55 : 0xAA), 0x0F});
        return r;
    }();
    return eb::GaijiGlyph{16, 16, 2, rows};
}

// A display showing the varied entry with part of it selected.
struct Shown {
    explicit Shown(qreal ratio = 1.0) : window(kClient, ratio) {
        display.SetWindow(&window);
        display.findGlyph = CheckerGlyph;
        EXPECT_EQ(display.LayoutEntry(VariedEntry()), eb::Status::Ok);
        display.SetSelection(kSelectionStart, kSelectionEnd);
    }
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::EBDisplay display{context};
    FixedWindow window;
};

QImage FullRedrawAt(int position, qreal ratio = 1.0) {
    Shown other(ratio);
    EXPECT_EQ(other.display.Draw(position, 0), eb::Status::Ok);
    other.display.SetSelection(kSelectionStart, kSelectionEnd);  // a selection change repaints everything
    EXPECT_EQ(other.display.lastPaintedRows(), kClient.height());
    return other.display.Picture();
}

struct ScrollCase {
    const char* name;
    int start;
    int step;  // added to the position before each draw
    int steps;
    int paintedRows;  // what each draw after the first paints
};

void PrintTo(const ScrollCase& c, std::ostream* out) { *out << c.name; }

class ScrollTest : public testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollTest, ScrolledPictureEqualsAFullRedraw) {
    const ScrollCase& c = GetParam();
    Shown shown;
    ASSERT_EQ(shown.display.Draw(c.start, 0), eb::Status::Ok);
    // More steps than the surface has rows make the window's top wrap round
    // the surface at least once.
    for (int i = 1, position = c.start + c.step; i <= c.steps; ++i, position += c.step) {
        SCOPED_TRACE(position);
        ASSERT_EQ(shown.display.Draw(position, 0), eb::Status::Ok);
        EXPECT_EQ(shown.display.lastPaintedRows(), c.paintedRows);
        ASSERT_EQ(shown.display.Picture(), FullRedrawAt(position));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ScrollTest,
    testing::Values(ScrollCase{"OneLineDown", 0, 15, 30, 15}, ScrollCase{"OneLineUp", 700, -15, 30, 15},
                    ScrollCase{"OddRowsDown", 3, 7, 40, 7}, ScrollCase{"AlmostAPageUp", 900, -199, 4, 199},
                    ScrollCase{"JumpDownMoreThanAScreen", 0, 250, 3, kClient.height()},
                    ScrollCase{"JumpUpMoreThanAScreen", 900, -250, 3, kClient.height()}),
    [](const auto& info) { return std::string(info.param.name); });

// On a screen of two device pixels per layout pixel the surface is twice as
// fine, and scrolling it keeps every device row where it belongs.
TEST(Scroll, FinerSurfaceScrollsLikeAFullRedraw) {
    Shown shown(2.0);
    ASSERT_EQ(shown.display.Draw(0, 0), eb::Status::Ok);
    EXPECT_EQ(shown.display.surface().size(), kClient * 2);
    for (int position = 7; position < 600; position += 37) {
        SCOPED_TRACE(position);
        ASSERT_EQ(shown.display.Draw(position, 0), eb::Status::Ok);
        const QImage picture = shown.display.Picture();
        ASSERT_EQ(picture.size(), kClient * 2);
        ASSERT_EQ(picture, FullRedrawAt(position, 2.0));
    }
    // The same content as at one device pixel, only finer: the rows with ink agree.
    const auto inkRows = [](const QImage& picture, int scale) {
        std::vector<bool> rows(size_t(kClient.height()), false);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) < 128) rows[size_t(y / scale)] = true;
        return rows;
    };
    const std::vector<bool> fine = inkRows(FullRedrawAt(100, 2.0), 2);
    const std::vector<bool> coarse = inkRows(FullRedrawAt(100, 1.0), 1);
    int agreeing = 0;
    for (size_t y = 0; y < fine.size(); ++y) agreeing += fine[y] == coarse[y];
    EXPECT_GT(agreeing, kClient.height() * 9 / 10);
}

TEST(Scroll, PresentShowsTheRingInWindowOrder) {
    Shown shown;
    ASSERT_EQ(shown.display.Draw(0, 0), eb::Status::Ok);
    ASSERT_EQ(shown.display.Draw(45, 0), eb::Status::Ok);
    QImage window(kClient, QImage::Format_RGB32);
    window.fill(Qt::black);
    QPainter painter(&window);
    shown.display.Present(painter);
    painter.end();
    EXPECT_EQ(window, FullRedrawAt(45));
    // The surface itself is not in window order, so Present did join two pieces.
    EXPECT_NE(shown.display.surface().copy(QRect(QPoint(0, 0), kClient)), window);
}

TEST(Scroll, ResizingWithinTheSurfacePaintsEverything) {
    Shown shown;
    ASSERT_EQ(shown.display.Draw(0, 0), eb::Status::Ok);
    shown.window.size = {300, 120};
    ASSERT_EQ(shown.display.Draw(0, 0), eb::Status::Ok);
    shown.window.size = kClient;
    ASSERT_EQ(shown.display.Draw(15, 0), eb::Status::Ok);
    EXPECT_EQ(shown.display.lastPaintedRows(), kClient.height());
    EXPECT_EQ(shown.display.Picture(), FullRedrawAt(15));
}

}  // namespace
