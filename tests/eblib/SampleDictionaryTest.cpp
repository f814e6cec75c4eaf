// The sample dictionary that samples/dictionary holds: built by ebmake from
// its text files, found by the catalog scan, searched by every way a user
// looks a word up, and decoded entry by entry. Malformed sources are blamed
// on their file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "DisplayList.h"
#include "Gaiji.h"
#include "SampleDictionary.h"
#include "Search.h"
#include "TestSupport.h"

namespace {
namespace fs = std::filesystem;

// EB_SAMPLES_DIR comes from the build. Tests that change the source copy it first, as the EB
// variant does below.
const fs::path kSource = fs::path(EB_SAMPLES_DIR) / "dictionary";

// Joins the text items into one string, writes each line break as '\n' and drops every other
// record. For example, a heading followed by a break becomes "heading\n".
std::string TextOf(const eb::DisplayList& list) {
    std::u16string text;
    for (const eb::DisplayItem& item : eb::DisplayItems(list)) {
        if (item.IsText()) text += item.Text();
        else if (item.Type() == eb::RecordType::LineBreak) text += u'\n';
    }
    return eb::Utf16ToUtf8(text);
}

// Binary mode writes the bytes unchanged, with no newline translation, so the line numbers in the
// expected error messages count '\n' characters exactly.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The dictionary written to a temporary directory and scanned, its subbook
// selected; every entry's name by its text position.
class SampleDictionary : public ::testing::Test {
protected:
    // The steps must run in this order. Reading the source throws on malformed input, the book is
    // written, the scan finds it, and then subbook 0 is selected. After that the entry names are
    // recorded, and the menu's start block is named "(menu)" if the book has a menu index, so that
    // menu hits and references to the menu resolve.
    void SetUp() override {
        ASSERT_NO_THROW(dictionary = ebmake::ReadDictionary(kSource));
        ebmake::WriteBook(dir.path(), dictionary.book);
        ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
        for (const ebmake::LaidOutEntry& entry : dictionary.text.entries) names[entry.position] = entry.name;
        if (const eb::SubbookIndexEntry* menu = book.FindIndex(eb::kIndexMenu))
            names[eb::BlockPosition(menu->startBlock)] = "(menu)";
    }

    // Any status other than Ok gives an empty list, so NothingFound and errors alike compare equal
    // to {}; the NotInTheBook case relies on this.
    std::vector<std::string> Search(const std::string& word, int method) {
        std::vector<std::string> found;
        if (searcher.Search(0, eb::Utf8ToUtf16(word), method) != eb::Status::Ok) return found;
        for (const eb::Hit& hit : context.hits.hits()) {
            const auto name = names.find(hit.textPosition);
            found.push_back(name == names.end() ? "?" : name->second);
        }
        return found;
    }

    // The output options stay set on the book after the call. Every decode sets them first, so
    // options from an earlier decode never carry over.
    eb::DisplayList Decode(uint32_t position, uint32_t options) {
        book.SetOutputOptions(options);
        eb::DisplayList list;
        EXPECT_EQ(book.DecodeEntryAt(0, static_cast<int32_t>(position), list), eb::Status::Ok) << position;
        return list;
    }

    ebtest::TempDir dir;
    ebmake::Dictionary dictionary;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book book{context};
    // The searcher takes the book, so it is declared after it.
    eb::Searcher searcher{book};
    std::map<uint32_t, std::string> names;
};

// The source describes one EPWING subbook that is not Latin, and its title and directory come
// through the catalog unchanged.
TEST_F(SampleDictionary, TheCatalogShowsTheBook) {
    ASSERT_EQ(context.subbooks.Count(), 1);
    const eb::SubbookRecord& record = *context.subbooks.Get(0);
    EXPECT_EQ(eb::Utf16ToUtf8(record.title), "サンプル和英辞典");
    EXPECT_EQ(eb::Utf16ToUtf8(record.directoryName), "WAEI");
    EXPECT_TRUE(record.isEPWING());
    EXPECT_FALSE(record.isLatin());
    EXPECT_GE(dictionary.text.entries.size(), 200u);
}

struct Lookup {
    const char* label;
    int method;
    const char* word;
    std::vector<std::string> expected;  // entry names in hit-list order
};

// gtest prints a parameter with this function in failure output, so a failure shows the lookup's
// label.
void PrintTo(const Lookup& lookup, std::ostream* out) { *out << lookup.label; }

class SampleDictionaryLookup : public SampleDictionary, public ::testing::WithParamInterface<Lookup> {};

TEST_P(SampleDictionaryLookup, FindsTheEntries) {
    EXPECT_EQ(Search(GetParam().word, GetParam().method), GetParam().expected);
    EXPECT_TRUE(notifier.notices.empty());
}

// The generator names each case by its label, so labels must be unique and contain only letters,
// digits or underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Searches, SampleDictionaryLookup,
    ::testing::Values(Lookup{"KanjiHeadword", eb::kMethodExact, "食べる", {"taberu"}},
                      Lookup{"ItsKana", eb::kMethodExact, "たべる", {"taberu"}},
                      Lookup{"SecondFormInTheBrackets", eb::kMethodExact, "速い", {"hayai"}},
                      Lookup{"ExtraHeadword", eb::kMethodExact, "おとうさん", {"chichi"}},
                      Lookup{"KatakanaWordInHiragana", eb::kMethodExact, "こーひー", {"koohii"}},
                      Lookup{"KatakanaWordInKatakana", eb::kMethodExact, "コーヒー", {"koohii"}},
                      Lookup{"LatinHeadword", eb::kMethodExact, "CD", {"cd"}},
                      Lookup{"LatinHeadwordInSmallLetters", eb::kMethodExact, "ok", {"ok"}},
                      Lookup{"MixedHeadword", eb::kMethodExact, "Tシャツ", {"tiishatsu"}},
                      Lookup{"Prefix", eb::kMethodPrefix, "にほん", {"nihon", "nihongo"}},
                      Lookup{"Suffix", eb::kMethodSuffix, "本語", {"nihongo"}},
                      Lookup{"EnglishBodyKeyword", eb::kMethodBodyKeyword, "eat", {"taberu"}},
                      Lookup{"EnglishKeywordOfTwoEntries", eb::kMethodBodyKeyword, "computer", {"konpyuutaa", "pc"}},
                      Lookup{"TwoEnglishKeywords", eb::kMethodBodyKeyword, "hot water", {"oyu"}},
                      Lookup{"HeadingKeyword", eb::kMethodHeadingKeyword, "パソコン", {"pc"}},
                      Lookup{"FullText", eb::kMethodFullText, "breakfast", {"taberu"}},
                      Lookup{"Menu", eb::kMethodMenu, "", {"(menu)"}},
                      Lookup{"Automatic", eb::kMethodAutomatic, "走る", {"hashiru"}},
                      Lookup{"NotInTheBook", eb::kMethodExact, "辞書", {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Each entry is decoded with every output option and checked against its heading, decoded
// separately from the heading position. The entry text must begin with that heading followed by a
// line break.
TEST_F(SampleDictionary, EveryEntryDecodesWithItsHeading) {
    for (const ebmake::LaidOutEntry& entry : dictionary.text.entries) {
        const std::string text = TextOf(Decode(entry.position, eb::kOutputAll));
        eb::DisplayList heading;
        ASSERT_EQ(book.DecodeHeading(0, static_cast<int32_t>(entry.headingPosition), true, heading), eb::Status::Ok)
            << entry.name;
        EXPECT_FALSE(TextOf(heading).empty()) << entry.name;
        EXPECT_TRUE(text.starts_with(TextOf(heading) + "\n")) << entry.name << ": " << text;
    }
    EXPECT_TRUE(notifier.notices.empty());
}

// Every reference of every entry and of the menu leads to the start of an
// entry, and following one shows that entry.
TEST_F(SampleDictionary, EveryReferenceReachesAnEntry) {
    // The pages checked are the start of every entry plus the start of the menu.
    std::vector<uint32_t> pages;
    for (const ebmake::LaidOutEntry& entry : dictionary.text.entries) pages.push_back(entry.position);
    pages.push_back(eb::BlockPosition(book.FindIndex(eb::kIndexMenu)->startBlock));
    std::set<std::string> targets;
    for (uint32_t page : pages) {
        const eb::DisplayList list = Decode(page, eb::kOutputReferences);
        for (const eb::DisplayItem& item : eb::DisplayItems(list)) {
            // Only ReferenceStart records count. A target must be a key of names, that is, the
            // exact start of an entry or of the menu, not a position inside one.
            if (item.IsText() || item.Type() != eb::RecordType::ReferenceStart) continue;
            const uint32_t position = item.Get(eb::record::ReferenceStart::kTarget);
            const auto target = names.find(position);
            ASSERT_NE(target, names.end()) << "a reference from " << page << " to " << position;
            targets.insert(target->second);
        }
    }
    // The references together must reach at least 50 different entries.
    EXPECT_GE(targets.size(), 50u);
    // With the options set to 0, the entry text begins with its reading, then the kanji form in 【】
    // brackets, then a line break.
    const std::string nomu = TextOf(Decode(dictionary.text.Position("nomu"), 0));
    EXPECT_TRUE(nomu.starts_with("のむ【飲む】\n")) << nomu;
}

TEST_F(SampleDictionary, TheMenuListsEntriesByReference) {
    // The menu begins with the book title and a line of its own, and names entries such as 食べる, 飲む
    // and 見る on one line.
    const std::string menu = TextOf(Decode(eb::BlockPosition(book.FindIndex(eb::kIndexMenu)->startBlock), 0));
    EXPECT_TRUE(menu.starts_with("サンプル和英辞典　目次\n")) << menu;
    EXPECT_NE(menu.find("食べる　飲む　見る"), std::string::npos) << menu;
}

TEST_F(SampleDictionary, TheCopyrightPageHasItsOwnIndex) {
    const eb::SubbookIndexEntry* page = book.FindIndex(eb::kIndexStartPage);
    ASSERT_NE(page, nullptr);
    const std::string text = TextOf(Decode(eb::BlockPosition(page->startBlock), 0));
    EXPECT_TRUE(text.starts_with("サンプル和英辞典\nCopyright (C) 2026")) << text;
}

// Romanised words carry narrow long vowels, senses are counted by wide
// circled numbers: both fonts are in the book and the entries use them.
TEST_F(SampleDictionary, ExternalCharactersHaveTheirFonts) {
    // The font ranges are keyed by width: false for the narrow font and true for the wide one.
    // They give 5 narrow codes from 0xA121 and 4 wide codes from 0xB021, 9 in all.
    const std::vector<eb::GaijiFont> fonts = eb::ReadGaijiFonts(book);
    std::map<bool, std::pair<uint16_t, uint16_t>> ranges;  // wide: first code, count
    for (const eb::GaijiFont& font : fonts) ranges[font.wide()] = {font.firstCode, font.count};
    EXPECT_EQ(ranges[false], std::make_pair(uint16_t{0xA121}, uint16_t{5}));
    EXPECT_EQ(ranges[true], std::make_pair(uint16_t{0xB021}, uint16_t{4}));

    struct Use {
        const char* entry;
        uint16_t code;
        uint8_t widthClass;  // 1 narrow, 2 wide
    };
    // Each listed entry must contain its code at least once with the expected width class. Gaiji
    // records with other codes are skipped.
    for (const Use& use : {Use{"toukyou", 0xA125, 1}, Use{"koohii", 0xA122, 1}, Use{"miru", 0xB022, 2}}) {
        const eb::DisplayList list = Decode(dictionary.text.Position(use.entry), eb::kOutputGaiji);
        bool found = false;
        for (const eb::DisplayItem& item : eb::DisplayItems(list)) {
            if (item.IsText() || item.Type() != eb::RecordType::GaijiChar) continue;
            if (item.Get(eb::record::GaijiChar::kCode) != use.code) continue;
            EXPECT_EQ(item.Get(eb::record::GaijiChar::kWidthClass), use.widthClass) << use.entry;
            found = true;
        }
        EXPECT_TRUE(found) << use.entry;
    }
}

// The built book carries its gaiji map beside the catalog, and the map gives
// every character of both fonts its Unicode text without a warning.
TEST(SampleDictionaryGaijiMap, NamesEveryExternalCharacter) {
    ebtest::TempDir dir;
    ebmake::BuildDictionary(kSource, dir / "book");
    eb::RecordingNotifier notifier;
    eb::BookContext context(notifier);
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    EXPECT_TRUE(notifier.notices.empty());
    // For(0) gives the gaiji map of subbook 0; a null pointer means the scan found none.
    const eb::GaijiMap* map = context.gaijiMaps.For(0);
    ASSERT_NE(map, nullptr);
    eb::Book book(context);
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    size_t codes = 0;
    for (const eb::GaijiFont& font : eb::ReadGaijiFonts(book)) {
        // firstCode + count is computed as int, so the comparison cannot wrap around even if a
        // range ended at 0xFFFF. 'codes' keeps counting across both fonts.
        for (uint16_t code = font.firstCode; code < font.firstCode + font.count; ++code, ++codes) {
            const eb::GaijiMapping* mapping = map->Find(code, font.wide());
            EXPECT_TRUE(mapping && !mapping->text.empty()) << std::hex << code;
        }
    }
    // 5 narrow plus 4 wide codes make 9. The map's size must equal that count, so it holds no
    // mapping beyond the fonts' characters.
    EXPECT_EQ(codes, 9u);
    EXPECT_EQ(map->size(), codes);
    EXPECT_EQ(map->Text(0xA125, false), std::u16string_view(u"ō"));
}

// The same source as an EB book: fonts go into the text file, and the
// searches and the entries are the same.
TEST(SampleDictionaryAsEB, KeepsItsFontsAndItsLookups) {
    ebtest::TempDir dir;
    // The source is copied first so that replacing book.txt with an EB kind leaves the shared
    // sample directory untouched.
    fs::copy(kSource, dir / "source");
    WriteText(dir / "source" / "book.txt", "title 和英辞典\ndirectory WAEI\nkind EB\n");
    ebmake::BuildDictionary(dir / "source", dir / "book");

    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book book{context};
    ASSERT_EQ(eb::ScanBooks(context, dir / "book"), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 1);
    EXPECT_FALSE(context.subbooks.Get(0)->isEPWING());
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    // Both fonts are still read back from the EB build.
    EXPECT_EQ(eb::ReadGaijiFonts(book).size(), 2u);
    eb::Searcher searcher{book};
    ASSERT_EQ(searcher.Search(0, u"見る", eb::kMethodExact), eb::Status::Ok);
    ASSERT_EQ(context.hits.Count(), 1u);
    eb::DisplayList entry;
    // The position of the single hit is decoded directly; its text must show the same reading and
    // kanji heading as the EPWING build.
    ASSERT_EQ(book.DecodeEntryAt(0, static_cast<int32_t>(context.hits.Get(0).textPosition), entry), eb::Status::Ok);
    EXPECT_TRUE(TextOf(entry).starts_with("みる【見る】\n")) << TextOf(entry);
    EXPECT_TRUE(notifier.notices.empty());
}

// ---- malformed sources

struct Malformed {
    // Each case replaces, removes or adds one file in a small valid source. gaiji-wide.txt and
    // menu.txt are not in that source, so their cases add the file.
    const char* label;
    const char* file;                    // replaced in a small valid source
    std::optional<std::string> content;  // none: the file is removed
    std::string message;                 // after "FILE:"
};

void PrintTo(const Malformed& source, std::ostream* out) { *out << source.label; }

class MalformedSource : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedSource, IsBlamedOnItsFileAndLine) {
    ebtest::TempDir dir;
    // The base source is valid: a title and directory, one entry named "a", and one narrow glyph
    // at A121. Any error must therefore come from the file under test.
    WriteText(dir / "book.txt", "title 辞書\ndirectory TEST\n");
    WriteText(dir / "entries.txt", "@a あ\nA.\n");
    WriteText(dir / "gaiji-narrow.txt", "@A121\n.#######\n");
    if (GetParam().content) WriteText(dir / GetParam().file, *GetParam().content);
    else fs::remove(dir / GetParam().file);
    // A SourceError is expected. If nothing is thrown, ADD_FAILURE fails the case; any other
    // exception type escapes the catch and fails the test as well.
    try {
        ebmake::ReadDictionary(dir.path());
        ADD_FAILURE() << "no error";
    } catch (const ebmake::SourceError& error) {
        // The message is the file path, a colon, then the rest. Messages about a line start with
        // its number, as in "…/book.txt:2: …". Messages about the whole file start with a space,
        // as in "…/book.txt: no title".
        EXPECT_EQ(error.what(), (dir / GetParam().file).string() + ":" + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MalformedSource,
    ::testing::Values(
        Malformed{"UnknownSetting", "book.txt", "title 辞書\ncolour red\n",
                  "2: expected \"title TEXT\", \"directory NAME\" or \"kind EPWING|EB\""},
        Malformed{"BadDirectory", "book.txt", "title 辞書\ndirectory waei\n",
                  "2: a directory is 1 to 8 of A-Z, 0-9 and _"},
        Malformed{"NoTitle", "book.txt", "directory TEST\n", " no title"},
        Malformed{"TitleTooLong", "book.txt", "directory TEST\ntitle " + [] {
                      std::string title;
                      for (int i = 0; i < 41; ++i) title += "あ";
                      return title;
                  }(),
                  "2: a title is at most 40 characters here"},
        Malformed{"MissingEntries", "entries.txt", std::nullopt, " cannot be read"},
        Malformed{"TextBeforeTheFirstEntry", "entries.txt", "# comment\nhello\n@a あ\n",
                  "2: text before the first \"@NAME HEADING\" line"},
        Malformed{"EntryWithoutHeading", "entries.txt", "@a あ\n@b\n", "2: expected \"@NAME HEADING\""},
        Malformed{"SecondEntryOfAName", "entries.txt", "@a あ\n@b い\n@a う\n", "3: a second entry named \"a\""},
        Malformed{"NumberAsName", "entries.txt", "@12 あ\n", "1: a name is not a number"},
        Malformed{"HeadwordTooLong", "entries.txt", "@a あ\n= " + std::string(128, 'x') + "\n",
                  "2: a headword or keyword is at most 127 characters"},
        Malformed{"UnknownTag", "entries.txt", "@a あ\n= あ\nfine\n{nosuch}\n",
                  "4: entry text: unknown tag {nosuch}"},
        Malformed{"ReferenceToNoEntry", "entries.txt", "@a あ\n{ref b}b{/ref}\n",
                  "2: entry text: no entry named \"b\""},
        Malformed{"ReferenceAcrossLines", "entries.txt", "@a あ\n{ref a}a\n{/ref}\n",
                  "2: entry text: {ref} without {/ref}"},
        Malformed{"BadHeading", "entries.txt", "@a {b あ\n", "1: unclosed tag"},
        Malformed{"ExternalCharacterWithoutGlyph", "entries.txt", "@a あ\nx{gaiji A122}\n",
                  "2: no glyph for the external character A122"},
        Malformed{"RowTooWide", "gaiji-narrow.txt", "@A121\n.........\n", "2: a row of this font is 8 dots wide"},
        Malformed{"RowOfOtherDots", "gaiji-narrow.txt", "@A121\n..xx....\n", "2: rows hold only # and ."},
        Malformed{"TooManyRows", "gaiji-narrow.txt", "@A121\n" + [] {
                      std::string rows;
                      for (int i = 0; i < 17; ++i) rows += "........\n";
                      return rows;
                  }(),
                  "18: a glyph has at most 16 rows"},
        Malformed{"CodeOutOfTurn", "gaiji-wide.txt", "@B021\n\n@B023\n", "3: the next code here is B022"},
        Malformed{"RowBeforeAnyCode", "gaiji-wide.txt", "# wide\n################\n",
                  "2: a glyph row before the first \"@CODE\" line"},
        Malformed{"MenuReferenceToNoEntry", "menu.txt", "目次\n{ref z}z{/ref}\n", "2: entry text: no entry named \"z\""}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
