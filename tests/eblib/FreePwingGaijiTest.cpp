// External characters of a book written by FreePWING from the XBM bitmaps in
// tests/freepwing-gaiji: the glyphs found in the subbook's block are the
// source bitmaps trimmed to their ink, whichever catalog field names a font.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "DisplayList.h"
#include "Gaiji.h"
#include "TestSupport.h"

namespace {
namespace fs = std::filesystem;

const fs::path kSourceDir = EB_FREEPWING_GAIJI_SOURCE_DIR;
constexpr int kRows = 16;
constexpr size_t kCatalogHeader = 16;
constexpr size_t kWideNamesOffset = 100;  // in the catalog entry, 32 bytes each
constexpr size_t kNarrowNamesOffset = 132;

// One character of halfchars.txt or fullchars.txt with its bitmap: 16 rows,
// leftmost dot in the top bit (a half-width character uses the high byte).
struct SourceChar {
    std::string name;
    uint16_t code = 0;
    bool wide = false;
    std::vector<uint16_t> rows;
};

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An XBM file: its width from "#define NAME_width W", then the bytes after
// '{', (W + 7) / 8 a row, the leftmost dot in the lowest bit of each byte.
std::vector<uint16_t> ReadXbm(const fs::path& file, int expectedWidth) {
    const std::string text = ReadText(file);
    std::smatch width;
    EXPECT_TRUE(std::regex_search(text, width, std::regex(R"(#define\s+\S*width\s+(\d+))"))) << file;
    EXPECT_EQ(std::stoi(width[1]), expectedWidth) << file;
    const std::string bits = text.substr(std::min(text.find('{'), text.size()));
    const std::regex hex("0x([0-9A-Fa-f]{1,2})");
    std::vector<uint8_t> bytes;
    for (std::sregex_iterator it(bits.begin(), bits.end(), hex), end; it != end; ++it) {
        bytes.push_back(static_cast<uint8_t>(std::stoi((*it)[1], nullptr, 16)));
    }
    const size_t bytesPerRow = size_t(expectedWidth) / 8;
    EXPECT_EQ(bytes.size(), bytesPerRow * kRows) << file;
    bytes.resize(bytesPerRow * kRows);
    std::vector<uint16_t> rows;
    for (size_t r = 0; r < kRows; ++r) {
        uint16_t row = 0;
        for (size_t b = 0; b < bytesPerRow; ++b) {
            for (int bit = 0; bit < 8; ++bit) {
                if (bytes[r * bytesPerRow + b] & (1u << bit)) row |= uint16_t(0x8000u >> (b * 8 + size_t(bit)));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// FreePWING numbers the characters of each list from 0xA121 in list order,
// ninety-four to a row of codes.
uint16_t FreePwingCode(size_t index) {
    return static_cast<uint16_t>((0xA1 + index / 94) << 8 | (0x21 + index % 94));
}

std::vector<SourceChar> ReadCharList(const std::string& list, bool wide) {
    std::ifstream in(kSourceDir / list);
    std::vector<SourceChar> chars;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        SourceChar c;
        std::string bitmap;
        fields >> c.name >> bitmap;
        c.code = FreePwingCode(chars.size());
        c.wide = wide;
        c.rows = ReadXbm(kSourceDir / bitmap, wide ? 16 : 8);
        chars.push_back(c);
    }
    return chars;
}

std::vector<SourceChar> SourceChars() {
    std::vector<SourceChar> chars = ReadCharList("halfchars.txt", false);
    const std::vector<SourceChar> full = ReadCharList("fullchars.txt", true);
    chars.insert(chars.end(), full.begin(), full.end());
    return chars;
}

// Text art of 16 columns, "#" for ink.
std::vector<std::string> Art(const std::vector<uint16_t>& rows) {
    std::vector<std::string> art;
    for (uint16_t row : rows) {
        std::string line;
        for (int c = 0; c < 16; ++c) line += (row & (0x8000u >> c)) ? '#' : '.';
        art.push_back(line);
    }
    return art;
}

// What the block should hold for a source bitmap: every row shifted so that
// the leftmost ink column comes first; the advance is the ink width plus one
// blank column, or the ink width alone when the ink reaches the 16th column.
struct Trimmed {
    int advance = 1;
    std::vector<uint16_t> rows;
};

Trimmed TrimToInk(const std::vector<uint16_t>& rows) {
    uint16_t ink = 0;
    for (uint16_t row : rows) ink |= row;
    if (ink == 0) return {1, rows};
    const int left = std::countl_zero(ink);
    const int right = std::countr_zero(ink);
    const int inkWidth = 16 - left - right;
    Trimmed trimmed{right == 0 ? inkWidth : inkWidth + 1, {}};
    for (uint16_t row : rows) trimmed.rows.push_back(static_cast<uint16_t>(row << left));
    return trimmed;
}

// The glyph's rows as stored (inverted: a set bit is background) turned back to ink.
std::vector<uint16_t> InkRows(const eb::GaijiGlyph& glyph) {
    std::vector<uint16_t> rows;
    for (int r = 0; r < glyph.height; ++r) {
        const uint8_t* row = glyph.rows.data() + r * glyph.bytesPerRow;
        rows.push_back(static_cast<uint16_t>(~(row[0] << 8 | row[1])));
    }
    return rows;
}

void ExpectGlyphsMatchTheirSource(const std::vector<uint8_t>& block) {
    // Advances worked out by hand from the drawings, beside the rule above.
    const std::map<std::string, int> advances = {
        {"flag", 5}, {"stairs", 9}, {"corner", 3}, {"hook", 12}, {"field", 15}, {"frame", 16},
    };
    const std::vector<SourceChar> chars = SourceChars();
    ASSERT_EQ(chars.size(), advances.size());
    for (const SourceChar& c : chars) {
        SCOPED_TRACE(c.name);
        const auto glyph = eb::FindGlyph(block, c.code, c.wide, false);
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph->height, kRows);
        ASSERT_EQ(glyph->bytesPerRow, 2);
        const Trimmed expected = TrimToInk(c.rows);
        EXPECT_EQ(glyph->advance, expected.advance);
        EXPECT_EQ(glyph->advance, advances.at(c.name));
        EXPECT_EQ(Art(InkRows(*glyph)), Art(expected.rows));
    }
    // Each font holds three characters.
    EXPECT_FALSE(eb::FindGlyph(block, FreePwingCode(3), false, false));
    EXPECT_FALSE(eb::FindGlyph(block, FreePwingCode(3), true, false));
}

std::string NameAt(const std::vector<uint8_t>& catalog, size_t offset) {
    const auto begin = catalog.begin() + long(kCatalogHeader + offset);
    return std::string(begin, std::find(begin, begin + 8, uint8_t{0}));
}

class FreePwingGaiji : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ebtest::BuildFreePwingBook(kSourceDir, book), ""); }

    // Scans the books and selects the one subbook, which loads its fonts.
    const std::vector<uint8_t>* SelectTheSubbook() {
        EXPECT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        EXPECT_EQ(context.subbooks.Count(), 1);
        EXPECT_EQ(reader.SelectSubbook(0), eb::Status::Ok);
        EXPECT_TRUE(notifier.notices.empty());
        return context.gaiji.FindGaijiBlock(0);
    }

    ebtest::TempDir dir;
    const fs::path book = dir / "book";
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book reader{context};
};

TEST_F(FreePwingGaiji, GlyphsAreTheSourceBitmapsTrimmedToTheirInk) {
    const std::vector<uint8_t>* block = SelectTheSubbook();
    ASSERT_TRUE(block);
    ExpectGlyphsMatchTheirSource(*block);
}

TEST_F(FreePwingGaiji, FontWidthsComeFromTheFontHeadersNotTheCatalogFields) {
    // FreePWING writes the full-width names first, the half-width ones after.
    std::vector<uint8_t> catalog = ebtest::ReadBytes(book / "catalogs");
    ASSERT_GE(catalog.size(), kCatalogHeader + 164);
    EXPECT_EQ(NameAt(catalog, kWideNamesOffset), "GAI16F");
    EXPECT_EQ(NameAt(catalog, kNarrowNamesOffset), "GAI16H");
    struct Font { const char* file; uint8_t width; };
    for (const Font& font : {Font{"gtest/gaiji/gai16h", 8}, Font{"gtest/gaiji/gai16f", 16}}) {
        const std::vector<uint8_t> bytes = ebtest::ReadBytes(book / font.file);
        ASSERT_GE(bytes.size(), 16u);
        EXPECT_EQ(bytes[8], font.width) << font.file;
        EXPECT_EQ(bytes[9], kRows) << font.file;
        EXPECT_EQ(bytes[10] << 8 | bytes[11], 0xA121) << font.file;
        EXPECT_EQ(bytes[12] << 8 | bytes[13], 3) << font.file;
    }

    // The same book with the two name fields exchanged shows the same glyphs.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "names exchanged" : "names as written");
        if (swapped) {
            std::swap_ranges(catalog.begin() + long(kCatalogHeader + kWideNamesOffset),
                             catalog.begin() + long(kCatalogHeader + kNarrowNamesOffset),
                             catalog.begin() + long(kCatalogHeader + kNarrowNamesOffset));
            ebtest::WriteBytes(book / "catalogs", catalog);
        }
        const std::vector<uint8_t>* block = SelectTheSubbook();
        const eb::SubbookRecord* record = context.subbooks.Get(0);
        ASSERT_TRUE(record);
        EXPECT_EQ(eb::Utf16ToUtf8(record->wideGaijiFileName), swapped ? "GAI16H" : "GAI16F");
        EXPECT_EQ(eb::Utf16ToUtf8(record->narrowGaijiFileName), swapped ? "GAI16F" : "GAI16H");
        ASSERT_TRUE(block);
        ExpectGlyphsMatchTheirSource(*block);
    }
}

TEST_F(FreePwingGaiji, EntriesCarryTheCodesOfTheirCharacters) {
    const std::vector<uint8_t>* block = SelectTheSubbook();
    ASSERT_TRUE(block);
    std::map<std::pair<char, std::string>, uint16_t> codes;
    for (const SourceChar& c : SourceChars()) codes[{c.wide ? 'f' : 'h', c.name}] = c.code;

    // Per entry of gaiji.txt, the characters its body names: (code, width class 1 narrow / 2 wide).
    std::vector<std::vector<std::pair<uint16_t, int>>> expected;
    std::ifstream source(kSourceDir / "gaiji.txt");
    const std::regex mark(R"(\{([hf]):([A-Za-z0-9_-]+)\})");
    for (std::string line; std::getline(source, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::pair<uint16_t, int>> entry;
        for (std::sregex_iterator it(line.begin(), line.end(), mark), end; it != end; ++it) {
            const char width = (*it)[1].str()[0];
            entry.emplace_back(codes.at({width, (*it)[2]}), width == 'f' ? 2 : 1);
        }
        expected.push_back(entry);
    }
    ASSERT_EQ(expected.size(), 2u);

    const eb::SubbookIndexEntry* text = reader.FindIndex(eb::kIndexText);
    ASSERT_TRUE(text);
    reader.SetOutputOptions(eb::kOutputGaiji);
    int32_t position = static_cast<int32_t>(eb::BlockPosition(text->startBlock));
    std::vector<std::vector<std::pair<uint16_t, int>>> decoded;
    while (position >= 0 && decoded.size() < 10) {
        reader.file().Seek(position);
        eb::DisplayList list;
        ASSERT_EQ(reader.DecodeText(eb::kDecodeDisplay, list), eb::Status::Ok);
        std::vector<std::pair<uint16_t, int>> entry;
        for (const eb::DisplayItem& item : eb::DisplayItems(list)) {
            if (item.IsText() || item.Type() != eb::RecordType::GaijiChar) continue;
            const uint16_t code = item.Get(eb::record::GaijiChar::kCode);
            const uint8_t widthClass = item.Get(eb::record::GaijiChar::kWidthClass);
            entry.emplace_back(code, widthClass);
            // Every character the text uses has its glyph in the block.
            EXPECT_TRUE(eb::FindGlyph(*block, code, widthClass == 2, false)) << std::hex << code;
        }
        decoded.push_back(entry);
        position = reader.NextEntryPosition();
    }
    EXPECT_EQ(decoded, expected);
}

}  // namespace
