// Readings and dictionary forms from MeCab, and what they let a search find:
// an inflected word finds its dictionary form, a kanji word of an EB book is
// found through its reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "EntryText.h"
#include "Indexes.h"
#include "MecabReadings.h"
#include "Search.h"
#include "TestSupport.h"

namespace {

// Converting to UTF-8 lets results be compared with the string literals and printed in failure
// messages.
std::vector<std::string> Utf8(const std::vector<std::u16string>& words) {
    std::vector<std::string> converted;
    for (const std::u16string& word : words) converted.push_back(eb::Utf16ToUtf8(word));
    return converted;
}

struct WordCase {
    const char* word;
    const char* firstReading;  // "": none at all
    // Lists the expected base forms in the order BaseForms returns them.
    std::vector<std::string> baseForms;
};

// Readings are hiragana even for katakana input (コーヒー gives こーひー). Empty, Latin and full-width
// Latin input give no reading. A phrase gives its own base form first and then each inflected
// word's. A word that does not inflect, such as 漢字, gives no base form.
TEST(MecabReadings, GivesReadingsInHiraganaAndDictionaryForms) {
    const WordCase cases[] = {
        {"食べました", "たべました", {"食べる"}},
        {"走った", "はしった", {"走る"}},
        {"漢字", "かんじ", {}},
        {"手を焼いた", "てをやいた", {"手を焼く", "手", "焼く"}},
        {"静かだった", "しずかだった", {"静か"}},
        {"食べてしまった", "たべてしまった", {"食べる"}},
        {"たべました", "たべました", {"たべる"}},
        {"コーヒー", "こーひー", {}},
        {"", "", {}},
        {"dog", "", {}},
        {"ＡＢＣ", "", {}},
    };
    eb::MecabReadings mecab;
    // A missing dictionary fails the test rather than skipping it.
    ASSERT_TRUE(mecab.Available()) << "MeCab with a UTF-8 IPADIC is missing: scripts/bootstrap installs it";
    for (const WordCase& test : cases) {
        const std::u16string word = eb::Utf8ToUtf16(test.word);
        const std::vector<std::string> readings = Utf8(mecab.Readings(word));
        // A non-empty firstReading means a reading is expected.
        if (*test.firstReading) {
            ASSERT_FALSE(readings.empty()) << test.word;
            EXPECT_EQ(readings.front(), test.firstReading) << test.word;
        } else {
            EXPECT_TRUE(readings.empty()) << test.word;
        }
        // All readings are checked, not only the first: none may keep a character in the katakana
        // range ァ to ヶ.
        for (const std::u16string& reading : mecab.Readings(word)) {
            EXPECT_FALSE(std::ranges::any_of(reading, [](char16_t c) { return c >= u'ァ' && c <= u'ヶ'; }))
                << test.word << ": katakana left in " << eb::Utf16ToUtf8(reading);
        }
        std::vector<std::string> unique = readings;
        std::ranges::sort(unique);
        // std::ranges::unique returns the leftover tail, which is empty only when no reading
        // occurred twice.
        EXPECT_EQ(std::ranges::unique(unique).begin(), unique.end()) << test.word << ": a reading twice";
        EXPECT_EQ(Utf8(mecab.BaseForms(word)), test.baseForms) << test.word;
    }
}

TEST(MecabReadings, WithoutADictionaryEveryAnswerIsEmpty) {
    // This dictionary path does not exist, so loading fails.
    eb::MecabReadings mecab("-d /nonexistent/dictionary");
    // The second pass checks that a failed load stays failed and still answers with empty lists on
    // repeated calls.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(mecab.Available());
        EXPECT_TRUE(mecab.Readings(u"漢字").empty());
        EXPECT_TRUE(mecab.BaseForms(u"食べました").empty());
    }
}

// The first string of each entry is the name the search tests compare hits against. The second
// group lists the words the book indexes for that entry.
std::vector<ebmake::SearchableEntry> Entries() {
    return {
        {{"taberu", "食べる", "口に入れる"}, {"食べる", "たべる"}, {}},
        {{"hashiru", "走る", "駆ける"}, {"走る", "はしる"}, {}},
        {{"te", "手を焼く", "もてあます"}, {"手を焼く"}, {}},
        // Only the readings are indexed: the kanji heading is found through
        // its reading, and the other word read かんじ is filtered out.
        {{"kanji", "漢字", "中国の文字"}, {"かんじ"}, {}},
        {{"kanji2", "感じ", "感覚"}, {"かんじ"}, {}},
    };
}

struct MecabSearchCase {
    const char* label;
    ebmake::BookKind kind;
    int method;
    const char* word;
    std::vector<std::string> expected;
    // These two flags set japaneseBaseFormCorrection and automaticHiraganaConversion in the search
    // options.
    bool baseForms = true;
    bool readings = true;
};

class MecabSearch : public ::testing::TestWithParam<MecabSearchCase> {};

// Builds the book, runs one search and maps each hit's text position back to an entry name; an
// unknown position shows as "?". An empty expected list must give NothingFound, and no case may
// raise a notice.
TEST_P(MecabSearch, FindsTheEntries) {
    const MecabSearchCase& test = GetParam();
    ebtest::TempDir dir;
    const ebmake::TextArea area =
        ebmake::WriteSearchableBook(dir.path(), test.kind, "辞書", "DICT", Entries(), {.leafEntryLimit = 2});

    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    eb::Book book{context};
    eb::MecabReadings mecab;
    eb::SearchOptions options;
    options.japaneseBaseFormCorrection = test.baseForms;
    options.automaticHiraganaConversion = test.readings;
    eb::Searcher searcher(book, options, nullptr, &mecab);
    const eb::Status status = searcher.Search(0, eb::Utf8ToUtf16(test.word), test.method);

    std::map<uint32_t, std::string> names;
    for (const auto& entry : area.entries) names[entry.position] = entry.name;
    std::vector<std::string> found;
    // Checking count first keeps operator[] from inserting an empty name for an unknown position.
    for (const eb::Hit& hit : context.hits.hits()) found.push_back(names.count(hit.textPosition) ? names[hit.textPosition] : "?");
    EXPECT_EQ(found, test.expected);
    EXPECT_EQ(status, test.expected.empty() ? eb::Status::NothingFound : eb::Status::Ok);
    EXPECT_TRUE(notifier.notices.empty());
}

using ebmake::BookKind;

// The searcher says which word found the hits when it was not the one typed.
TEST(MecabSearch, TellsTheWordThatFoundTheHits) {
    struct Case {
        BookKind kind;
        int method;
        const char* typed;
        const char* searched;  // empty: the typed word itself found them
    };
    // The inflected word reports its base form, and the EB kanji word reports its reading かんじ.
    // Searches found by the typed word, or finding nothing at all, report an empty word.
    const Case cases[] = {
        {BookKind::EPWING, eb::kMethodExact, "食べました", "食べる"},
        {BookKind::EPWING, eb::kMethodExact, "食べる", ""},
        {BookKind::EB, eb::kMethodExact, "漢字", "かんじ"},
        {BookKind::EB, eb::kMethodAutomatic, "走った", "走る"},
        {BookKind::EPWING, eb::kMethodExact, "漢字", ""},  // nothing found
    };
    eb::MecabReadings mecab;
    for (const Case& c : cases) {
        ebtest::TempDir dir;
        ebmake::WriteSearchableBook(dir.path(), c.kind, "辞書", "DICT", Entries(), {});
        eb::RecordingNotifier notifier;
        eb::BookContext context{notifier};
        ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        eb::Book book{context};
        eb::Searcher searcher(book, {}, nullptr, &mecab);
        searcher.Search(0, eb::Utf8ToUtf16(c.typed), c.method);
        EXPECT_EQ(eb::Utf16ToUtf8(searcher.searchedWord()), c.searched) << c.typed;
    }
}

// Base-form correction applies to exact, automatic and prefix searches but not to heading keyword
// searches. Reading conversion finds the kanji word only in the EB book. Turning off either option
// loses its hits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MecabSearch,
    ::testing::Values(
        MecabSearchCase{"BaseFormExact", BookKind::EPWING, eb::kMethodExact, "食べました", {"taberu"}},
        MecabSearchCase{"BaseFormAutomatic", BookKind::EB, eb::kMethodAutomatic, "走った", {"hashiru"}},
        MecabSearchCase{"BaseFormPrefix", BookKind::EPWING, eb::kMethodPrefix, "走った", {"hashiru"}},
        MecabSearchCase{"BaseFormOfAPhrase", BookKind::EPWING, eb::kMethodExact, "手を焼いた", {"te"}},
        MecabSearchCase{"BaseFormOfKana", BookKind::EPWING, eb::kMethodExact, "たべました", {"taberu"}},
        MecabSearchCase{"BaseFormsOff", BookKind::EPWING, eb::kMethodExact, "食べました", {}, false},
        MecabSearchCase{"BaseFormsNotForKeywords", BookKind::EPWING, eb::kMethodHeadingKeyword, "食べました", {}},
        MecabSearchCase{"ReadingInEB", BookKind::EB, eb::kMethodExact, "漢字", {"kanji"}},
        MecabSearchCase{"ReadingInEBAutomatic", BookKind::EB, eb::kMethodAutomatic, "漢字", {"kanji"}},
        MecabSearchCase{"ReadingNotInEPWING", BookKind::EPWING, eb::kMethodExact, "漢字", {}},
        MecabSearchCase{"ReadingsOff", BookKind::EB, eb::kMethodExact, "漢字", {}, true, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
