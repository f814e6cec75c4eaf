// Where entries end and start: the boundary rule, newline budgets and stop
// positions, EntryStart, NextEntryPosition, headings, entries by position and
// the WELCOME text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Book.h"
#include "DecoderTestSupport.h"

namespace {

using dectest::BookOnDisk;
using dectest::Describe;
using dectest::KeyOf;
using dectest::StreamBook;
using dectest::StreamPosition;

// Tests where the decoder starts and ends entries, through Book's Display, Key, NextEntryPosition,
// EntryStart, DecodeHeading, DecodeEntryAt and ShowWelcome on books written by BookOnDisk. The
// EntryArea fixture lays out three entries from block 3, the first over two blocks long, with a
// welcome file. Scans in either direction must therefore cross block boundaries. The
// EntryBoundaries tests decode hand-written code streams to pin the indent and keyword rule that
// ends an entry. Calls on one BookOnDisk share state: NextEntryPosition reports where the
// preceding decode stopped.
constexpr uint32_t kTextStart = 3;
// The 愛 characters take two bytes each, 4400 bytes in all, more than two 2048-byte blocks.
constexpr size_t kLongLine = 2200;  // characters: more than two blocks

std::string Text(size_t count, const std::string& piece) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// Three entries, the first long enough to fill more than two blocks.
std::vector<ebmake::EntrySource> Entries() {
    // "koi" has a line break inside its body, and "inu" is the last entry in the area.
    return {
        {"ai", "あい", "人や物を{ref koi}→こい{/ref}\n" + Text(kLongLine, "愛")},
        {"koi", "こい", "特定の\n人を思う"},
        {"inu", "いぬ", "動物"},
    };
}

ebmake::BookSpec AreaBook(const ebmake::TextArea& area, bool latin = false) {
    ebmake::BookSpec plan;
    plan.latin = latin;
    // The welcome text mixes a line break, bold and a raw code 0x03, and is encoded single-byte
    // when the book is Latin.
    plan.welcome = ebmake::WelcomeFile(ebmake::EncodeText("ようこそ\n{b}案内{/b}{code 03}", {}, latin));
    ebmake::SubbookSpec subbook;
    subbook.title = "entries";
    subbook.directory = "ENT";
    ebmake::AddTextArea(subbook, area);
    plan.subbooks.push_back(subbook);
    return plan;
}

class EntryArea : public ::testing::Test {
protected:
    ebmake::TextArea area = ebmake::LayOutTextArea(Entries(), kTextStart);
    BookOnDisk disk{AreaBook(area)};

    // The position where the i-th entry was laid out, the value that Display and NextEntryPosition
    // results are compared with.
    uint32_t Entry(size_t i) const { return area.entries[i].position; }
    uint32_t AreaStart() const { return eb::BlockPosition(kTextStart); }
    // The position just after the line break that ends the line holding
    // `text` (UTF-8, searched as JIS in the area).
    uint32_t LineOf(const std::string& text) const {
        // Returns AreaStart plus the offset of the first match of the text's JIS bytes. "人を思う"
        // follows the line break inside koi's body, so the result is that line's start.
        const std::string jis = KeyOf(text);
        const std::string bytes(area.bytes.begin(), area.bytes.end());
        return AreaStart() + static_cast<uint32_t>(bytes.find(jis));
    }
};

TEST_F(EntryArea, WalkEntryByEntry) {
    // Display returns all of ai with no trailing <br>. NextEntryPosition then points at koi.
    EXPECT_EQ(disk.Display(AreaStart(), 0), "あい<br>人や物を→こい<br>" + Text(kLongLine, "愛"));
    ASSERT_EQ(disk.book.NextEntryPosition(), static_cast<int32_t>(Entry(1)));
    EXPECT_EQ(disk.Display(Entry(1), 0), "こい<br>特定の<br>人を思う");
    ASSERT_EQ(disk.book.NextEntryPosition(), static_cast<int32_t>(Entry(2)));
    // The last line break is followed by the end code, not by an entry.
    EXPECT_EQ(disk.Display(Entry(2), 0), "いぬ<br>動物<br>");
    EXPECT_EQ(disk.book.NextEntryPosition(), -1);

    // Key mode also stops at the entry's end and sets NextEntryPosition the same way.
    EXPECT_EQ(disk.Key(Entry(1)), KeyOf("こい\n特定の\n人を思う"));
    EXPECT_EQ(disk.book.NextEntryPosition(), static_cast<int32_t>(Entry(2)));
}

TEST_F(EntryArea, StopPositionRunsAcrossEntriesInDisplayModeOnly) {
    const auto end = static_cast<int32_t>(area.End());
    // The line break that ends an entry is dropped, and decoding goes on.
    EXPECT_EQ(disk.Display(Entry(1), 0, 0, end), "こい<br>特定の<br>人を思う" "いぬ<br>動物<br>");
    // Key mode ignores the stop position and still ends at koi's end.
    EXPECT_EQ(disk.Key(Entry(1), 0, end), KeyOf("こい\n特定の\n人を思う"));
}

TEST_F(EntryArea, FromInsideAnEntryTheFirstIndentMetSetsTheBase) {
    // No indent before the first entry boundary: its line break is written,
    // and the next entry's indent becomes the base that ends it.
    const uint32_t from = AreaStart() + 4000;
    // AreaStart + 4000 lies inside ai's 4400-byte run of 愛. The characters left are the bytes up
    // to the 2-byte line break before koi, halved.
    const size_t rest = (Entry(1) - 2 - from) / 2;
    EXPECT_EQ(disk.Display(from, 0), Text(rest, "愛") + "<br>こい<br>特定の<br>人を思う");
    EXPECT_EQ(disk.book.NextEntryPosition(), static_cast<int32_t>(Entry(2)));
}

TEST_F(EntryArea, HeadingIsTheFirstLine) {
    // A budget of one line yields only the heading, and kOutputAll adds the attribute record at
    // its end. A budget of two gives the heading and the first body line.
    EXPECT_EQ(disk.Display(area.entries[1].headingPosition, 0, 1), "こい");
    EXPECT_EQ(disk.Display(area.entries[1].headingPosition, eb::kOutputAll, 1), "こい<attr 10000000:0>");
    EXPECT_EQ(disk.Display(Entry(1), 0, 2), "こい<br>特定の");

    eb::DisplayList heading;
    disk.book.SetOutputOptions(eb::kOutputAll);
    EXPECT_EQ(disk.book.DecodeHeading(0, static_cast<int32_t>(area.entries[2].headingPosition), false, heading),
              eb::Status::Ok);
    EXPECT_EQ(Describe(heading), "いぬ");
    // DecodeHeading leaves the output options as they were set.
    EXPECT_EQ(disk.book.outputOptions(), eb::kOutputAll);
    // Position 0 yields NothingFound rather than a heading.
    EXPECT_EQ(disk.book.DecodeHeading(0, 0, false, heading), eb::Status::NothingFound);
}

TEST_F(EntryArea, EntryStartScansBackAcrossBlocks) {
    const uint32_t line = LineOf("人を思う");
    // With count 0, EntryStart returns the start of the line holding the position. This holds from
    // two or six bytes into "人を思う" and from the line start itself.
    const std::vector<std::pair<uint32_t, int>> lineStarts = {{line + 2, 0}, {line, 0}, {line + 6, 0}};
    for (const auto& [position, count] : lineStarts) EXPECT_EQ(disk.book.EntryStart(position, count), line) << position;

    // Count 1 goes back to the start of the entry instead of the line.
    EXPECT_EQ(disk.book.EntryStart(line + 2, 1), static_cast<int32_t>(Entry(1)));
    EXPECT_EQ(disk.book.EntryStart(Entry(2), 1), static_cast<int32_t>(Entry(1)));
    // The first entry is more than two blocks long.
    ASSERT_GT(Entry(1) - Entry(0), 2 * eb::kBlockSize);
    // From koi's start, count 1 must scan back over more than two blocks to reach ai.
    EXPECT_EQ(disk.book.EntryStart(Entry(1), 1), static_cast<int32_t>(Entry(0)));
    EXPECT_EQ(disk.book.EntryStart(Entry(1) - 10, 1), static_cast<int32_t>(Entry(0)));
    // There is no start before the first entry, so the result is -1.
    EXPECT_EQ(disk.book.EntryStart(Entry(0), 1), -1);
    // The area's 0x1F02 is a start of its own.
    EXPECT_EQ(disk.book.EntryStart(AreaStart(), 0), static_cast<int32_t>(AreaStart()));
    // Count 1 from the area start finds no earlier entry.
    EXPECT_EQ(disk.book.EntryStart(AreaStart(), 1), -1);
    // Block 1 lies before the text area, so no start is found there.
    EXPECT_EQ(disk.book.EntryStart(eb::BlockPosition(1), 0), -1);
}

TEST_F(EntryArea, EntryAtPositionFromItsLineWithTheEntryStartFlag) {
    const uint32_t line = LineOf("人を思う");
    eb::DisplayList entry;
    disk.book.SetOutputOptions(0);
    // Starting two bytes into the line skips "人". As with a start inside an entry, the line break
    // and the next entry follow.
    ASSERT_EQ(disk.book.DecodeEntryAt(0, static_cast<int32_t>(line + 2), entry), eb::Status::Ok);
    EXPECT_EQ(Describe(entry), "を思う<br>いぬ<br>動物<br>");
    // With the flag set, DecodeEntryAt first moves back to the line's start.
    disk.context.entryStartFlag = true;
    ASSERT_EQ(disk.book.DecodeEntryAt(0, static_cast<int32_t>(line + 2), entry), eb::Status::Ok);
    EXPECT_EQ(Describe(entry), "人を思う<br>いぬ<br>動物<br>");
}

TEST_F(EntryArea, EntryAtPositionIsHighlightedWithAttributeRecordsOnly) {
    // Keywords in keywordList are highlighted where they appear, here "こい" in the heading.
    disk.context.keywordList = {u"こい"};
    eb::DisplayList entry;
    disk.book.SetOutputOptions(eb::kOutputAttributes);
    ASSERT_EQ(disk.book.DecodeEntryAt(0, static_cast<int32_t>(Entry(1)), entry), eb::Status::Ok);
    EXPECT_EQ(Describe(entry),
              "<attr 20000F:0><attr 10000000:10000000><attr 400000:400000>こい<attr 10000000:0><br>"
              "<attr 400000:0>特定の<br>人を思う");
    // Without kOutputAttributes no attribute record is emitted, so the highlight is gone too.
    disk.book.SetOutputOptions(eb::kOutputGaiji);
    ASSERT_EQ(disk.book.DecodeEntryAt(0, static_cast<int32_t>(Entry(1)), entry), eb::Status::Ok);
    EXPECT_EQ(Describe(entry), "こい<br>特定の<br>人を思う");
}

TEST_F(EntryArea, WelcomeTextThenEntriesAgain) {
    eb::DisplayList welcome;
    disk.book.SetOutputOptions(eb::kOutputAll);
    ASSERT_EQ(disk.book.ShowWelcome(welcome), eb::Status::Ok);
    // The trailing {code 03} leaves nothing in the output.
    EXPECT_EQ(Describe(welcome), "ようこそ<br><attr 2000:2000>案内<attr 2000:0>");
    // ShowWelcome leaves no next entry, yet a later DecodeEntryAt still decodes the text area.
    EXPECT_EQ(disk.book.NextEntryPosition(), -1);
    eb::DisplayList entry;
    disk.book.SetOutputOptions(0);
    ASSERT_EQ(disk.book.DecodeEntryAt(0, static_cast<int32_t>(Entry(2)), entry), eb::Status::Ok);
    EXPECT_EQ(Describe(entry), "いぬ<br>動物<br>");
}

// One code stream, and what Display gives from its start: the text up to where the entry is ended.
struct BoundaryCase {
    const char* name;
    std::string form;
    std::string expected;
};

// A line break appears in the expected text only where decoding went on past it into more of the
// same entry.
TEST(EntryBoundaries, IndentAndKeywordStartEndTheEntry) {
    const std::vector<BoundaryCase> cases = {
        {"indent then keyword start", "{indent 1}{key}見{/key}\n本文\n{indent 1}{key}次", "見<br>本文"},
        {"keyword start then indent", "{key}{indent 1}見{/key}\n{key}{indent 1}次", "見"},
        {"【 before the keyword start", "{indent 1}{key}見{/key}\n{indent 1}【{key}次", "見"},
        {"【 without a keyword start after it", "{indent 1}見\n{indent 1}【次", "見<br>【次"},
        {"a deeper indent is a sub-entry", "{indent 1}{key}見{/key}\n{indent 2}{key}副{/key}", "見<br>副"},
        {"keyword start with a high byte above 1", "{indent 1}見\n{indent 1}{code 41}{unit 0200}次", "見<br>次"},
        {"keyword start with a high byte of 0", "{indent 1}見\n{indent 1}{code 41}{unit 0000}次", "見"},
        {"0x1F4C no deeper than the base indent", "{indent 2}見\n{code 4C}{unit 0002}次", "見"},
        {"0x1F4C deeper than the base indent", "{indent 2}見\n{code 4C}{unit 0003}次", "見<br>次"},
        {"the base indent is the first nonzero one", "{indent 0}{indent 2}見\n{indent 2}{key}次", "見"},
        {"no base indent before any indent", "見\n{indent 1}{key}次", "見<br>次"},
        {"an indent alone", "{indent 1}見\n{indent 1}次", "見<br>次"},
    };
    std::vector<std::string> forms;
    for (const BoundaryCase& c : cases) forms.push_back(c.form);
    // All forms go into one book, and StreamPosition(i) is where form i starts.
    BookOnDisk disk(StreamBook(forms));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(disk.Display(StreamPosition(i), 0), cases[i].expected) << cases[i].name;
    }
}

TEST(EntryBoundaries, NeverInsideAGraphicBlock) {
    const std::string form = "{indent 1}{key}見{/key}{code 45}{unit 0000}\n{indent 1}{key}次{code 65}後";
    ebmake::BookSpec plan = StreamBook({form, form});
    // The text-area table is cut to one block, and a table with id 0x01 is added over the block
    // after it.
    plan.subbooks[0].indexes[0].blockCount = 1;
    plan.subbooks[0].indexes.push_back({0x01, dectest::kFirstStreamBlock + 1, 1});
    BookOnDisk disk(plan);
    // In the text area the graphic block is laid out inline and the entry ends.
    EXPECT_EQ(disk.Display(StreamPosition(0), 0), "見");
    // On a menu page the block holds the line break; its end ends the page.
    EXPECT_EQ(disk.Display(StreamPosition(1), 0), "見<br>次");
}

TEST(EntryStartInLatinBook, LineBreakAcrossABlockBoundary) {
    // Single bytes put the 0x1F of a line break at a block's last byte and
    // its 0x0A at the next block's first.
    const std::string body = Text(2032, "a") + "\nbcd";
    // The Latin layout stores each 'a' as one byte, so the break's 0x1F lands on the area's byte
    // 2047.
    const ebmake::TextArea area = ebmake::LayOutTextArea({{"one", "h", body}, {"two", "i", "j"}}, kTextStart, true);
    ASSERT_EQ(area.bytes[2047], 0x1F);
    ASSERT_EQ(area.bytes[2048], 0x0A);
    BookOnDisk disk(AreaBook(area, true));
    // One past the first byte of the next block, just after the break's 0x0A: the start of the
    // "bcd" line.
    const uint32_t line = eb::BlockPosition(kTextStart + 1) + 1;
    // EntryStart must join the two halves of the break across blocks to find this line start.
    EXPECT_EQ(disk.book.EntryStart(line + 2, 0), static_cast<int32_t>(line));
    EXPECT_EQ(disk.book.EntryStart(line + 2, 1), static_cast<int32_t>(area.entries[0].position));
    // Display also reads the split break as one line break.
    EXPECT_EQ(disk.Display(area.entries[0].position, 0), "h<br>" + Text(2032, "a") + "<br>bcd");
    EXPECT_EQ(disk.book.NextEntryPosition(), static_cast<int32_t>(area.entries[1].position));
}

TEST(Headings, SelectTheirSubbookAndCarryGaiji) {
    ebmake::BookSpec plan;
    for (const char* name : {"ONE", "TWO"}) {
        ebmake::SubbookSpec subbook;
        subbook.title = name;
        subbook.directory = name;
        const std::string heading = std::string(name) == "ONE" ? "一{gaiji A121}" : "二";
        ebmake::AddTextArea(subbook, ebmake::LayOutTextArea({{"x", heading, "本文"}}, kTextStart));
        plan.subbooks.push_back(subbook);
    }
    BookOnDisk disk(plan);
    const ebmake::TextArea first = ebmake::LayOutTextArea({{"x", "一{gaiji A121}", "本文"}}, kTextStart);
    // The layout is recomputed only to learn the heading position. TWO's single entry has its
    // heading at the same position, as the last call shows.
    const auto at = static_cast<int32_t>(first.entries[0].headingPosition);
    // Selecting subbook 1 first shows that DecodeHeading switches to the subbook it is given and
    // leaves that subbook selected.
    ASSERT_EQ(disk.book.SelectSubbook(1), eb::Status::Ok);
    eb::DisplayList heading;
    // With the flag true the gaiji comes out as a gaiji item of width 2; with false, as the text
    // [FA121].
    ASSERT_EQ(disk.book.DecodeHeading(0, at, true, heading), eb::Status::Ok);
    EXPECT_EQ(Describe(heading), "一<gaiji A121 w2>");
    EXPECT_EQ(disk.book.selectedSubbook(), 0);
    ASSERT_EQ(disk.book.DecodeHeading(0, at, false, heading), eb::Status::Ok);
    EXPECT_EQ(Describe(heading), "一[FA121]");
    ASSERT_EQ(disk.book.DecodeHeading(1, at, false, heading), eb::Status::Ok);
    EXPECT_EQ(Describe(heading), "二");
}

}  // namespace
