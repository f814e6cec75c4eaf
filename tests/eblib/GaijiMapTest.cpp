// Gaiji map files: the parser over a table of lines and where a subbook's
// map is looked up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BookBuilder.h"
#include "BookContext.h"
#include "Catalog.h"
#include "Codes.h"
#include "GaijiMap.h"
#include "TestSupport.h"

namespace {
namespace fs = std::filesystem;

// Copies the characters of a string view into the byte vector that ParseGaijiMap and
// ebmake::WriteFile take.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// One query of a parsed map: the code, whether it is the wide (z) or narrow (h) form, and what
// Text() must answer, where nullopt means no answer for that code in that width.
struct Lookup {
    uint16_t code;
    bool wide;
    std::optional<std::u16string> text;  // what Text() answers
};

// A map file's whole text, the queries to run against it, and the exact warnings the parse must
// give, in order.
struct ParseCase {
    const char* name;
    std::string file;
    std::vector<Lookup> lookups;
    std::vector<std::string> warnings;
};

TEST(GaijiMapParser, LinesOfEveryForm) {
    const ParseCase cases[] = {
        {"both widths", "hA121\tu00E9\nzB021\tu014D\n",
         {{0xA121, false, u"é"}, {0xB021, true, u"ō"}, {0xA121, true, std::nullopt}, {0xB021, false, std::nullopt}}, {}},
        {"several code points and upper case", "Za122\tu0061,U0301\nh0001\tu1F600\n",
         {{0xA122, true, u"a\u0301"}, {0x0001, false, u"\U0001F600"}}, {}},
        {"no mapping, with and without fallback", "hA121\t-\nhA122\t-\t(ae)\nhA123\tu00E6\tae\n",
         {{0xA121, false, std::nullopt}, {0xA122, false, u"(ae)"}, {0xA123, false, u"æ"}}, {}},
        {"comments, blank lines, CR LF, runs of tabs", "# a map\n\n  \r\nhA121\t\tu00E9  # e acute\r\nhA122\tu0043\tC#\n",
         {{0xA121, false, u"é"}, {0xA122, false, u"C"}}, {}},
        {"UTF-8 byte order mark and fallback in UTF-8", "\xEF\xBB\xBFzA121\t-\t\xE3\x80\x93\n",
         {{0xA121, true, u"〓"}}, {}},
        {"Shift_JIS fallback", "zA121\t-\t\x81\x9B\n", {{0xA121, true, u"○"}}, {}},
        {"malformed lines are skipped and told",
         "xA121\tu0041\nhA12\tu0041\nhA121\nhA121\tv0041\nhA121\tu\nhA121\tu110000\nhA121\tuD800\nhA121\tu0000\n"
         "hA121\tu0041,\nhA121\tu41\ta\tb\nhA121\tu0042\nhA121\tu0043\n",
         {{0xA121, false, u"B"}},
         {"m.map:1: the code is not h or z and four hexadecimal digits",
          "m.map:2: the code is not h or z and four hexadecimal digits",
          "m.map:3: no tab and mapping follow the code",
          "m.map:4: the mapping is not u and hexadecimal code points joined by commas, nor -",
          "m.map:5: the mapping is not u and hexadecimal code points joined by commas, nor -",
          "m.map:6: the mapping is not u and hexadecimal code points joined by commas, nor -",
          "m.map:7: the mapping is not u and hexadecimal code points joined by commas, nor -",
          "m.map:8: the mapping is not u and hexadecimal code points joined by commas, nor -",
          "m.map:9: the mapping is not u and hexadecimal code points joined by commas, nor -",
          "m.map:10: more than three tab-separated fields",
          "m.map:12: the code is mapped on an earlier line"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        const eb::GaijiMap map = eb::ParseGaijiMap(Bytes(c.file), "m.map", warnings);
        for (const Lookup& lookup : c.lookups) {
            const std::optional<std::u16string_view> text = map.Text(lookup.code, lookup.wide);
            // Text() answers with a view, so it is copied into an owned string before being
            // compared with the expected optional; a failure prints the code in hex with its width
            // letter.
            EXPECT_EQ(text ? std::optional<std::u16string>(*text) : std::nullopt, lookup.text)
                << std::hex << lookup.code << (lookup.wide ? " z" : " h");
        }
        // The warning lists are compared whole, so an extra, missing or reordered warning fails
        // the case.
        EXPECT_EQ(warnings, c.warnings);
    }
}

// Find gives the stored entry with the characters and the fallback as separate fields; the table
// test shows Text() answering with the characters when both are present ("æ" for hA123, not "ae").
TEST(GaijiMapParser, CharactersAndFallbackAreKeptApart) {
    std::vector<std::string> warnings;
    const eb::GaijiMap map = eb::ParseGaijiMap(Bytes("zA121\tu00E6\tae\n"), "m.map", warnings);
    const eb::GaijiMapping* mapping = map.Find(0xA121, true);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->text, u"æ");
    EXPECT_EQ(mapping->fallback, u"ae");
}

// MatchAt looks only at the start of the text and takes the longest mapped character text there.
// Among equal texts the entry on the earlier line wins. Fallbacks are never matched, and empty
// text gives no match.
TEST(GaijiMapParser, MatchFindsTheLongestMappedTextFirstListed) {
    std::vector<std::string> warnings;
    const eb::GaijiMap map = eb::ParseGaijiMap(
        Bytes("hA121\tu0061\nzB021\tu0061,u0301\nzB022\tu0061,u0301\nhA122\t-\tx\n"), "m.map", warnings);
    struct Case {
        std::u16string text;
        std::optional<uint16_t> code;
        bool wide;
        size_t length;
    };
    const Case cases[] = {
        {u"a\u0301b", 0xB021, true, 2},  // the two-character text wins over "a"; B022 comes later
        {u"ab", 0xA121, false, 1},
        {u"xa", std::nullopt, false, 0},  // a fallback is no character of the book
        {u"", std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<eb::GaijiMatch> match = map.MatchAt(c.text);
        ASSERT_EQ(match.has_value(), c.code.has_value()) << eb::Utf16ToUtf8(c.text);
        // A missing match has already been checked against the case, so there is nothing more to
        // compare.
        if (!match) continue;
        EXPECT_EQ(match->code, *c.code);
        EXPECT_EQ(match->wide, c.wide);
        EXPECT_EQ(match->length, c.length);
    }
}

// A book of two subbooks, and maps placed in the settings directory and
// beside the catalog in spellings of either case.
class GaijiMapLookup : public ::testing::Test {
protected:
    // The tests read subbook 0 as ONE and subbook 1 as TWO, the order they are pushed here.
    void SetUp() override {
        ebmake::BookSpec book;
        for (const char* directory : {"ONE", "TWO"}) {
            ebmake::SubbookSpec subbook;
            subbook.title = directory;
            subbook.directory = directory;
            book.subbooks.push_back(subbook);
        }
        ebmake::WriteBook(dir_ / "books" / "book", book);
    }

    void Map(const fs::path& file, std::string_view text) { ebmake::WriteFile(file, Bytes(text)); }

    // The text of code hA121 in each subbook after a scan.
    std::vector<std::u16string> Scan(bool withSettings = true) {
        // The settings directory is set only when asked. Each call scans again, so the maps are
        // looked up afresh every time.
        if (withSettings) context_.gaijiMaps.SetSettingsDirectory(dir_ / "settings");
        EXPECT_EQ(eb::ScanBooks(context_, dir_ / "books"), eb::Status::Ok);
        std::vector<std::u16string> texts;
        for (int subbook = 0; subbook < 2; ++subbook) {
            // For() gives null when no map was found for the subbook; "none" stands for that, and
            // also for a map without hA121.
            const eb::GaijiMap* map = context_.gaijiMaps.For(subbook);
            const auto text = map ? map->Text(0xA121, false) : std::nullopt;
            texts.emplace_back(text ? *text : u"none");
        }
        return texts;
    }

    ebtest::TempDir dir_;
    eb::RecordingNotifier notifier_;
    eb::BookContext context_{notifier_};
};

// Maps beside the catalog are found whatever their case (one.map, TWO.MAP). A map in
// settings/GAIJI then replaces the book's map for ONE only, while TWO keeps its own.
TEST_F(GaijiMapLookup, SettingsDirectoryComesBeforeTheBookAndNamesIgnoreCase) {
    Map(dir_ / "books" / "book" / "one.map", "hA121\tu0062\n");
    Map(dir_ / "books" / "book" / "TWO.MAP", "hA121\tu0063\n");
    EXPECT_EQ(Scan(), (std::vector<std::u16string>{u"b", u"c"}));
    Map(dir_ / "settings" / "GAIJI" / "One.Map", "hA121\tu0061\n");
    EXPECT_EQ(Scan(), (std::vector<std::u16string>{u"a", u"c"}));
    // Scanning without setting the directory again still uses it, as the first two scans set it.
    EXPECT_EQ(Scan(false), (std::vector<std::u16string>{u"a", u"c"}));  // the directory stays set
    EXPECT_TRUE(notifier_.notices.empty());
}

TEST_F(GaijiMapLookup, ADamagedMapKeepsItsGoodLinesAndTellsTheRest) {
    const fs::path map = dir_ / "books" / "book" / "ONE.map";
    std::string text = "hA121\tu0061\n";
    for (int line = 2; line <= 13; ++line) text += "garbage\n";
    Map(map, text + "\xFF\xFE\x00\x01\n");
    EXPECT_EQ(Scan(), (std::vector<std::u16string>{u"a", u"none"}));
    ASSERT_EQ(notifier_.notices.size(), 1u);
    EXPECT_EQ(notifier_.notices[0].caption, "Warning");
    EXPECT_EQ(notifier_.notices[0].icon, eb::NoticeIcon::Warning);
    const std::string& told = notifier_.notices[0].text;
    EXPECT_EQ(told.substr(0, told.find('\n')),
              map.string() + ":2: the code is not h or z and four hexadecimal digits");
    EXPECT_TRUE(told.ends_with(map.string() + ":11: the code is not h or z and four hexadecimal digits\n"
                                              "(3 more lines skipped)"))
        << told;

    // A map that cannot be read at all: the book still opens.
    fs::remove(map);
    // A directory with the map's name cannot be read as a file. Both subbooks are left without a
    // map, yet the scan still succeeds and keeps both subbooks.
    fs::create_directory(map);
    notifier_.notices.clear();
    EXPECT_EQ(Scan(), (std::vector<std::u16string>{u"none", u"none"}));
    EXPECT_EQ(context_.subbooks.Count(), 2);
}

}  // namespace
