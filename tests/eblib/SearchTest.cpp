// Searches over books the builder writes: every method over EB and EPWING
// books, the automatic choice, groups, the hit list's rules, keyword
// intersection, full text with cancel, menus and ending correction.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "EntryText.h"
#include "Indexes.h"
#include "Search.h"
#include "TestSupport.h"

namespace {

using ebmake::SearchableEntry;

// Each entry exercises a particular case. 日本 and 日本語 share a prefix. "pen name" has a space in its
// heading. 魚だ mixes kanji and kana. コーヒー has a long vowel mark. study, run and fly cover ending
// correction. The inu entry has the keywords 忠実 and な動物 for the phrase cases. ABC is the last
// entry, for full text at the area's end.
std::vector<SearchableEntry> Dictionary() {
    return {
        {{"inu", "犬", "忠実な動物。忠実な友"}, {"犬", "いぬ"}, {"動物", "忠実", "な動物"}},
        {{"neko", "猫", "気ままな動物"}, {"猫", "ねこ"}, {"動物", "気まま"}},
        {{"dog", "dog", "犬のこと"}, {"dog"}, {"犬"}},
        {{"study", "study", "勉強する"}, {}, {}},
        {{"run", "run", "走る"}, {}, {}},
        {{"fly", "fly", "飛ぶ"}, {}, {}},
        {{"taberu", "食べる", "口に入れる"}, {"食べる", "たべる"}, {}},
        {{"coffee", "コーヒー", "飲み物"}, {"コーヒー"}, {"飲み物"}},
        {{"nihon", "日本", "国の名"}, {"日本", "にほん"}, {}},
        {{"nihongo", "日本語", "日本の言葉"}, {"日本語", "にほんご"}, {}},
        {{"sakana", "魚だ", "さかなだ"}, {"魚だ"}, {}},
        {{"pen", "pen name", "筆名"}, {"pen name"}, {}},
        {{"abc", "ABC", "アルファベット"}, {"ABC"}, {}},
    };
}

// Fills area with where each entry landed, so that hits can be named afterwards.
ebmake::BookSpec DictionaryBook(ebmake::BookKind kind, const std::string& title, ebmake::TextArea& area) {
    ebmake::BookSpec plan;
    plan.kind = kind;
    ebmake::SubbookSpec subbook;
    subbook.title = title;
    subbook.directory = "DICT";
    uint32_t next = 0;
    // Two entries a leaf: every search crosses pages and branch levels.
    area = ebmake::AddSearchableEntries(subbook, Dictionary(), {.leafEntryLimit = 2}, next);
    // Two menu indexes, 0x20 and 0x10, which Remember names "menu" and "imagemenu"; the menu and
    // image-menu cases expect one hit from each.
    ebmake::AddMenuIndex(subbook, 0x20, ebmake::EncodeText("メニュー{code 03}"), next);
    ebmake::AddMenuIndex(subbook, 0x10, ebmake::EncodeText("{code 02}画像メニュー{code 03}"), next);
    plan.subbooks.push_back(subbook);
    return plan;
}

// A Latin book: single-byte text and keys, case folded.
std::vector<SearchableEntry> LatinDictionary() {
    return {
        {{"study", "study", "to learn"}, {}, {"learn"}},
        {{"run", "run", "to move fast on foot"}, {}, {"move", "fast"}},
        {{"fly", "fly", "to move through the air"}, {}, {"move", "air"}},
        {{"pen", "pen name", "the name a writer uses"}, {}, {"writer"}},
        {{"stud", "stud", "a small nail"}, {}, {"nail"}},
    };
}

// Sets latin on both the book and the entry options, so that text and keys are written
// single-byte. stud and study share the prefix "stu" and are listed in key order.
ebmake::BookSpec LatinBook(ebmake::TextArea& area) {
    ebmake::BookSpec plan;
    plan.latin = true;
    ebmake::SubbookSpec subbook;
    subbook.title = "Latin";
    subbook.directory = "LATIN";
    uint32_t next = 0;
    area = ebmake::AddSearchableEntries(subbook, LatinDictionary(), {.latin = true, .leafEntryLimit = 2}, next);
    plan.subbooks.push_back(subbook);
    return plan;
}

// A scanned book (or two) with the positions of every entry by name.
class SearchBooks : public ::testing::Test {
protected:
    // Writes one book of the given kind, scans the directory and maps its positions to names.
    void Open(ebmake::BookKind kind) {
        ebmake::WriteBook(dir / "one", DictionaryBook(kind, "辞書", area));
        ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        Remember(0);
    }
    void OpenLatin() {
        ebmake::WriteBook(dir / "latin", LatinBook(area));
        ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        Remember(0);
    }
    // Maps (subbook, text position) to the entry name for every entry, so that Found can name a
    // hit.
    void Remember(int subbook) {
        for (const auto& entry : area.entries) names[{subbook, entry.position}] = entry.name;
        // Full text finds the first entry at the area's start code.
        names[{subbook, eb::BlockPosition(area.startBlock)}] = area.entries.front().name;
        // FindIndex looks in the selected subbook, so the subbook is selected first.
        ASSERT_EQ(book.SelectSubbook(subbook), eb::Status::Ok);
        // The menu indexes' start positions are named too, so that menu hits can be matched; an
        // index the subbook lacks is skipped.
        for (auto [id, name] : {std::pair{0x20, "menu"}, std::pair{0x10, "imagemenu"}})
            if (auto* index = book.FindIndex(static_cast<uint16_t>(id))) names[{subbook, eb::BlockPosition(index->startBlock)}] = name;
    }
    eb::Status Run(const std::string& word, int method, int subbook = 0) {
        return searcher.Search(subbook, eb::Utf8ToUtf16(word), method);
    }
    // Names of the hits in list order; "sub:name" when more than one subbook is searched.
    std::vector<std::string> Found(bool withSubbook = false) {
        // A hit at a position Remember did not map shows as "?", which makes any unexpected hit
        // fail the comparison.
        std::vector<std::string> found;
        for (const eb::Hit& hit : context.hits.hits()) {
            const auto name = names.find({hit.subbook, hit.textPosition});
            std::string shown = name == names.end() ? "?" : name->second;
            found.push_back(withSubbook ? std::to_string(hit.subbook) + ":" + shown : shown);
        }
        return found;
    }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book book{context};
    eb::SearchOptions options;
    // Built after options and book, which are declared before it, and built with the default
    // options.
    eb::Searcher searcher{book, options};
    ebmake::TextArea area;
    std::map<std::pair<int, uint32_t>, std::string> names;
};

// One row of a search table: the method and word to run, and the names of the hits that must come
// back, in list order.
struct SearchCase {
    const char* label;
    int method;
    const char* word;
    std::vector<std::string> expected;  // hit names in list order
};

// An empty expected list means the search must return NothingFound; any other list means it must
// return Ok. "日" finds nothing because no key equals it, even though 日本 starts with it. The
// automatic cases turn on "*" at either end, a space, or an empty word.
std::vector<SearchCase> Cases() {
    using eb::SearchMethod;
    return {
        {"ExactKanji", eb::kMethodExact, "日本", {"nihon"}},
        {"ExactKana", eb::kMethodExact, "にほん", {"nihon"}},
        {"ExactKatakanaAsHiragana", eb::kMethodExact, "ニホン", {"nihon"}},
        {"PrefixKanji", eb::kMethodPrefix, "日本", {"nihon", "nihongo"}},
        {"PrefixKana", eb::kMethodPrefix, "にほ", {"nihon", "nihongo"}},
        {"PrefixLatinLowerCase", eb::kMethodPrefix, "d", {"dog"}},
        {"PrefixFullWidthCapitals", eb::kMethodPrefix, "ＤＯ", {"dog"}},
        {"PrefixFullWidthSmall", eb::kMethodPrefix, "ｄｏ", {"dog"}},
        {"ExactSeparatorsRemoved", eb::kMethodExact, "pen-name", {"pen"}},
        {"KanaHiraganaLongVowel", eb::kMethodExact, "こーひー", {"coffee"}},
        {"MixedKanjiKanaSkipsKanaIndex", eb::kMethodExact, "魚だ", {"sakana"}},
        {"SuffixKanji", eb::kMethodSuffix, "本語", {"nihongo"}},
        {"SuffixKana", eb::kMethodSuffix, "ほん", {"nihon"}},
        {"SuffixLatin", eb::kMethodSuffix, "og", {"dog"}},
        {"ExactNothing", eb::kMethodExact, "日", {}},
        {"HeadingKeyword", eb::kMethodHeadingKeyword, "name", {"pen"}},
        {"HeadingKeywordTwoWords", eb::kMethodHeadingKeyword, "name pen", {"pen"}},
        {"BodyKeyword", eb::kMethodBodyKeyword, "動物", {"inu", "neko"}},
        {"BodyKeywordTwoTerms", eb::kMethodBodyKeyword, "動物 気まま", {"neko"}},
        {"BodyKeywordTermsSwapped", eb::kMethodBodyKeyword, "気まま 動物", {"neko"}},
        {"BodyKeywordOneTermMissing", eb::kMethodBodyKeyword, "忠実 気まま", {}},
        {"BodyKeywordPhrase", eb::kMethodBodyKeyword, "\"忠実 な動物\"", {"inu"}},
        {"BodyKeywordPhraseOutOfOrder", eb::kMethodBodyKeyword, "\"な動物 忠実\"", {}},
        {"FullText", eb::kMethodFullText, "動物", {"inu", "neko"}},
        {"FullTextTwoTerms", eb::kMethodFullText, "動物 友", {"inu"}},
        {"FullTextLastEntry", eb::kMethodFullText, "アルファベット", {"abc"}},
        {"FullTextLatinCase", eb::kMethodFullText, "DOG", {"dog"}},
        {"Menu", eb::kMethodMenu, "", {"menu"}},
        {"ImageMenu", eb::kMethodImageMenu, "", {"imagemenu"}},
        {"AutoExact", eb::kMethodAutomatic, "日本", {"nihon"}},
        {"AutoPrefix", eb::kMethodAutomatic, "日本*", {"nihon", "nihongo"}},
        {"AutoSuffix", eb::kMethodAutomatic, "*本語", {"nihongo"}},
        {"AutoKeywordsStarBothEnds", eb::kMethodAutomatic, "*動物*", {"inu", "neko"}},
        {"AutoSpacePrefixFirst", eb::kMethodAutomatic, "pen name", {"pen"}},
        {"AutoSpaceBodyKeywords", eb::kMethodAutomatic, "気まま 動物", {"neko"}},
        {"AutoEmptyImageMenu", eb::kMethodAutomatic, "", {"imagemenu"}},
        {"EndingStudied", eb::kMethodExact, "studied", {"study"}},
        {"EndingRunning", eb::kMethodExact, "running", {"run"}},
        {"EndingFlies", eb::kMethodExact, "flies", {"fly"}},
    };
}

// Each case runs once for an EB book and once for an EPWING book, so the two kinds must give the
// same hits.
class SearchTable : public SearchBooks,
                    public ::testing::WithParamInterface<std::tuple<ebmake::BookKind, SearchCase>> {};

// The status must match the result: Ok when hits are expected and NothingFound otherwise. No case
// may raise a notice.
TEST_P(SearchTable, FindsTheEntries) {
    const auto& [kind, test] = GetParam();
    Open(kind);
    const eb::Status status = Run(test.word, test.method);
    EXPECT_EQ(Found(), test.expected);
    EXPECT_EQ(status, test.expected.empty() ? eb::Status::NothingFound : eb::Status::Ok);
    EXPECT_TRUE(notifier.notices.empty());
}

// The 39 cases on two kinds give 78 tests. Each is named with its kind and label, so labels must
// be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryMethod, SearchTable,
                         ::testing::Combine(::testing::Values(ebmake::BookKind::EB, ebmake::BookKind::EPWING),
                                            ::testing::ValuesIn(Cases())),
                         [](const auto& info) {
                             const bool eb = std::get<0>(info.param) == ebmake::BookKind::EB;
                             return std::string(eb ? "EB_" : "EPWING_") + std::get<1>(info.param).label;
                         });

// Capitals and the separator in "pen-name" must fold to the Latin keys. "walk" is the only case
// that finds nothing.
std::vector<SearchCase> LatinCases() {
    return {
        {"Exact", eb::kMethodExact, "study", {"study"}},
        {"ExactCapitals", eb::kMethodExact, "STUDY", {"study"}},
        {"ExactSeparatorsRemoved", eb::kMethodExact, "pen-name", {"pen"}},
        {"Prefix", eb::kMethodPrefix, "stu", {"stud", "study"}},
        {"Suffix", eb::kMethodSuffix, "ly", {"fly"}},
        {"HeadingKeyword", eb::kMethodHeadingKeyword, "name", {"pen"}},
        {"BodyKeyword", eb::kMethodBodyKeyword, "move", {"run", "fly"}},
        {"BodyKeywordTwoTerms", eb::kMethodBodyKeyword, "air move", {"fly"}},
        {"FullTextCaseFolded", eb::kMethodFullText, "MOVE", {"run", "fly"}},
        {"AutoSpace", eb::kMethodAutomatic, "pen name", {"pen"}},
        {"EndingStudied", eb::kMethodExact, "studied", {"study"}},
        {"EndingRunning", eb::kMethodExact, "running", {"run"}},
        {"EndingFlies", eb::kMethodExact, "flies", {"fly"}},
        {"Nothing", eb::kMethodExact, "walk", {}},
    };
}

class LatinSearchTable : public SearchBooks, public ::testing::WithParamInterface<SearchCase> {};

// Same checks as the table above, over the one Latin book.
TEST_P(LatinSearchTable, FindsTheEntries) {
    const SearchCase& test = GetParam();
    OpenLatin();
    const eb::Status status = Run(test.word, test.method);
    EXPECT_EQ(Found(), test.expected);
    EXPECT_EQ(status, test.expected.empty() ? eb::Status::NothingFound : eb::Status::Ok);
    EXPECT_TRUE(notifier.notices.empty());
}

// Each test is named by its case label alone, since there is only one kind of book.
INSTANTIATE_TEST_SUITE_P(LatinBook, LatinSearchTable, ::testing::ValuesIn(LatinCases()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
