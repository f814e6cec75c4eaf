/*
 * Layout, drawing, mouse and clipboard behaviour of EBDisplay on a fixed 300 by 200 window. Each
 * test builds a display list, lays it out, and checks the lines, pieces, hot regions, drawn pixels
 * or copied text. Drawing must follow layout before mouse actions or pixel reads. Several tests
 * resize the window or change settings first and then lay out again, and one lays out several
 * entries in a row to check how they join.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "DisplayTestSupport.h"

using namespace displaytest;
using eb::EBDisplay;
using eb::Piece;

namespace {

// The tests expect the text area to end this many pixels before the window's right edge, leaving
// room for a scroll bar.
constexpr int kScrollBar = 16;

class DisplayTest : public testing::Test {
protected:
    // The display keeps a pointer to the fixture's window, so tests that assign window.size affect
    // the next layout or draw.
    explicit DisplayTest(QSize size = {300, 200}) : window(size) { display.SetWindow(&window); }

    // The entry is laid out with entry position 100, which the first line reports back. An ASSERT
    // failure here returns only from this helper.
    void Lay(const eb::DisplayList& list) { ASSERT_EQ(display.LayoutEntry(list, 100, 200), eb::Status::Ok); }
    int Right() const { return window.size.width() - kScrollBar; }
    // Joins piece texts with no separators, so a wrapped run can be compared whole against its
    // source string.
    QString AllText() const {
        QString text;
        for (const auto& line : display.lines())
            for (const Piece& piece : line.pieces) text += piece.text;
        return text;
    }
    // Returns the first piece of that kind in line order and, if asked, the index of its line.
    // Returns null if no piece has that kind.
    const Piece* Find(Piece::Kind kind, size_t* lineIndex = nullptr) const {
        for (size_t i = 0; i < display.lines().size(); ++i)
            for (const Piece& piece : display.lines()[i].pieces)
                if (piece.kind == kind) {
                    if (lineIndex) *lineIndex = i;
                    return &piece;
                }
        return nullptr;
    }
    // Forces full alpha so the result compares equal to qRgb values.
    QRgb Pixel(int x, int y) const { return display.Picture().pixel(x, y) | 0xFF000000; }

    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    EBDisplay display{context};
    FixedWindow window;
};

// 46 kana, enough to wrap into more than two lines within the 284-pixel text width.
const std::u16string kLong = u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん";

TEST_F(DisplayTest, LongRunWrapsBetweenCharactersWithinTheRightLimit) {
    Lay(ListBuilder().Text(kLong).Done());
    ASSERT_GT(display.lines().size(), 2u);
    EXPECT_EQ(AllText(), QString::fromStdU16String(kLong));
    for (const auto& line : display.lines()) {
        EXPECT_LE(line.width, Right());
        ASSERT_FALSE(line.pieces.empty());
    }
    // Only the first line carries the entry position. Each wrapped line reports kFurtherLine
    // instead.
    EXPECT_EQ(display.lines()[0].entryPosition, 100u);
    EXPECT_EQ(display.lines()[1].entryPosition, eb::kFurtherLine);
    int sum = 0;
    for (const auto& line : display.lines()) sum += line.height;
    EXPECT_EQ(display.contentHeight(), sum);
}

TEST_F(DisplayTest, CharacterWiderThanTheLineEndsTheEntry) {
    // The text area is only 4 pixels wide, too narrow for any kana. The test expects no text at
    // all and no more than two lines.
    window.size = {kScrollBar + 4, 200};
    Lay(ListBuilder().Text(u"あい").Break().Text(u"う").Done());
    EXPECT_LE(display.lines().size(), 2u);
    EXPECT_TRUE(AllText().isEmpty());
}

TEST_F(DisplayTest, IndentAppliesToWrappedLines) {
    Lay(ListBuilder().Attributes(eb::AttrIndent, 2).Text(kLong).Done());
    ASSERT_GT(display.lines().size(), 2u);
    // An indent of 2 is expected at 32 pixels on every line, wrapped ones included.
    for (const auto& line : display.lines()) EXPECT_EQ(line.pieces.front().x, 2 * 16);
}

TEST_F(DisplayTest, EmptyEntryLaysOutNoLine) {
    Lay(ListBuilder().Done());
    EXPECT_TRUE(display.lines().empty());
    EXPECT_EQ(display.contentHeight(), 0);
}

TEST_F(DisplayTest, LayoutWithoutWindowFails) {
    display.SetWindow(nullptr);
    EXPECT_EQ(display.LayoutEntry(ListBuilder().Text(u"a").Done()), eb::Status::WindowMissing);
    EXPECT_EQ(display.Draw(0, 0), eb::Status::NoSurface);
}

struct AdjustCase {
    const char* name;
    bool adjust;
    size_t line;
    bool shrunk;
};

class ImageAdjustTest : public DisplayTest, public testing::WithParamInterface<AdjustCase> {};

TEST_P(ImageAdjustTest, SwatchWiderThanTheRestOfTheLine) {
    display.settings().inlineImageAdjust = GetParam().adjust;
    window.size = {kScrollBar + 80, 200};
    Lay(ListBuilder().Text(u"ああ").Swatch(10, 200, 30).Done());
    size_t line = 99;
    const Piece* swatch = Find(Piece::Kind::Image, &line);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(line, GetParam().line);
    EXPECT_EQ(swatch->width < 64, GetParam().shrunk);
    EXPECT_LE(swatch->x + swatch->width, 80);
    EXPECT_EQ(swatch->width, swatch->height);
}

INSTANTIATE_TEST_SUITE_P(Adjust, ImageAdjustTest,
                         testing::Values(AdjustCase{"On", true, 0, true}, AdjustCase{"Off", false, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, ReferenceOverTwoLinesGivesTwoRegionsThatHoverAndClickTogether) {
    // The values set both the in-link flag and the link kind that the region reports. The later
    // Attributes call with 0 clears both.
    const uint32_t link = eb::AttrInLink | 0x10;
    Lay(ListBuilder()
            .Text(u"あ")
            .Attributes(link | eb::AttrLinkKind, link)
            .Reference(0x1234)
            .Text(kLong.substr(0, 30))
            .Attributes(link | eb::AttrLinkKind, 0)
            .Record(eb::RecordType::LinkEnd)
            .Done());
    // 30 kana cannot fit one line, so the reference splits into regions flagged as continuing into
    // each other.
    ASSERT_GE(display.regions().size(), 2u);
    const auto& first = display.regions()[0];
    const auto& second = display.regions()[1];
    EXPECT_TRUE(first.flags & eb::HotRegion::kContinuedNext);
    EXPECT_TRUE(second.flags & eb::HotRegion::kContinuesPrevious);
    EXPECT_EQ(first.kind, 0x10);
    EXPECT_EQ(first.right, display.lines()[0].width);
    EXPECT_GT(second.top, first.top);

    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    // Hovering the second region inverts every region of the link, and Mouse returns all of them
    // as changed. Moving far below clears them all.
    const auto changed = display.Mouse(eb::MouseAction::Move, {second.left + 1, second.top + 1});
    EXPECT_EQ(changed.size(), display.regions().size());
    for (const auto& region : display.regions()) EXPECT_TRUE(region.flags & eb::HotRegion::kInverted);
    display.Mouse(eb::MouseAction::Move, {1, first.bottom + 200});
    for (const auto& region : display.regions()) EXPECT_FALSE(region.flags & eb::HotRegion::kInverted);

    uint32_t shown = 0;
    display.showPosition = [&](uint32_t target) { shown = target; };
    // Releasing the button over a link region passes the Reference record's target to
    // showPosition.
    display.Mouse(eb::MouseAction::ButtonUp, {second.left + 1, second.top + 1});
    EXPECT_EQ(shown, 0x1234u);
}

TEST_F(DisplayTest, ClickOnSoundHandsItsRecordToPlayback) {
    eb::DisplayList list = ListBuilder().Attributes(eb::AttrLinkKind, 0x30).Done();
    // Drops Done's terminator so the sound record follows the attributes directly. Its offset is
    // kept to compare with the item handed to playSound.
    list.pop_back();
    const size_t record = eb::AppendRecord(list, eb::RecordType::PcmSoundStart);
    ListBuilder rest;
    rest.list = list;
    Lay(rest.Text(u"おと").Record(eb::RecordType::PcmLinkEnd).Done());
    ASSERT_EQ(display.regions().size(), 1u);
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    std::vector<size_t> played;
    display.playSound = [&](const eb::DisplayItem& item) { played.push_back(item.begin()); };
    display.Mouse(eb::MouseAction::ButtonUp, {display.regions()[0].left + 1, display.regions()[0].top + 1});
    EXPECT_EQ(played, std::vector<size_t>{record});
    EXPECT_TRUE(notifier.notices.empty());
}

// The kind comes from the attributes: damaged text can pair an image-area kind
// with a reference record, whose target lies elsewhere in the record.
TEST_F(DisplayTest, ClickReadsTheTargetOfTheRecordThatOpenedTheRegion) {
    // The Reference record comes before the attributes that give kind 0x20. The click must still
    // use that record's target.
    const uint32_t area = eb::AttrInLink | 0x20;
    Lay(ListBuilder()
            .Reference(0x1234)
            .Attributes(eb::AttrInLink | eb::AttrLinkKind, area)
            .Text(u"参照")
            .Record(eb::RecordType::LinkEnd)
            .Done());
    ASSERT_EQ(display.regions().size(), 1u);
    ASSERT_EQ(display.regions()[0].kind, 0x20);
    std::vector<uint32_t> shown;
    display.showPosition = [&](uint32_t target) { shown.push_back(target); };
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    display.Mouse(eb::MouseAction::ButtonUp, {display.regions()[0].left + 1, display.regions()[0].top + 1});
    EXPECT_EQ(shown, std::vector<uint32_t>{0x1234});
}

TEST_F(DisplayTest, NegativeRepeatFillsTheLineAndDrawsEveryCopy) {
    window.size = {kScrollBar + 700, 200};
    Lay(ListBuilder().Repeat(-1).Swatch(0, 0, 255).Record(eb::RecordType::RepeatEnd).Done());
    ASSERT_EQ(display.lines().size(), 1u);
    const auto& pieces = display.lines()[0].pieces;
    // 700 pixels of 64-pixel passes, room for two more kept free: 9 copies.
    EXPECT_EQ(pieces.size(), 9u);
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    // 32 is half the 64-pixel swatch: a copy's left edge is its black frame, and 32 pixels in is
    // the fill colour.
    const int middle = display.lines()[0].top + 1 + pieces[0].imageTop + 32;
    for (const Piece& copy : pieces) {
        EXPECT_EQ(Pixel(copy.x, middle), qRgb(0, 0, 0));
        EXPECT_EQ(Pixel(copy.x + 32, middle), qRgb(0, 0, 255));
    }
    // White at 9*64+32 shows that the copies sit side by side from x 0 and that no tenth copy was
    // drawn.
    EXPECT_EQ(Pixel(9 * 64 + 32, middle), qRgb(255, 255, 255));
}

TEST_F(DisplayTest, RepeatCounts) {
    // A count of 3 gives three copies, while a count of 0 is expected to give one.
    Lay(ListBuilder().Repeat(3).Text(u"x").Record(eb::RecordType::RepeatEnd).Break()
            .Repeat(0).Text(u"y").Record(eb::RecordType::RepeatEnd).Done());
    EXPECT_EQ(AllText(), "xxxy");
}

TEST_F(DisplayTest, SelectAllCopiesTextLineBreaksAndGaijiButNoPictures) {
    // With no glyph found, the gaiji copies as U+25A0. The swatch copies nothing, and line breaks
    // copy as CR LF.
    display.findGlyph = [](uint16_t, bool) { return std::nullopt; };
    Lay(ListBuilder().Text(u"abc").Break().Gaiji(0xA121).Swatch(1, 2, 3).Text(u"def").Break().Done());
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    EXPECT_EQ(display.CopyText(), QString());
    display.SelectAll();
    EXPECT_EQ(display.CopyText(), QString::fromUtf16(u"abc\r\n\u25A0def\r\n"));
}

TEST_F(DisplayTest, EntriesOneAfterAnotherCopyWithALineBreakBetween) {
    const struct {
        const char* name;
        std::vector<eb::DisplayList> entries;
        std::u16string copied;
    } cases[] = {
        {"one entry", {ListBuilder().Text(u"abc").Done()}, u"abc"},
        {"no break at the end", {ListBuilder().Text(u"abc").Done(), ListBuilder().Text(u"def").Done()}, u"abc\r\ndef"},
        {"own break at the end",
         {ListBuilder().Text(u"abc").Break().Done(), ListBuilder().Text(u"def").Break().Done()},
         u"abc\r\ndef\r\n"},
        {"empty entry between",
         {ListBuilder().Text(u"abc").Done(), ListBuilder().Done(), ListBuilder().Gaiji(0xA121).Done()},
         u"abc\r\n\u25A0"},
    };
    // Within a case, entries are laid out one after another without clearing. Copying is expected
    // to put CR LF between entries unless the earlier one ends with its own break, and an empty
    // entry adds nothing.
    display.findGlyph = [](uint16_t, bool) { return std::nullopt; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        display.ClearContent();
        for (const eb::DisplayList& entry : c.entries) Lay(entry);
        display.SelectAll();
        EXPECT_EQ(display.CopyText(), QString::fromStdU16String(c.copied));
    }
    // A selection that starts in the second entry copies no break before it.
    display.SetSelection({0, display.lines().back().top + 2}, {0x7FFFFFFF, 0x7FFFFFFF});
    EXPECT_EQ(display.CopyText(), QString::fromUtf16(u"\u25A0"));
}

TEST_F(DisplayTest, CopyWithNothingSelectedPutsAnEmptyStringOnTheClipboard) {
    Lay(ListBuilder().Text(u"abc").Done());
    // With nothing selected, CopySelection still replaces the clipboard text, here with an empty
    // string.
    QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
    ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("left over"));
    EXPECT_EQ(display.CopySelection(), eb::Status::Ok);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(DisplayTest, MouseSelectionSplitsARun) {
    Lay(ListBuilder().Text(u"ああああ").Done());
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    const Piece& run = display.lines()[0].pieces[0];
    // The drag runs from just inside the first character to just inside the third of four. The
    // test expects exactly two characters copied.
    const int quarter = run.width / 4;
    const int y = display.lines()[0].top + 3;
    display.Mouse(eb::MouseAction::ButtonDown, {quarter - 1, y});
    display.Mouse(eb::MouseAction::Move, {3 * quarter - 1, y});
    display.Mouse(eb::MouseAction::ButtonUp, {3 * quarter - 1, y});
    EXPECT_EQ(display.CopyText(), QString::fromUtf16(u"ああ"));
    EXPECT_EQ(display.CopySelection(), eb::Status::Ok);
}

// Each side of the surface keeps its largest size so far: 300x200, then still 300x200 at 200x100,
// then 300x400, then 500x400.
TEST_F(DisplayTest, SurfaceGrowsButNeverShrinks) {
    Lay(ListBuilder().Text(u"a").Done());
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    EXPECT_EQ(display.surface().size(), QSize(300, 200));
    window.size = {200, 100};
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    EXPECT_EQ(display.surface().size(), QSize(300, 200));
    // Growing in one direction keeps the other.
    window.size = {200, 400};
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    EXPECT_EQ(display.surface().size(), QSize(300, 400));
    window.size = {500, 100};
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    EXPECT_EQ(display.surface().size(), QSize(500, 400));
}

struct BackgroundCase {
    const char* name;
    uint32_t attributes;
    QRgb expected;
};

class BackgroundTest : public DisplayTest, public testing::WithParamInterface<BackgroundCase> {};

TEST_P(BackgroundTest, RunBackground) {
    // The mask covers all but the lowest four bits. Two ideographic spaces leave no ink, so the
    // middle pixel shows only the background.
    Lay(ListBuilder().Attributes(0xFFFFFFF0, GetParam().attributes).Text(u"　　").Done());
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    const Piece& run = display.lines()[0].pieces[0];
    EXPECT_EQ(Pixel(run.x + run.width / 2, display.lines()[0].top + 1 + run.height / 2), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, BackgroundTest,
    testing::Values(BackgroundCase{"Plain", 0, qRgb(255, 255, 255)},
                    BackgroundCase{"Link", eb::AttrInLink, eb::kLinkBackground},
                    BackgroundCase{"Highlight", eb::AttrHighlight | eb::AttrInLink, eb::kHighlightBackground}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, PatternBackgroundIsDottedInTheTextColour) {
    Lay(ListBuilder().Attributes(eb::AttrPatternBack, eb::AttrPatternBack).Text(u"　　").Done());
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    const Piece& run = display.lines()[0].pieces[0];
    const QImage shown = display.Picture();
    int dots = 0;
    int paper = 0;
    // Counts black pixels against the rest over the run's area, one pixel below the top, where the
    // drawing lies.
    for (int y = 1; y < 1 + run.height; ++y)
        for (int x = run.x; x < run.x + run.width; ++x) (shown.pixel(x, y) == qRgb(0, 0, 0) ? dots : paper)++;
    // Two dots in every 8 pixels of every other row: one pixel in 8 overall.
    EXPECT_NEAR(double(dots) / (dots + paper), 1.0 / 8, 0.02);
}

TEST_F(DisplayTest, GlyphInkTakesTheTextColourAndKeepsTheBackground) {
    // A 16 by 16 glyph whose left half is ink (0 bits) and right half paper.
    static const std::vector<uint8_t> rows = [] {
        std::vector<uint8_t> r;
        for (int y = 0; y < 16; ++y) r.insert(r.end(), {0x00, 0xFF});
        return r;
    }();
    display.findGlyph = [](uint16_t, bool) { return eb::GaijiGlyph{16, 16, 2, rows}; };
    // Red text inside a link, so the glyph's background is the link colour.
    Lay(ListBuilder().Color(0xC00000).Attributes(eb::AttrInLink, eb::AttrInLink).Gaiji(0xA121).Done());
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    const Piece* glyph = Find(Piece::Kind::Gaiji);
    ASSERT_NE(glyph, nullptr);
    const int y = display.lines()[0].top + 1 + glyph->imageTop + 8;
    // Ink ANDed over the link background: red 0xC0 & 0xB4, green 0, blue 0.
    EXPECT_EQ(Pixel(glyph->x + 3, y), qRgb(0xC0 & 0xB4, 0, 0));
    EXPECT_EQ(Pixel(glyph->x + 12, y), eb::kLinkBackground);
}

}  // namespace
