// Searches over the book FreePWING writes: its word index (kanji and kana
// keys together), its suffix index with reversed keys, its keyword index and
// its text, each checked by the headings of the entries found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "DisplayList.h"
#include "Search.h"
#include "TestSupport.h"

namespace {

struct FreePwingSearchCase {
    const char* label;
    int method;
    const char* word;
    std::vector<std::string> headings;  // in hit-list order
};

class FreePwingSearch : public ::testing::TestWithParam<FreePwingSearchCase> {
protected:
    // One build serves every case: FreePWING takes a second or two.
    static void SetUpTestSuite() {
        dir = new ebtest::TempDir;
        buildError = new std::string(ebtest::BuildFreePwingBook(EB_FREEPWING_SOURCE_DIR, *dir / "book"));
    }
    static void TearDownTestSuite() {
        delete dir;
        delete buildError;
    }

    std::vector<std::string> FoundHeadings() {
        std::vector<std::string> headings;
        for (const eb::Hit& hit : context.hits.hits()) {
            eb::DisplayList heading;
            EXPECT_EQ(book.DecodeHeading(hit.subbook, static_cast<int32_t>(hit.headingPosition), false, heading),
                      eb::Status::Ok);
            std::u16string text;
            for (const eb::DisplayItem& item : eb::DisplayItems(heading))
                if (item.IsText()) text += item.Text();
            headings.push_back(eb::Utf16ToUtf8(text));
        }
        return headings;
    }

    static inline ebtest::TempDir* dir = nullptr;
    static inline std::string* buildError = nullptr;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book book{context};
    eb::Searcher searcher{book};
};

TEST_P(FreePwingSearch, FindsTheHeadings) {
    ASSERT_EQ(*buildError, "");
    ASSERT_EQ(eb::ScanBooks(context, dir->path()), eb::Status::Ok);
    const FreePwingSearchCase& test = GetParam();
    const eb::Status status = searcher.Search(0, eb::Utf8ToUtf16(test.word), test.method);
    EXPECT_EQ(status, test.headings.empty() ? eb::Status::NothingFound : eb::Status::Ok);
    EXPECT_EQ(FoundHeadings(), test.headings);
    EXPECT_TRUE(notifier.notices.empty());
}

// The book's entries: 愛 (あい), 恋 (こい), 犬 (いぬ), 猫 (ねこ), 片仮名 (カタカナ);
// each heading reads "reading 【written】".
INSTANTIATE_TEST_SUITE_P(
    EveryIndexItHas, FreePwingSearch,
    ::testing::Values(
        FreePwingSearchCase{"ExactKanji", eb::kMethodExact, "犬", {"いぬ 【犬】"}},
        FreePwingSearchCase{"ExactKana", eb::kMethodExact, "ねこ", {"ねこ 【猫】"}},
        FreePwingSearchCase{"ExactKatakana", eb::kMethodExact, "カタカナ", {"カタカナ 【片仮名】"}},
        FreePwingSearchCase{"PrefixKanji", eb::kMethodPrefix, "片", {"カタカナ 【片仮名】"}},
        FreePwingSearchCase{"PrefixKana", eb::kMethodPrefix, "い", {"いぬ 【犬】"}},
        FreePwingSearchCase{"SuffixKanji", eb::kMethodSuffix, "仮名", {"カタカナ 【片仮名】"}},
        FreePwingSearchCase{"SuffixKanaOfTwoEntries", eb::kMethodSuffix, "い", {"あい 【愛】", "こい 【恋】"}},
        FreePwingSearchCase{"Keyword", eb::kMethodBodyKeyword, "恋", {"こい 【恋】"}},
        FreePwingSearchCase{"FullText", eb::kMethodFullText, "動物", {"いぬ 【犬】", "ねこ 【猫】"}},
        FreePwingSearchCase{"FullTextLatin", eb::kMethodFullText, "ABC", {"カタカナ 【片仮名】"}},
        FreePwingSearchCase{"AutomaticExact", eb::kMethodAutomatic, "猫", {"ねこ 【猫】"}},
        FreePwingSearchCase{"AutomaticPrefix", eb::kMethodAutomatic, "こ*", {"こい 【恋】"}},
        FreePwingSearchCase{"Nothing", eb::kMethodExact, "鳥", {}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
