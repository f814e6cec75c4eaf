/*
 * Pixel tests for DrawCandidateRow. Each test paints one candidate into a 300x18 image prefilled
 * with magenta, using fixed colours and a glyph lookup that knows only code 0xB021. It then scans
 * pixels to check the background fill, the title colour and clipping, the focus rectangle on the
 * border, and where heading gaiji and text land.
 */
#include <gtest/gtest.h>

#include "CandidateRow.h"

using eb::CandidateRow;
using eb::CandidateRowState;

namespace {

// The tests expect the title to end left of kColumn0 - 2 and headings or text to begin at or after
// kColumn0 + 2.
constexpr int kColumn0 = 64;
const QRect kRow(0, 0, 300, 18);
const eb::CandidateRowColours kColours{QColor(10, 36, 106), QColor(255, 255, 254), QColor(250, 250, 240)};
// 2 bytes per row for 16 rows, all zero, so every bit is ink and the glyph paints solid.
const std::vector<uint8_t> kInkRows(2 * 16, 0x00);  // clear bits are ink

// Every code except 0xB021 is reported missing. The heading test uses this with 0xB099 and relies
// on 0xB021 drawing ink across 12 columns.
std::optional<eb::GaijiGlyph> SolidGlyph(uint16_t code, bool) {
    if (code != 0xB021) return std::nullopt;
    return eb::GaijiGlyph{12, 16, 2, kInkRows};
}

QImage Paint(const CandidateRow& candidate, CandidateRowState state) {
    QImage image(kRow.size(), QImage::Format_RGB32);
    // Magenta shows any pixel the painter leaves untouched.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    eb::DrawCandidateRow(painter, kRow, kColumn0, candidate, state, kColours, SolidGlyph, false);
    return image;
}

// Columns holding a pixel of `colour` inside the row's one-pixel border,
// where the focus rectangle goes.
std::vector<int> ColumnsWith(const QImage& image, QColor colour) {
    // Each column is pushed at most once, in ascending x, so front() and back() are the leftmost
    // and rightmost matching columns.
    std::vector<int> columns;
    for (int x = 1; x < image.width() - 1; ++x)
        for (int y = 1; y < image.height() - 1; ++y)
            if (image.pixelColor(x, y) == colour) {
                columns.push_back(x);
                break;
            }
    return columns;
}

// Builds a display list with one GaijiChar record per code, each with width class 2, followed by
// the text's UTF-16 units and a 0 terminator.
eb::DisplayList Heading(std::initializer_list<uint16_t> gaiji, const std::u16string& text = u"") {
    eb::DisplayList list;
    for (uint16_t code : gaiji) {
        const size_t at = eb::AppendRecord(list, eb::RecordType::GaijiChar);
        eb::PutField(list, at, eb::record::GaijiChar::kCode, code);
        eb::PutField(list, at, eb::record::GaijiChar::kWidthClass, 2);
    }
    list.insert(list.end(), text.begin(), text.end());
    list.push_back(0);
    return list;
}

// A selected but unfocused row fills with gray 180; an unselected row uses the background whether
// focused or not.
TEST(CandidateRow, BackgroundFollowsSelectionAndFocus) {
    const struct {
        CandidateRowState state;
        QColor fill;
    } cases[] = {
        {{true, true}, kColours.highlight},
        {{true, false}, QColor(180, 180, 180)},
        {{false, true}, kColours.background},
        {{false, false}, kColours.background},
    };
    for (const auto& c : cases) {
        const QImage image = Paint({"Book", {}, "word"}, c.state);
        // Between the columns and far right nothing but the fill shows.
        EXPECT_EQ(image.pixelColor(kColumn0, kRow.height() / 2), c.fill) << c.state.selected << c.state.focused;
        EXPECT_EQ(image.pixelColor(kRow.width() - 5, kRow.height() / 2), c.fill) << c.state.selected << c.state.focused;
    }
}

TEST(CandidateRow, TitleIsBlueAndStaysInItsColumn) {
    // Forty squares overflow the title column, so this checks the clip: the rightmost blue column
    // must stay left of kColumn0 - 2.
    const QImage plain = Paint({QString(40, QChar(u'■')), {}, ""}, {});
    const std::vector<int> blue = ColumnsWith(plain, QColor(0, 0, 255));
    ASSERT_FALSE(blue.empty());
    EXPECT_LT(blue.back(), kColumn0 - 2);

    // When the row is selected and focused, the title switches from blue to highlightText.
    const QImage active = Paint({QString(40, QChar(u'■')), {}, ""}, {true, true});
    EXPECT_TRUE(ColumnsWith(active, QColor(0, 0, 255)).empty());
    EXPECT_FALSE(ColumnsWith(active, kColours.highlightText).empty());
}

TEST(CandidateRow, OnlyASelectedFocusedRowGetsTheFocusRectangle) {
    // Row 0 is the border where the focus rectangle goes; more than a quarter of 300 (75 pixels)
    // in highlightText shows a line is drawn.
    const auto dotsOnTopEdge = [](const QImage& image) {
        int dots = 0;
        for (int x = 0; x < image.width(); ++x) dots += image.pixelColor(x, 0) == kColours.highlightText;
        return dots;
    };
    EXPECT_GT(dotsOnTopEdge(Paint({"", {}, ""}, {true, true})), kRow.width() / 4);
    EXPECT_EQ(dotsOnTopEdge(Paint({"", {}, ""}, {false, true})), 0);
}

TEST(CandidateRow, HeadingGaijiAdvanceByGlyphOrSixteenWhenMissing) {
    // The 12-wide glyph inks column1 through column1 + 11; a missing 0xB099 before it still
    // advances 16, moving the first ink to column1 + 16.
    const int column1 = kColumn0 + 2;
    const std::vector<int> drawn = ColumnsWith(Paint({"", Heading({0xB021}), ""}, {}), Qt::black);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), column1);
    EXPECT_EQ(drawn.back(), column1 + 11);

    // A glyph the font lacks still takes 16 pixels.
    const std::vector<int> behindMissing = ColumnsWith(Paint({"", Heading({0xB099, 0xB021}), ""}, {}), Qt::black);
    ASSERT_FALSE(behindMissing.empty());
    EXPECT_EQ(behindMissing.front(), column1 + 16);
}

TEST(CandidateRow, TextWhenThereIsNoHeading) {
    // An empty candidate paints no black at all; with no heading, the text alone is drawn,
    // starting no further left than kColumn0 + 2.
    EXPECT_TRUE(ColumnsWith(Paint({"", {}, ""}, {}), Qt::black).empty());
    const std::vector<int> text = ColumnsWith(Paint({"", {}, "■■"}, {}), Qt::black);
    ASSERT_FALSE(text.empty());
    EXPECT_GE(text.front(), kColumn0 + 2);
}

}  // namespace
