// External characters: fonts read from books, scaled, trimmed, cached per
// subbook and saved to the cache file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "Ebzip.h"
#include "Gaiji.h"
#include "TestSupport.h"

namespace {
namespace fs = std::filesystem;
using ebmake::GaijiFontSpec;

// Glyph rows back as text art, "#" for ink, not inverted.
std::vector<std::string> Art(const eb::GaijiGlyph& glyph, int columns) {
    // Columns past the row's stored bytes read as 0xFF, so they always draw as blank.
    std::vector<std::string> rows;
    for (int r = 0; r < glyph.height; ++r) {
        const uint8_t* row = glyph.rows.data() + r * glyph.bytesPerRow;
        std::string line;
        for (int c = 0; c < columns; ++c) {
            const unsigned byte = c / 8 < glyph.bytesPerRow ? row[c / 8] : 0xFF;
            // A clear bit draws '#' and a set bit '.', with the most significant bit of each byte
            // as the leftmost column.
            line += (byte & (0x80u >> (c % 8))) ? '.' : '#';
        }
        rows.push_back(line);
    }
    return rows;
}

eb::GaijiFont Font(const GaijiFontSpec& plan) { return ebmake::ReadFontBytes(plan); }

eb::GaijiGlyph Glyph(const std::vector<uint8_t>& block, uint16_t code, bool wide) {
    // Looks the code up as a non-latin code. A miss fails the test, showing the code in hex, and
    // yields an empty glyph so the checks that follow still run.
    auto glyph = eb::FindGlyph(block, code, wide, false);
    EXPECT_TRUE(glyph.has_value()) << std::hex << code;
    return glyph.value_or(eb::GaijiGlyph{});
}

TEST(GaijiBlock, GlyphsAreTrimmedToTheirInkWithAdvanceWidths) {
    GaijiFontSpec narrow{8, 16, 0xA121, {
        {"", "..####..", "..#..#..", "..####.."},  // ink in columns 2-5
        {},                                         // no ink at all
        {"#......#"},                               // the whole width
    }};
    GaijiFontSpec wide{16, 16, 0xB021, {{"", "", "...............#", "..#"}}};
    const eb::GaijiFont fonts[] = {Font(narrow), Font(wide)};
    // Both fonts go into one block built at display size 16, the same height as the fonts.
    const std::vector<uint8_t> block = eb::BuildGaijiBlock(fonts, 16, false);

    // The box's ink spans columns 2 to 5 and is shifted to start at column 0. Its advance is the
    // four ink columns plus one blank column: 5.
    const eb::GaijiGlyph boxed = Glyph(block, 0xA121, false);
    EXPECT_EQ(boxed.advance, 5);
    EXPECT_EQ(boxed.height, 16);
    // The glyph is stored with two bytes a row although its font is 8 dots wide; Art reads only
    // the first byte here.
    EXPECT_EQ(boxed.bytesPerRow, 2);
    std::vector<std::string> expected(16, "........");
    expected[1] = "####....";
    expected[2] = "#..#....";
    expected[3] = "####....";
    EXPECT_EQ(Art(boxed, 8), expected);

    // A glyph with no ink still keeps one blank column of advance.
    EXPECT_EQ(Glyph(block, 0xA122, false).advance, 1);
    EXPECT_EQ(Art(Glyph(block, 0xA122, false), 8), std::vector<std::string>(16, "........"));
    // Ink in columns 0 and 7 gives eight ink columns plus the blank one: 9.
    EXPECT_EQ(Glyph(block, 0xA123, false).advance, 9);
    // Ink reaching the last of 16 columns: no blank column is added.
    EXPECT_EQ(Glyph(block, 0xB021, true).advance, 14);
    // Trimming starts at the leftmost ink, column 2 of row 3. So row 2's dot moves from column 15
    // to column 13, and the ink spans 14 columns.
    EXPECT_EQ(Art(Glyph(block, 0xB021, true), 16)[2], ".............#..");

    EXPECT_FALSE(eb::FindGlyph(block, 0xA124, false, false));  // past the font's count
    EXPECT_FALSE(eb::FindGlyph(block, 0xA121, true, false));   // no wide glyph of that code
    EXPECT_FALSE(eb::FindGlyph(block, 0xB021, false, false));
}

TEST(GaijiBlock, RowsAreScaledByTheCounterRule) {
    // A single wide 16-dot glyph, whose sixteen rows are filled in by the loop below.
    GaijiFontSpec wide{16, 16, 0xA121, {{}}};
    for (int row = 0; row < 16; ++row) wide.glyphs[0].push_back(std::string(size_t(row), '.') + "#");
    const eb::GaijiFont fonts[] = {Font(wide)};
    // Source row r has its dot in column r; each scaled row lists the source rows it holds.
    struct Case { int size; std::vector<std::vector<int>> sources; };
    // At 8, each scaled row merges two source rows and keeps both dots. At 14, rows 0-1 and 8-9
    // merge. At 24, every odd source row is drawn twice.
    const Case cases[] = {
        {16, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13}, {14}, {15}}},
        {8, {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 15}}},
        // Sizes that are not a multiple of 4 keep the bottom rows too.
        {14, {{0, 1}, {2}, {3}, {4}, {5}, {6}, {7}, {8, 9}, {10}, {11}, {12}, {13}, {14}, {15}}},
        {24, {{0}, {1}, {1}, {2}, {3}, {3}, {4}, {5}, {5}, {6}, {7}, {7},
              {8}, {9}, {9}, {10}, {11}, {11}, {12}, {13}, {13}, {14}, {15}, {15}}},
    };
    for (const Case& c : cases) {
        // Each size builds its own block from the same font, so the glyph is scaled from 16 rows
        // to c.size rows.
        const std::vector<uint8_t> block = eb::BuildGaijiBlock(fonts, c.size, false);
        const eb::GaijiGlyph glyph = Glyph(block, 0xA121, true);
        ASSERT_EQ(glyph.height, c.size);
        std::vector<std::string> expected;
        for (const std::vector<int>& sources : c.sources) {
            std::string line(16, '.');
            // A scaled row made from several source rows carries the dot of each of them.
            for (int source : sources) line[size_t(source)] = '#';
            expected.push_back(line);
        }
        EXPECT_EQ(Art(glyph, 16), expected) << "size " << c.size;
        // Byte 4 of the block is the byte the damaged-block test raises to 255 as a record size.
        // Here it must be (size + 2) * 2: 36 at 16, 20 at 8, 32 at 14 and 52 at 24.
        EXPECT_EQ(block[4], (c.size + 2) * 2);
    }
}

TEST(GaijiBlock, FontsOfAnotherHeightLeaveOnlyTheDotSection) {
    const eb::GaijiFont fonts[] = {Font({16, 24, 0xA121, {{"#"}}})};
    for (int size : {16, 24}) {
        const std::vector<uint8_t> block = eb::BuildGaijiBlock(fonts, size, false);
        // At either display size the font adds nothing, and the block is only the dot section.
        // That is the size's row bytes plus 16 more: 32 bytes at 16 and 40 at 24.
        EXPECT_EQ(block.size(), size_t(size) + 16);
        EXPECT_FALSE(eb::FindGlyph(block, 0xA121, true, false));
        // The dot glyph is found at code 0x7F7E, with one byte per row.
        const auto dot = eb::FindGlyph(block, 0x7F7E, false, false);
        ASSERT_TRUE(dot);
        EXPECT_EQ(dot->advance, 3);
        EXPECT_EQ(dot->bytesPerRow, 1);
        std::vector<uint8_t> rows(size_t(size), 0);
        // Only the two middle rows hold 0xC0: rows 8 and 9 at size 16, and rows 12 and 13 at size
        // 24.
        rows[size_t(size / 2)] = rows[size_t(size / 2 + 1)] = 0xC0;
        EXPECT_EQ(std::vector<uint8_t>(dot->rows.begin(), dot->rows.end()), rows);
    }
}

TEST(GaijiBlock, FirstCodesPastTheLastCellCarryIntoTheNextRow) {
    struct Case { bool latin; uint16_t first; uint16_t lookup; };
    // Non-latin first codes carry from 0xA17F to 0xA221, and latin ones from 0x01FF to 0x0201.
    // 0xA150 and 0x0180 lie inside their rows and are used as given.
    const Case cases[] = {{false, 0xA17F, 0xA221}, {false, 0xA150, 0xA150}, {true, 0x01FF, 0x0201}, {true, 0x0180, 0x0180}};
    for (const Case& c : cases) {
        // Two narrow glyphs, one and two ink columns wide, so their advances are 2 and 3.
        const eb::GaijiFont fonts[] = {Font({8, 16, c.first, {{"#"}, {"##"}}})};
        const std::vector<uint8_t> block = eb::BuildGaijiBlock(fonts, 16, c.latin);
        const auto glyph = eb::FindGlyph(block, c.lookup, false, c.latin);
        ASSERT_TRUE(glyph) << std::hex << c.first;
        EXPECT_EQ(glyph->advance, 2);
        // The second glyph follows in the same row of codes.
        const auto next = eb::FindGlyph(block, uint16_t(c.lookup + 1), false, c.latin);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->advance, 3);
    }
    // A JIS row holds 94 cells: the glyph after 0xA17E is 0xA221.
    const eb::GaijiFont fonts[] = {Font({8, 16, 0xA17E, {{"#"}, {"##"}}})};
    const std::vector<uint8_t> block = eb::BuildGaijiBlock(fonts, 16, false);
    // 0xA17F is past the row's last cell, so no glyph is found there even though it follows the
    // first code.
    EXPECT_FALSE(eb::FindGlyph(block, 0xA17F, false, false));
    ASSERT_TRUE(eb::FindGlyph(block, 0xA221, false, false));
    EXPECT_EQ(eb::FindGlyph(block, 0xA221, false, false)->advance, 3);
}

TEST(GaijiBlock, DamagedBlocksAreWalkedSafely) {
    const eb::GaijiFont fonts[] = {Font({16, 16, 0xA121, {{"#"}, {"#"}}})};
    const std::vector<uint8_t> block = eb::BuildGaijiBlock(fonts, 16, false);
    // Every strict prefix of the block, from empty to one byte short, is tried for all three
    // codes.
    for (size_t cut = 0; cut < block.size(); ++cut) {
        std::vector<uint8_t> damaged(block.begin(), block.begin() + long(cut));
        for (uint16_t code : {0xA121, 0xA122, 0x7F7E}) {
            // A glyph is copied from bytes inside the block only.
            if (auto glyph = eb::FindGlyph(damaged, code, true, false)) {
                const std::vector<uint8_t>& rows = glyph->rows;
                // The returned rows must appear as one run of bytes within the truncated block, so
                // nothing came from past its end.
                EXPECT_NE(std::search(damaged.begin(), damaged.end(), rows.begin(), rows.end()), damaged.end()) << cut;
            }
        }
    }
    std::vector<uint8_t> huge = block;
    huge[4] = 255;  // records larger than the block
    EXPECT_FALSE(eb::FindGlyph(huge, 0xA122, true, false));
}

class GaijiBooks : public ::testing::Test {
protected:
    static ebmake::SubbookSpec Subbook(const std::string& title, const std::string& directory) {
        ebmake::SubbookSpec subbook;
        subbook.title = title;
        subbook.directory = directory;
        return subbook;
    }
    void Scan() { ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok); }
    eb::GaijiCache& cache() { return context.gaiji; }
    // Returns nothing when the subbook has no block in the cache; otherwise looks the code up as a
    // non-latin code.
    std::optional<eb::GaijiGlyph> Find(int subbook, uint16_t code, bool wide) {
        const std::vector<uint8_t>* block = cache().FindGaijiBlock(subbook);
        if (!block) return std::nullopt;
        return eb::FindGlyph(*block, code, wide, false);
    }

    // Narrow glyphs with advances 2 and 3 and a wide glyph with advance 4: the values the
    // selection tests expect.
    const GaijiFontSpec narrow_{8, 16, 0xA121, {{"#"}, {"##"}}};
    const GaijiFontSpec wide_{16, 16, 0xB021, {{"###"}}};
    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    // Declared after the notifier, so the context is built once the notifier exists.
    eb::BookContext context{notifier};
};

TEST_F(GaijiBooks, SelectionLoadsFontsOfBothBookKinds) {
    ebmake::BookSpec epwing;
    epwing.subbooks = {Subbook("字形", "FONTS")};
    // The catalog names each font in the other's field: widths come from the fonts.
    epwing.subbooks[0].narrowGaijiFileName = "GAI16F";
    epwing.subbooks[0].narrowFont = wide_;
    epwing.subbooks[0].wideGaijiFileName = "GAI16H";
    epwing.subbooks[0].wideFont = narrow_;
    ebmake::WriteBook(dir / "1", epwing);
    // The same fonts compressed.
    epwing.subbooks[0].directory = "PACKED";
    ebmake::WriteBook(dir / "2", epwing);
    // Replaces both fonts of the second book with ebzip files carrying the .ebz suffix, so only
    // the compressed fonts remain.
    for (const char* name : {"GAI16F", "GAI16H"}) {
        const fs::path font = dir / "2/PACKED/GAIJI" / name;
        ebmake::WriteEbzipFile(font, fs::path(font) += ".ebz", 1);
        fs::remove(font);
    }
    ebmake::BookSpec ebBook;
    // The third book is of the EB kind, and no font file names are set for it.
    ebBook.kind = ebmake::BookKind::EB;
    ebBook.subbooks = {Subbook("旧字形", "EBFONT")};
    ebBook.subbooks[0].narrowFont = narrow_;
    ebBook.subbooks[0].wideFont = wide_;
    ebmake::WriteBook(dir / "3", ebBook);
    Scan();
    ASSERT_EQ(context.subbooks.Count(), 3);

    eb::Book book(context);
    for (int subbook = 0; subbook < 3; ++subbook) {
        // No block is cached before its subbook is selected; selecting the subbook loads its
        // fonts.
        EXPECT_FALSE(cache().FindGaijiBlock(subbook));
        ASSERT_EQ(book.SelectSubbook(subbook), eb::Status::Ok);
        ASSERT_TRUE(Find(subbook, 0xA122, false)) << subbook;
        // In all three books, the narrow 0xA122 has advance 3 and the wide 0xB021 has advance 4,
        // while 0xB021 is not found as a narrow code.
        EXPECT_EQ(Find(subbook, 0xA122, false)->advance, 3);
        EXPECT_EQ(Find(subbook, 0xB021, true)->advance, 4);
        EXPECT_FALSE(Find(subbook, 0xB021, false));
    }
    EXPECT_TRUE(notifier.notices.empty());
    // The EB book's fonts were read from its text file without moving its position.
    EXPECT_EQ(book.file().Tell(), 0);

    // Scanning again empties the cache of all its slots.
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    EXPECT_EQ(cache().slotCount(), 0);
}

TEST_F(GaijiBooks, DamagedFontIsReportedAndLeavesTheOtherFont) {
    ebmake::BookSpec plan;
    plan.subbooks = {Subbook("欠損", "BROKEN")};
    plan.subbooks[0].narrowGaijiFileName = "HALF";
    plan.subbooks[0].narrowFont = narrow_;
    plan.subbooks[0].wideGaijiFileName = "FULL";
    plan.subbooks[0].wideFont = wide_;
    ebmake::WriteBook(dir.path(), plan);
    // The wide font claims 300 characters but holds one.
    auto bytes = ebtest::ReadBytes(dir / "BROKEN/GAIJI/FULL");
    // The glyph count is stored big-endian in bytes 12 and 13: 1 * 256 + 44 = 300.
    bytes[12] = 1;
    bytes[13] = 44;
    ebtest::WriteBytes(dir / "BROKEN/GAIJI/FULL", bytes);
    Scan();
    eb::Book book(context);
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    // The narrow font still loads, while the damaged wide font yields no glyph at all.
    EXPECT_TRUE(Find(0, 0xA121, false));
    EXPECT_FALSE(Find(0, 0xB021, true));
    ASSERT_EQ(notifier.notices.size(), 1u);
    // 300 wide glyphs of 16 by 16 dots at 32 bytes each make 9600 bytes, read from byte 2048,
    // where only 2048 bytes remain.
    EXPECT_EQ(notifier.notices[0].text, std::string(eb::kReadErrorText) + ": " + (dir / "BROKEN/GAIJI/FULL").string() +
                                            ", byte 2048 (block 2, offset 0): only 2048 of the 9600 bytes wanted can be read");
}

TEST_F(GaijiBooks, CacheFileHoldsEverySlotAndIsWrittenOnlyWhenChanged) {
    ebmake::BookSpec plan;
    for (int i = 0; i < 5; ++i) {
        plan.subbooks.push_back(Subbook("辞書" + std::to_string(i), "S" + std::to_string(i)));
        plan.subbooks.back().wideGaijiFileName = "GAI16F";
        plan.subbooks.back().wideFont = wide_;
    }
    ebmake::WriteBook(dir / "book", plan);
    Scan();
    eb::Book book(context);
    ASSERT_EQ(book.SelectSubbook(1), eb::Status::Ok);
    ASSERT_EQ(book.SelectSubbook(3), eb::Status::Ok);
    ASSERT_EQ(cache().slotCount(), 4);  // grows to the highest subbook loaded

    const fs::path file = dir / "gaijicache.dat";
    ASSERT_EQ(cache().WriteGaijiCacheFile(file), eb::Status::Ok);
    const std::vector<uint8_t> bytes = ebtest::ReadBytes(file);
    // Subbooks 1 and 3 load the same font, so the block of subbook 1 stands for both slots.
    const std::vector<uint8_t> block = *cache().FindGaijiBlock(1);
    // A ten-byte tag, then the slot count 4 as four little-endian bytes, then slot 0's empty
    // length of zero.
    std::vector<uint8_t> expected = {'2', '0', '0', '3', '.', '0', '3', '.', '2', '0', 4, 0, 0, 0, 0, 0, 0, 0};
    // Each slot begins with its block length as four little-endian bytes; the two high bytes are
    // zero here.
    const uint8_t length[] = {uint8_t(block.size()), uint8_t(block.size() >> 8), 0, 0};
    for (int slot : {1, 3}) {
        expected.insert(expected.end(), length, length + 4);
        expected.insert(expected.end(), block.begin(), block.end());
        // Slot 2 lies between the two loaded slots and is written empty.
        if (slot == 1) expected.insert(expected.end(), {0, 0, 0, 0});
    }
    EXPECT_EQ(bytes, expected);

    // Read back into a fresh cache: the same blocks, nothing to write.
    eb::RecordingNotifier otherNotifier;
    eb::BookContext other(otherNotifier);
    ASSERT_EQ(other.gaiji.ReadGaijiCacheFile(file), eb::Status::Ok);
    // Blocks read from the file count as unchanged.
    EXPECT_FALSE(other.gaiji.changed());
    EXPECT_EQ(other.gaiji.slotCount(), 4);
    EXPECT_FALSE(other.gaiji.FindGaijiBlock(0));
    EXPECT_EQ(*other.gaiji.FindGaijiBlock(3), block);
    fs::remove(file);
    // With nothing changed, the write returns Ok without creating the file again.
    EXPECT_EQ(other.gaiji.WriteGaijiCacheFile(file), eb::Status::Ok);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(other.gaiji.ReadGaijiCacheFile(dir / "missing.dat"), eb::Status::CannotOpen);

    // Blocks made at another display size are left to be built again.
    ASSERT_EQ(cache().ReadGaijiCacheFile(dir / "gaijicache.dat"), eb::Status::CannotOpen);
    ebtest::WriteBytes(file, bytes);
    eb::BookContext resized(otherNotifier);
    // A full-width size of 24 and a half-width size of 12, unlike the 16-dot blocks in the file.
    resized.gaiji.SetSizes(24, 12);
    ASSERT_EQ(resized.gaiji.ReadGaijiCacheFile(file), eb::Status::Ok);
    // The slot count is still read, but every block made at the old size is dropped.
    EXPECT_EQ(resized.gaiji.slotCount(), 4);
    EXPECT_FALSE(resized.gaiji.FindGaijiBlock(1));
    EXPECT_FALSE(resized.gaiji.FindGaijiBlock(3));
}

TEST_F(GaijiBooks, CacheFileOfFiveSubbooksWithTwoLoaded) {
    ebmake::BookSpec plan;
    for (int i = 0; i < 5; ++i) plan.subbooks.push_back(Subbook("本" + std::to_string(i), "B" + std::to_string(i)));
    ebmake::WriteBook(dir / "book", plan);
    Scan();
    eb::Book book(context);
    for (int subbook : {4, 0}) ASSERT_EQ(book.SelectSubbook(subbook), eb::Status::Ok);
    const fs::path file = dir / "gaijicache.dat";
    ASSERT_EQ(cache().WriteGaijiCacheFile(file), eb::Status::Ok);
    const std::vector<uint8_t> bytes = ebtest::ReadBytes(file);
    ASSERT_GE(bytes.size(), 14u);
    // Offset 10 holds the low byte of the slot count. It is 5 here, since the highest subbook
    // loaded is 4.
    EXPECT_EQ(bytes[10], 5);
    // Slots start after the ten-byte tag and the four-byte count.
    size_t at = 14;
    std::vector<uint32_t> lengths;
    // Each slot is a four-byte little-endian length followed by that many bytes, and the walk must
    // end exactly at the file's end.
    while (at + 4 <= bytes.size()) {
        const uint32_t length = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
        lengths.push_back(length);
        at += 4 + length;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(lengths, (std::vector<uint32_t>{32, 0, 0, 0, 32}));  // the dot section alone: 16 + 16 bytes
}

TEST_F(GaijiBooks, DamagedCacheFileKeepsTheSlotsBeforeTheDamage) {
    const eb::GaijiFont fonts[] = {Font(wide_)};
    const std::vector<uint8_t> block = eb::BuildGaijiBlock(fonts, 16, false);
    // The header claims 200 slots, far more than follow.
    std::vector<uint8_t> bytes = {'2', '0', '0', '3', '.', '0', '3', '.', '2', '0', 200, 0, 0, 0};
    bytes.insert(bytes.end(), {uint8_t(block.size()), uint8_t(block.size() >> 8), 0, 0});  // slot 0
    bytes.insert(bytes.end(), block.begin(), block.end());
    bytes.insert(bytes.end(), {0, 0, 0, 0});                    // slot 1: empty
    bytes.insert(bytes.end(), {3, 0, 0, 0, 7, 7, 7});           // slot 2: no block at all
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0x7F, 1, 2});  // slot 3: runs past the end
    ebtest::WriteBytes(dir / "gaijicache.dat", bytes);
    // Reading stops at the slot that runs past the end, still succeeds, and keeps slots 0 to 2.
    ASSERT_EQ(cache().ReadGaijiCacheFile(dir / "gaijicache.dat"), eb::Status::Ok);
    EXPECT_EQ(cache().slotCount(), 3);
    ASSERT_TRUE(cache().FindGaijiBlock(0));
    EXPECT_EQ(*cache().FindGaijiBlock(0), block);
    EXPECT_FALSE(cache().FindGaijiBlock(1));
    EXPECT_FALSE(cache().FindGaijiBlock(2));
}

TEST_F(GaijiBooks, SizeChangeRebuildsLoadedBlocksAndGroupsLoadEveryMember) {
    ebmake::BookSpec plan;
    for (const char* title : {"字一", "字二", "字三"}) {
        plan.subbooks.push_back(Subbook(title, std::string("G") + std::to_string(plan.subbooks.size())));
        plan.subbooks.back().wideGaijiFileName = "GAI16F";
        plan.subbooks.back().wideFont = wide_;
    }
    ebmake::WriteBook(dir.path(), plan);
    // Mask 0b10 puts the first and third subbooks in group 1, which is named on the next line.
    context.subbooks.titleGroups() = {{u"字一", 0b10}, {u"字三", 0b10}};
    context.groupNames[1] = u"グループ";
    Scan();
    // The group's entry follows the three subbooks, at index 3.
    ASSERT_EQ(context.subbooks.FirstGroupEntry(), 3);

    eb::Book book(context);
    ASSERT_EQ(book.SelectSubbook(3), eb::Status::Ok);  // the group: members 0 and 2
    EXPECT_TRUE(cache().FindGaijiBlock(0));
    EXPECT_FALSE(cache().FindGaijiBlock(1));
    EXPECT_TRUE(cache().FindGaijiBlock(2));
    // Selecting a group leaves the book file closed.
    EXPECT_FALSE(book.file().IsOpen());

    ASSERT_EQ(cache().WriteGaijiCacheFile(dir / "cache.dat"), eb::Status::Ok);
    // Writing the file resets the changed flag.
    EXPECT_FALSE(cache().changed());
    eb::SetGaijiSize(context, 24);
    EXPECT_EQ(cache().gaijiSize(), 24);
    EXPECT_EQ(cache().halfWidthGaijiSize(), 12);
    // Blocks already loaded are rebuilt at 24 rows; slot 1 was never loaded and stays empty.
    for (int member : {0, 2}) {
        ASSERT_TRUE(Find(member, 0xB021, true));
        EXPECT_EQ(Find(member, 0xB021, true)->height, 24);
    }
    EXPECT_FALSE(cache().FindGaijiBlock(1));
    // The selection survives the size change.
    EXPECT_EQ(book.selectedSubbook(), 3);
    EXPECT_TRUE(cache().changed());  // the next save writes the file again
}

// A glyph found before the blocks are rebuilt stays whole afterwards: the
// renderer may hold one while the display size or the book scan changes.
TEST_F(GaijiBooks, GlyphOutlivesTheRebuildOfItsBlock) {
    ebmake::BookSpec plan;
    plan.subbooks = {Subbook("字形", "FONTS")};
    plan.subbooks[0].wideGaijiFileName = "GAI16F";
    plan.subbooks[0].wideFont = wide_;
    ebmake::WriteBook(dir.path(), plan);
    Scan();
    eb::Book book(context);
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    // A glyph taken from the 16-dot block and held across the rebuild below.
    const std::optional<eb::GaijiGlyph> held = Find(0, 0xB021, true);
    ASSERT_TRUE(held);
    const std::vector<std::string> art = Art(*held, 16);
    // The wide font's single row of three dots, at the left of the top row.
    ASSERT_EQ(art[0], "###.............");

    eb::SetGaijiSize(context, 24);
    ASSERT_EQ(Find(0, 0xB021, true)->height, 24);  // the block was built anew
    EXPECT_EQ(Art(*held, 16), art);
    cache().ClearGaijiCache();
    EXPECT_EQ(Art(*held, 16), art);
}

// Books may hold fonts of 24, 30 and 48 dots beside the 16-dot ones, each
// 1024 bytes of them holding as many whole glyphs as fit (FreePWING writes
// them so): the fifteenth 24-by-24 glyph begins the second 1024 bytes.
TEST_F(GaijiBooks, LargerFontsAreReadByHeightAcrossTheirPaddedPages) {
    // Glyph n gets n % width + 1 dots in row n % height, plus one dot at the left of the last row.
    // For example, index 22 of the 16-wide font has seven dots in row 22.
    const auto glyphs = [](int count, int width, int height) {
        std::vector<std::vector<std::string>> art;
        for (int n = 0; n < count; ++n) {
            std::vector<std::string> rows(static_cast<size_t>(height), std::string());
            rows[size_t(n % height)] = std::string(size_t(n % width + 1), '#');
            rows[size_t(height - 1)] = "#";
            art.push_back(rows);
        }
        return art;
    };
    ebmake::BookSpec plan;
    plan.subbooks = {Subbook("大きな字形", "LARGE")};
    plan.subbooks[0].wideGaijiFileName = "GAI16F";
    plan.subbooks[0].wideFont = wide_;
    // At 72 bytes a glyph, 14 of the 24-by-24 glyphs fill 1008 bytes of a page. At 48 bytes, 21 of
    // the 16-by-24 glyphs fill 1008. At 288 bytes, three 48-by-48 glyphs fill 864.
    plan.subbooks[0].largerFonts = {{"GAI24F", {24, 24, 0xB021, glyphs(16, 24, 24)}},
                                    {"GAI24H", {16, 24, 0xA121, glyphs(23, 16, 24)}},
                                    {"GAI48F", {48, 48, 0xB021, glyphs(4, 48, 48)}}};
    ebmake::WriteBook(dir.path(), plan);
    Scan();
    const eb::SubbookRecord& record = *context.subbooks.Get(0);
    // The three slots stand for the 24, 30 and 48 dot heights, and only the named files fill
    // theirs.
    EXPECT_EQ(record.largerGaijiFileNames.wide, (std::array<std::u16string, 3>{u"GAI24F", u"", u"GAI48F"}));
    EXPECT_EQ(record.largerGaijiFileNames.narrow, (std::array<std::u16string, 3>{u"GAI24H", u"", u""}));

    eb::Book book(context);
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    const struct {
        int height;
        uint16_t code;
        bool wide;
        int index;  // in its font
        int width;  // of its font
    } cases[] = {
        {24, 0xB021, true, 0, 24}, {24, 0xB02E, true, 13, 24}, {24, 0xB02F, true, 14, 24},
        {24, 0xB030, true, 15, 24}, {24, 0xA121, false, 0, 16}, {24, 0xA137, false, 22, 16},
        {48, 0xB024, true, 3, 48}, {16, 0xB021, true, 0, 16},
    };
    // Indices 13 and 14 of the 24-dot wide font sit on either side of its first page break. Index
    // 22 of the narrow font and index 3 of the 48-dot font both lie on their second pages.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " " + std::to_string(c.index));
        const std::optional<eb::GaijiGlyph> glyph =
            eb::FindFontGlyph(eb::SourceGaijiFonts(book, c.height), c.code, c.wide, false);
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph->height, c.height);
        std::vector<std::string> expected(size_t(c.height), std::string(size_t(c.width), '.'));
        if (c.height == 16) {
            // The 16-dot case reads the plain wide font with its three dots.
            expected[0] = "###.............";
        } else {
            // Row index % height gets index % width + 1 dots from the left; every glyph also has
            // one dot at the start of its last row.
            expected[size_t(c.index % c.height)].replace(0, size_t(c.index % c.width + 1), size_t(c.index % c.width + 1), '#');
            expected[size_t(c.height - 1)][0] = '#';
        }
        EXPECT_EQ(Art(*glyph, c.width), expected);
    }
    // 0xB031 would be index 16, and the 24-dot wide font holds only indices 0 to 15.
    EXPECT_FALSE(eb::FindFontGlyph(eb::SourceGaijiFonts(book, 24), 0xB031, true, false));  // past the last glyph
    EXPECT_TRUE(eb::SourceGaijiFonts(book, 30).empty());  // not named
    EXPECT_TRUE(notifier.notices.empty());
}

}  // namespace
