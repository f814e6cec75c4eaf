// Headword lookups at the level of single key bytes: keys of every length
// that differ in any one character, and a searcher that keeps its buffers
// from one lookup to the next giving what a new one gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "Codes.h"
#include "EntryText.h"
#include "Indexes.h"
#include "Search.h"
#include "TestSupport.h"

namespace {

using ebmake::SearchableEntry;

// The longest base word has 13 letters, so with the shortest word of one letter the lookups cover
// every key length from 2 to 26 bytes.
constexpr size_t kLongestWord = 13;  // 26 key bytes: three eight-byte steps and a tail

// For every length, a word of "m"s and the words that differ from it in one
// character, one letter below or above.
std::vector<std::string> OneCharacterApart() {
    // Each length n adds the base word and 2n variants, so lengths 1 to 13 give 13 + 2 × (1 + … +
    // 13) = 195 words. Every variant differs from its base in exactly one position, so no two
    // words are equal and an exact search must find exactly one entry.
    std::vector<std::string> words;
    for (size_t length = 1; length <= kLongestWord; ++length) {
        const std::string base(length, 'm');
        words.push_back(base);
        for (size_t at = 0; at < length; ++at) {
            // 'l' and 'n' sit directly below and above 'm', so each variant is a neighbour of the
            // base word differing by the smallest step at that position. Base words of different
            // lengths are prefixes of one another, for example "mm" of "mmm".
            for (char other : {'l', 'n'}) {
                std::string word = base;
                word[at] = other;
                words.push_back(word);
            }
        }
    }
    return words;
}

class LookupKeys : public ::testing::Test {
protected:
    // Writes a one-subbook book into the temporary directory and scans it. It then maps each
    // entry's text position to its name so Found can report hits by name. It must run before a
    // Searcher is made or used. A failed ASSERT only returns from Build, not from the test.
    void Build(const std::vector<SearchableEntry>& entries) {
        ebmake::BookSpec plan;
        ebmake::SubbookSpec subbook;
        subbook.title = "keys";
        subbook.directory = "KEYS";
        uint32_t next = 0;
        // Three entries a leaf: keys of every length meet on leaf and branch pages.
        area = ebmake::AddSearchableEntries(subbook, entries, {.leafEntryLimit = 3}, next);
        plan.subbooks.push_back(subbook);
        ebmake::WriteBook(dir / "book", plan);
        ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        for (const auto& entry : area.entries) names[entry.position] = entry.name;
    }
    // Reads the hits the most recent search left in the shared context, in hit-list order. A
    // position that belongs to no entry shows as "?".
    std::vector<std::string> Found() const {
        std::vector<std::string> found;
        for (const eb::Hit& hit : context.hits.hits()) {
            const auto name = names.find(hit.textPosition);
            found.push_back(name == names.end() ? "?" : name->second);
        }
        return found;
    }

    // The members are constructed in declaration order, which matters here: the notifier comes
    // before the context that takes it, and the context comes before the book that takes it.
    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book book{context};
    ebmake::TextArea area;
    std::map<uint32_t, std::string> names;
};

TEST_F(LookupKeys, EveryLengthAndEveryDifferingCharacter) {
    const std::vector<std::string> words = OneCharacterApart();
    std::vector<SearchableEntry> entries;
    // Each word is both the entry's name and its headword, so Found reports exactly the word that
    // was typed.
    for (const std::string& word : words) entries.push_back({{word, word, "-"}, {}, {}});
    Build(entries);
    // Ending correction is off so that base forms derived by the English ending rules cannot add
    // entries beyond the word searched.
    eb::Searcher searcher(book, {.englishEndingCorrection = false});
    std::vector<std::string> sorted = words;
    // Sorted words give the expected hit order of a prefix search. For "mm" the list is "mm",
    // "mml", "mmm", … up to "mmn", which holds every word that starts with "mm", whatever its
    // length.
    std::ranges::sort(sorted);
    for (const std::string& word : words) {
        searcher.Search(0, eb::Utf8ToUtf16(word), eb::kMethodExact);
        EXPECT_EQ(Found(), std::vector<std::string>{word}) << "exact " << word;
        std::vector<std::string> extending;
        std::ranges::copy_if(sorted, std::back_inserter(extending), [&](const std::string& w) { return w.starts_with(word); });
        searcher.Search(0, eb::Utf8ToUtf16(word), eb::kMethodPrefix);
        EXPECT_EQ(Found(), extending) << "prefix " << word;
    }
    EXPECT_TRUE(notifier.notices.empty());
}

// What one search left behind: its outcome and its hits.
using Outcome = std::tuple<eb::Status, int, std::vector<std::tuple<int, uint32_t, uint32_t>>>;

// The hits live in the shared context, so each search replaces the previous one's. RunOnce copies
// the status, the method actually used and every hit before the next search runs.
Outcome RunOnce(eb::Searcher& searcher, eb::BookContext& context, const std::string& word, int method) {
    const eb::Status status = searcher.Search(0, eb::Utf8ToUtf16(word), method);
    std::vector<std::tuple<int, uint32_t, uint32_t>> hits;
    for (const eb::Hit& hit : context.hits.hits()) hits.emplace_back(hit.subbook, hit.textPosition, hit.headingPosition);
    return {status, searcher.methodUsed(), hits};
}

TEST_F(LookupKeys, AReusedSearcherFindsWhatANewOneFinds) {
    Build({
        {{"nihon", "日本", "国"}, {"日本", "にほん"}, {"国"}},
        {{"nihongo", "日本語", "言葉"}, {"日本語", "にほんご"}, {"言葉"}},
        {{"coffee", "コーヒー", "飲み物"}, {"コーヒー"}, {}},
        {{"kooka", "硬貨", "お金"}, {"硬貨", "こうか"}, {}},
        {{"pen", "pen name", "筆名"}, {"pen name"}, {}},
        {{"abc", "ABC", "文字"}, {"ABC"}, {}},
        {{"longword", "internationalisation", "長い"}, {"internationalisation"}, {}},
    });
    // The lookups mix key lengths, scripts, separators, widths and methods. One long word of 20
    // letters is followed by short ones, so any bytes a reused searcher kept from a longer key
    // would show up in a shorter lookup.
    std::vector<std::pair<std::string, int>> lookups = {
        {"internationalisation", eb::kMethodExact}, {"にほん", eb::kMethodExact},
        {"ニホンゴ", eb::kMethodExact},              {"こーひー", eb::kMethodExact},
        {"日本", eb::kMethodPrefix},                 {"ほんご", eb::kMethodSuffix},
        {"pen-name", eb::kMethodExact},              {"ａｂｃ", eb::kMethodExact},
        {"inter", eb::kMethodPrefix},                {"tion", eb::kMethodSuffix},
        {"こうか", eb::kMethodExact},                {"日本*", eb::kMethodAutomatic},
        {"*語", eb::kMethodAutomatic},               {"pen name", eb::kMethodAutomatic},
        {"x", eb::kMethodExact},                     {"ｐｅｎ", eb::kMethodPrefix},
    };
    eb::Searcher reused(book);
    size_t withHits = 0;
    // The second pass runs the list reversed, so each lookup follows a different predecessor than
    // in the first pass.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [word, method] : lookups) {
            const Outcome again = RunOnce(reused, context, word, method);
            // A searcher made just for this lookup serves as the reference. It runs right after
            // the reused one and overwrites the context's hits only after 'again' has copied them.
            eb::Searcher fresh(book);
            EXPECT_EQ(again, RunOnce(fresh, context, word, method)) << word << " " << method << " pass " << pass;
            withHits += !std::get<2>(again).empty();
        }
        std::ranges::reverse(lookups);
    }
    // Every lookup but "x" finds something.
    EXPECT_EQ(withHits, 2 * (lookups.size() - 1));
    EXPECT_TRUE(notifier.notices.empty());
}

}  // namespace
