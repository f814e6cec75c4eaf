// The rules around the searches: groups over several books, duplicates,
// a full hit list, cancel and progress texts, the compound index, the
// search-word history and words that cannot be searched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "EntryText.h"
#include "Indexes.h"
#include "Normalize.h"
#include "Search.h"
#include "TestSupport.h"

namespace {

using ebmake::SearchableEntry;

// Each entry holds a name, a heading and a text, then its search keys, then its keywords. The
// first entry is reached through two keys (日本 and 日本国) and has 日本 twice in its text. A, AB, ABC
// and ABD are keys that each extend the one before, so a prefix search for "ab" must step past A
// and across leaves.
std::vector<SearchableEntry> Entries() {
    return {
        {{"nihon", "日本", "国の名。日本の国"}, {"日本", "日本国", "にほん"}, {"国"}},
        {{"nihongo", "日本語", "言葉"}, {"日本語"}, {"言葉"}},
        {{"a", "A", "文字"}, {"A"}, {}},
        {{"ab", "AB", "文字"}, {"AB"}, {}},
        {{"abc", "ABC", "文字"}, {"ABC"}, {}},
        {{"abd", "ABD", "文字"}, {"ABD"}, {}},
    };
}

// Builds a one-subbook book of Entries() of the given kind; leafLimit caps how many entries one
// leaf page of the index holds, so 1 spreads the six entries over six leaves.
ebmake::BookSpec Book(ebmake::BookKind kind, const std::string& title, size_t leafLimit = 1) {
    ebmake::BookSpec plan;
    plan.kind = kind;
    ebmake::SubbookSpec subbook;
    subbook.title = title;
    subbook.directory = "DICT";
    // The first free block for the builder to lay the subbook out from; an empty subbook starts at
    // 0.
    uint32_t next = 0;
    ebmake::AddSearchableEntries(subbook, Entries(), {.leafEntryLimit = leafLimit}, next);
    plan.subbooks.push_back(subbook);
    return plan;
}

// Counts every Cancelled() call and answers true once the count passes cancelAfter. With
// cancelAfter 2 the first two calls return false and the third returns true. The default is far
// beyond what these searches ask, so they run to the end. Percents and texts are kept in the order
// the search reports them.
class RecordingProgress : public eb::SearchProgress {
public:
    bool Cancelled() override { return ++asked > cancelAfter; }
    void SetPercent(int percent) override { percents.push_back(percent); }
    void SetStatusText(std::string_view text) override { texts.emplace_back(text); }
    int asked = 0;
    int cancelAfter = 1 << 30;
    std::vector<int> percents;
    std::vector<std::string> texts;
};

// Members are built in declaration order, so notifier exists before the context that takes it, and
// the context before the book that takes it.
class SearchRules : public ::testing::Test {
protected:
    void Scan() { ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok); }
    // The word is given in UTF-8 and passed to Search as UTF-16; subbook 0 is the only subbook in
    // most of these books.
    eb::Status Run(eb::Searcher& searcher, const std::string& word, int method, int subbook = 0) {
        return searcher.Search(subbook, eb::Utf8ToUtf16(word), method);
    }
    // Reads each hit's heading back from the book, in list order, and pairs it with the hit's
    // subbook. It selects the hit's subbook first, because the heading position is only meaningful
    // within that subbook. One trailing newline is dropped. The key is converted JIS to Shift JIS
    // to UTF-16 to UTF-8, and "?" stands in when the JIS conversion fails.
    std::vector<std::pair<int, std::string>> Headings() {
        std::vector<std::pair<int, std::string>> found;
        for (const eb::Hit& hit : context.hits.hits()) {
            std::string key;
            book.SelectSubbook(hit.subbook);
            book.file().Seek(static_cast<int32_t>(hit.headingPosition));
            book.DecodeKeyText(key, 1);
            if (!key.empty() && key.back() == '\n') key.pop_back();
            found.emplace_back(hit.subbook, eb::Utf16ToUtf8(eb::ToUtf16(eb::JisStringToSjis(key).value_or("?"))));
        }
        return found;
    }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book book{context};
};

TEST_F(SearchRules, GroupSearchesItsMembersInTableOrder) {
    ebmake::WriteBook(dir / "a", Book(ebmake::BookKind::EB, "一"));
    ebmake::WriteBook(dir / "b", Book(ebmake::BookKind::EPWING, "二"));
    context.groupNames[0] = u"両方";
    Scan();
    // The two subbooks take entries 0 and 1, so the group named before the scan comes right after
    // them at entry 2.
    ASSERT_EQ(context.subbooks.FirstGroupEntry(), 2);
    for (eb::TitleGroup& member : context.subbooks.titleGroups()) member.mask = 1;
    const int group = context.subbooks.FirstGroupEntry();
    eb::Searcher searcher(book);
    // An exact search on the group entry searches each member in turn and gives one hit per book,
    // in subbook order 0 then 1.
    EXPECT_EQ(Run(searcher, "日本", eb::kMethodExact, group), eb::Status::Ok);
    ASSERT_EQ(context.hits.Count(), 2u);
    EXPECT_EQ(context.hits.Get(0).subbook, 0);
    EXPECT_EQ(context.hits.Get(1).subbook, 1);
    // Full text is offered for the group, because every member has text. Neither the group nor
    // subbook 0 offers the menu method, since Book() writes no menu index.
    EXPECT_EQ(eb::IsMethodAvailable(book, group, eb::kMethodFullText, {}), eb::Status::Ok);
    EXPECT_EQ(eb::IsMethodAvailable(book, group, eb::kMethodMenu, {}), eb::Status::MethodNotOffered);
    EXPECT_EQ(eb::IsMethodAvailable(book, 0, eb::kMethodMenu, {}), eb::Status::MethodNotOffered);
    EXPECT_EQ(eb::IsMethodAvailable(book, 0, eb::kMethodSuffix, {}), eb::Status::Ok);
}

TEST_F(SearchRules, OneEntryThroughTwoKeysIsListedOnce) {
    ebmake::WriteBook(dir / "a", Book(ebmake::BookKind::EPWING, "一"));
    Scan();
    eb::Searcher searcher(book);
    // 日本 and 日本国 both lead to the first entry.
    EXPECT_EQ(Run(searcher, "日本", eb::kMethodPrefix), eb::Status::Ok);
    // The prefix search reaches the first entry through both 日本 and 日本国, but it is listed only
    // once, followed by 日本語.
    EXPECT_EQ(Headings(), (std::vector<std::pair<int, std::string>>{{0, "日本"}, {0, "日本語"}}));
    // Adding the positions of a hit already in the list is refused, rather than creating a second
    // copy.
    EXPECT_EQ(searcher.AddHit(0, context.hits.Get(0).headingPosition, context.hits.Get(0).textPosition),
              eb::Status::DuplicateHit);
}

// Long hit lists keep their positions in a table: the same rules must hold
// there, through a prefix search, a keyword intersection and a late AddHit.
TEST_F(SearchRules, LongHitListsKeepEveryRule) {
    // 150 entries, x000 to x149, each with two keys (the word and the word plus "y"). Every entry
    // has the keyword "common". The 100 entries whose number is not a multiple of 3 also have
    // "some", and the 75 even entries also have "ab". All three keywords appear together on 50
    // entries, those with i % 6 equal to 2 or 4.
    std::vector<SearchableEntry> entries;
    for (int i = 0; i < 150; ++i) {
        char name[8];
        // "x149" is four characters plus the terminating zero, which fits in the eight bytes.
        std::snprintf(name, sizeof name, "x%03d", i);
        const std::string word = name;
        std::vector<std::string> keywords{"common"};
        if (i % 3 != 0) keywords.push_back("some");
        if (i % 2 == 0) keywords.push_back("ab");
        entries.push_back({{word, word, "本文"}, {word, word + "y"}, keywords});
    }
    ebmake::BookSpec plan;
    ebmake::SubbookSpec subbook;
    subbook.title = "長い";
    subbook.directory = "LONG";
    uint32_t next = 0;
    ebmake::AddSearchableEntries(subbook, entries, {}, next);
    plan.subbooks.push_back(subbook);
    ebmake::WriteBook(dir / "a", plan);
    Scan();
    eb::Searcher searcher(book);

    // Headings show the letters and digits full-width.
    const auto shown = [](int i) {
        char name[8];
        std::snprintf(name, sizeof name, "X%03d", i);
        std::u16string wide;
        // Adding 0xFF00 to (c - 0x20) gives the full-width form of an ASCII character: 'X' (0x58)
        // becomes U+FF38 and '1' (0x31) becomes U+FF11.
        for (const char c : std::string(name)) wide += static_cast<char16_t>(0xFF00 + (c - 0x20));
        return std::pair<int, std::string>{0, eb::Utf16ToUtf8(wide)};
    };

    // The prefix "x" matches all 300 keys, two for each entry.
    EXPECT_EQ(Run(searcher, "x", eb::kMethodPrefix), eb::Status::Ok);
    ASSERT_EQ(context.hits.Count(), 150u);  // each entry once, though two keys lead to it
    // The hits are in key order, so the last one is X149.
    EXPECT_EQ(Headings().back(), shown(149));
    // Position 120 is deep in the list, so the duplicate check must also cover hits past the first
    // ones.
    const eb::Hit& late = context.hits.Get(120);
    EXPECT_EQ(searcher.AddHit(0, late.headingPosition, late.textPosition), eb::Status::DuplicateHit);

    // Longest term first: 150 hits, 100 kept by the second term, and the
    // third marks among those 100 at their new places (even, not x3).
    EXPECT_EQ(Run(searcher, "ab some common", eb::kMethodBodyKeyword), eb::Status::Ok);
    // Expected: the 50 headings whose number is even and not a multiple of 3, in ascending order.
    std::vector<std::pair<int, std::string>> evenNotThird;
    for (int i = 0; i < 150; ++i)
        if (i % 2 == 0 && i % 3 != 0) evenNotThird.push_back(shown(i));
    EXPECT_EQ(Headings(), evenNotThird);
    // A new keyword search starts a fresh list rather than narrowing the last one, so "common"
    // alone gives all 150 entries again.
    EXPECT_EQ(Run(searcher, "common", eb::kMethodBodyKeyword), eb::Status::Ok);
    EXPECT_EQ(context.hits.Count(), 150u);
}

TEST_F(SearchRules, PrefixOfTheLastKeyOfEachLeafGoesOnToTheNext) {
    ebmake::WriteBook(dir / "a", Book(ebmake::BookKind::EB, "一", 1));
    Scan();
    eb::Searcher searcher(book);
    // "ab" matches AB, ABC and ABD but not A, which is shorter than the prefix.
    EXPECT_EQ(Run(searcher, "ab", eb::kMethodPrefix), eb::Status::Ok);
    EXPECT_EQ(Headings(), (std::vector<std::pair<int, std::string>>{{0, "ＡＢ"}, {0, "ＡＢＣ"}, {0, "ＡＢＤ"}}));
    // One entry a leaf: the walk goes down the branches once, then along three
    // leaves and the one after them that ends it, reading no page twice.
    std::vector<uint32_t> pages = searcher.pagesRead();
    // At least one branch page, plus the three matching leaves, plus the leaf that ends the walk:
    // 1 + 3 + 1 = 5.
    EXPECT_GE(pages.size(), 5u);
    // After sorting, any page read twice would sit next to itself, and adjacent_find would find
    // it.
    std::ranges::sort(pages);
    EXPECT_EQ(std::ranges::adjacent_find(pages), pages.end());
}

TEST_F(SearchRules, FullHitListKeepsWhatItHasAndSaysSo) {
    ebmake::WriteBook(dir / "a", Book(ebmake::BookKind::EPWING, "一"));
    Scan();
    // The list now holds at most two hits, while a prefix search for "A" matches four entries (A,
    // AB, ABC, ABD).
    context.hits.SetLimit(2);
    eb::Searcher searcher(book, {.englishEndingCorrection = false});
    // A full list still ends in Ok with the first two hits kept, and the user is told once; the
    // notice text gives the number of hits shown.
    EXPECT_EQ(Run(searcher, "A", eb::kMethodPrefix), eb::Status::Ok);
    EXPECT_EQ(context.hits.Count(), 2u);
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].text, "ﾒﾓﾘ不足により該当項目をすべて表示できません\n最初の2項目のみ表示されます");
}

TEST_F(SearchRules, FullTextShowsProgressAndStopsOnCancel) {
    ebmake::WriteBook(dir / "a", Book(ebmake::BookKind::EPWING, "一"));
    Scan();
    RecordingProgress progress;
    eb::Searcher searcher(book, {}, &progress);
    EXPECT_EQ(Run(searcher, "日本", eb::kMethodFullText), eb::Status::Ok);
    EXPECT_EQ(context.hits.Count(), 2u);  // "日本" twice in the first entry: one hit
    // The first text names the subbook being searched, then each new hit updates the running
    // count.
    EXPECT_EQ(progress.texts, (std::vector<std::string>{"一を検索中", "1件見つかりました", "2件見つかりました"}));
    EXPECT_EQ(progress.percents.back(), 100);

    // A walk over every entry, not one from the entries the first search
    // mapped, which looks at too few of them to be asked twice.
    context.entryMaps.Clear();
    // Cancelled() answers true on its third call, so the search stops partway through the entries.
    RecordingProgress cancelling;
    cancelling.cancelAfter = 2;
    eb::Searcher cancelled(book, {}, &cancelling);
    EXPECT_EQ(Run(cancelled, "文字", eb::kMethodFullText), eb::Status::Cancelled);
    // The cancelled word 文字 is not added to the history, while 日本 from the finished search stays
    // in it.
    EXPECT_EQ(context.searchHistory.words(), std::deque<std::u16string>{u"日本"});
}

TEST_F(SearchRules, FullTextReadsAnEntryRunningToTheAreaEndWithNoEndCode) {
    ebmake::BookSpec plan;
    ebmake::SubbookSpec subbook;
    subbook.title = "端";
    subbook.directory = "DICT";
    uint32_t next = 0;
    // The returned area gives the block of the text, where the last entry's end code is
    // overwritten below.
    const ebmake::TextArea area = ebmake::AddSearchableEntries(subbook, Entries(), {}, next);
    // The last entry's text goes on over its end code to the area's last byte.
    std::vector<uint8_t>& text = subbook.blocks[area.startBlock];
    // The two-byte code that ends an entry's text.
    const uint8_t endCode[] = {0x1F, 0x03};
    // find_end finds the last occurrence, which is the end code of the last entry (ABD).
    const auto areaEnd = std::find_end(text.begin(), text.end(), std::begin(endCode), std::end(endCode));
    ASSERT_NE(areaEnd, text.end());
    const std::vector<uint8_t> filler = ebmake::EncodeText("あ"), last = ebmake::EncodeText("終");
    // Overwrites everything from that end code to the end of the block with two-byte "あ"
    // characters. The loop relies on this length being even, so that it lands exactly on
    // text.end().
    for (auto at = areaEnd; at != text.end(); at += 2) std::copy(filler.begin(), filler.end(), at);
    // The area's last two bytes become "終", so the text runs out at the area's end with no end
    // code after it.
    std::copy(last.begin(), last.end(), text.end() - 2);
    plan.subbooks.push_back(subbook);
    ebmake::WriteBook(dir / "a", plan);
    Scan();

    eb::Searcher searcher(book);
    // "終" sits at the very end, "あ終" straddles the last two characters, and "ああ" lies within the
    // filler; each must be found in the last entry only.
    for (const char* word : {"終", "あ終", "ああ"}) {
        EXPECT_EQ(Run(searcher, word, eb::kMethodFullText), eb::Status::Ok) << word;
        EXPECT_EQ(Headings(), (std::vector<std::pair<int, std::string>>{{0, "ＡＢＤ"}})) << word;
    }
    // Reading up to the area's end raises no notice.
    EXPECT_TRUE(notifier.notices.empty());
}

TEST_F(SearchRules, CompoundIndexServesBodyKeywordsOverEverySerial) {
    ebmake::BookSpec plan;
    ebmake::SubbookSpec subbook;
    subbook.title = "複合";
    subbook.directory = "COMP";
    const ebmake::TextArea area = ebmake::LayOutTextArea({{"x", "甲", "一"}, {"y", "乙", "二"}}, 3);
    ebmake::AddTextArea(subbook, area);
    // The indexes go in the blocks right after the text area.
    uint32_t next = area.startBlock + area.blockCount;
    // An index word that points at entry i's text and heading positions.
    const auto word = [&](const char* text, size_t i) {
        return ebmake::IndexWord{text, area.entries[i].position, area.entries[i].headingPosition};
    };
    // Two groups of words: 赤 alone for entry 0, and 赤 with 青 for entry 1. A keyword search
    // therefore has to look through both groups to find every entry.
    ebmake::AddCompoundIndexes(subbook, {{word("赤", 0)}, {word("赤", 1), word("青", 1)}}, next, {});
    plan.subbooks.push_back(subbook);
    ebmake::WriteBook(dir / "a", plan);
    Scan();
    eb::Searcher searcher(book);
    // 赤 is found for both entries, with the text and heading positions taken from the compound
    // index.
    EXPECT_EQ(Run(searcher, "赤", eb::kMethodBodyKeyword), eb::Status::Ok);
    ASSERT_EQ(context.hits.Count(), 2u);
    EXPECT_EQ(context.hits.Get(0).textPosition, area.entries[0].position);
    EXPECT_EQ(context.hits.Get(1).headingPosition, area.entries[1].headingPosition);
    // Only entry 1 has both 青 and 赤, so the intersection keeps one hit.
    EXPECT_EQ(Run(searcher, "青 赤", eb::kMethodBodyKeyword), eb::Status::Ok);
    EXPECT_EQ(context.hits.Count(), 1u);

    // With the compound index turned off, this book has no index for body keywords, so the search
    // finds nothing and the method is not offered.
    eb::Searcher without(book, {.useCompoundIndex = false});
    EXPECT_EQ(Run(without, "赤", eb::kMethodBodyKeyword), eb::Status::NothingFound);
    EXPECT_EQ(eb::IsMethodAvailable(book, 0, eb::kMethodBodyKeyword, {.useCompoundIndex = false}),
              eb::Status::MethodNotOffered);
}

TEST_F(SearchRules, HistoryKeepsFiftyNewestFirstWithoutDuplicates) {
    eb::SearchHistory history;
    // Records "0" to "59"; sixty words overflow the limit of fifty, so "0" to "9" are dropped.
    for (int i = 0; i < 60; ++i) history.Record(eb::Utf8ToUtf16(std::to_string(i)));
    // Recording "30" again moves it to the front instead of adding a copy. The list becomes 30, 59
    // … 31, 29 … 10, which is still fifty words long with 10 last.
    history.Record(u"30");
    ASSERT_EQ(history.words().size(), 50u);
    EXPECT_EQ(history.words()[0], u"30");
    EXPECT_EQ(history.words()[1], u"59");
    EXPECT_EQ(history.words().back(), u"10");
    EXPECT_EQ(std::count(history.words().begin(), history.words().end(), u"30"), 1);
}

TEST_F(SearchRules, UnsearchableWordIsToldAndFindsNothing) {
    ebmake::WriteBook(dir / "a", Book(ebmake::BookKind::EPWING, "一"));
    Scan();
    eb::Searcher searcher(book);
    // The word is one character outside the Basic Multilingual Plane, written as a surrogate pair.
    EXPECT_EQ(searcher.Search(0, u"\U0001F600", eb::kMethodExact), eb::Status::NothingFound);
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].text, eb::kUnsearchableWordText);
    EXPECT_EQ(notifier.notices[0].caption, "ｴﾗｰ");
}

}  // namespace
