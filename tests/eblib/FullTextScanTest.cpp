// The full-text search that passes over entries without decoding them gives
// exactly what decoding every entry gives (FullTextReference.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "Ebzip.h"
#include "FullTextReference.h"
#include "FullTextScan.h"
#include "FullTextWalk.h"
#include "Indexes.h"
#include "Normalize.h"
#include "Search.h"
#include "TestSupport.h"
#include "TextAreaWalk.h"

namespace {

using ebtest::TempDir;

struct Outcome {
    std::vector<uint32_t> hits;
    std::vector<std::string> notices;
    bool operator==(const Outcome&) const = default;
};

std::vector<std::string> TakeNotices(eb::RecordingNotifier& notifier) {
    std::vector<std::string> texts;
    for (const auto& notice : notifier.notices) texts.push_back(notice.text);
    notifier.notices.clear();
    return texts;
}

Outcome ReferenceScan(eb::Book& book, eb::RecordingNotifier& notifier, const std::u16string& word) {
    book.context().damage.BeginOperation();
    Outcome outcome;
    if (book.SelectSubbook(0) == eb::Status::Ok) outcome.hits = ebtest::DecodeEveryEntry(book, word, false);
    outcome.notices = TakeNotices(notifier);
    return outcome;
}

// How a search finds the entries: walking them on one thread, or on two
// however small the area, or from the entry map such a walk left.
enum class Walk { OneThread, TwoThreads, MappedByOneThread, MappedByTwoThreads };
constexpr Walk kWalks[] = {Walk::OneThread, Walk::TwoThreads, Walk::MappedByOneThread, Walk::MappedByTwoThreads};

eb::SearchOptions WalkOptions(Walk walk) {
    eb::SearchOptions options;
    options.fullTextThreads = walk == Walk::OneThread || walk == Walk::MappedByOneThread ? 1 : 2;
    options.fullTextSplitFrom = 0;
    return options;
}

// Leaves the entry map of a walk with `walk`'s threads behind when `walk`
// searches from one, and none otherwise.
void PrepareEntryMap(eb::Book& book, eb::RecordingNotifier& notifier, Walk walk) {
    book.context().entryMaps.Clear();
    if (walk != Walk::MappedByOneThread && walk != Walk::MappedByTwoThreads) return;
    eb::Searcher searcher(book, WalkOptions(walk));
    searcher.Search(0, u"見出", eb::kMethodFullText);
    ASSERT_GT(book.context().entryMaps.Bytes(), 0u);
    TakeNotices(notifier);
}

Outcome Search(eb::Book& book, eb::RecordingNotifier& notifier, const std::u16string& word, Walk walk) {
    PrepareEntryMap(book, notifier, walk);
    book.context().damage.BeginOperation();
    eb::Searcher searcher(book, WalkOptions(walk));
    searcher.Search(0, word, eb::kMethodFullText);
    Outcome outcome;
    for (const eb::Hit& hit : book.context().hits.hits()) outcome.hits.push_back(hit.textPosition);
    outcome.notices = TakeNotices(notifier);
    return outcome;
}

// Entry text from a small vocabulary, with what makes key text differ from
// the raw bytes: attribute codes inside words, spaces, small letters, gaiji,
// hidden text, references, bytes of code 0x2E, codes the decoder must act
// on, line breaks that start a new entry inside a body, and contexts that
// end and begin again in the middle of an entry.
std::string Body(std::mt19937& random) {
    static const char* const pieces[] = {
        "日本", "辞書", "文字", "本文", "言葉", "意味", "の", "は", "を", "。", "abc", "ABC", "Dog", "ｄｏｇ",
        "日{b}本{/b}", "辞{em}書{/em}", "文　字", "本{u}文{/u}", "{hide}日本{/hide}", "{gaiji A121}日",
        "{half}abc{/half}", "{color 1112}言葉{/color}", "{sub}意{/sub}味", "{code 2E}{unit 0041}BC",
        "{code 6C}", "{code FB}本文{code FC}", "\n{indent 1}{key}見出{/key}日本", "{code 03}{code 02}本文",
        "\n{indent 3}二行目", "{code 4C}{unit 0001}", "{unit A123}本", "{ref e0}参照{/ref}", "{code 0A}{code 09}{unit 0001}{code 41}{unit 0100}本",
    };
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::string body = "{indent 2}";
    const int count = std::uniform_int_distribution<int>(1, 14)(random);
    for (int i = 0; i < count; ++i) body += pieces[piece(random)];
    return body;
}

class FullTextScan : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(22);
        for (int i = 0; i < 2000; ++i) {
            const std::string name = "e" + std::to_string(i);
            entries_.push_back({{name, "見出し" + std::to_string(i), Body(random)}, {}, {}});
        }
        ebmake::WriteSearchableBook(dir_.path(), ebmake::BookKind::EPWING, "本", "SUB", entries_, {});
        ASSERT_EQ(eb::ScanBooks(context_, dir_.path()), eb::Status::Ok);
        TakeNotices(notifier_);
    }

    void ExpectSameAsReference(const std::u16string& word) {
        const Outcome expected = ReferenceScan(book_, notifier_, word);
        for (const Walk walk : kWalks) {
            const Outcome found = Search(book_, notifier_, word, walk);
            EXPECT_EQ(found.hits, expected.hits) << eb::Utf16ToUtf8(word) << ", walk " << int(walk);
            EXPECT_EQ(found.notices, expected.notices) << eb::Utf16ToUtf8(word) << ", walk " << int(walk);
        }
        ++compared_;
        if (!expected.hits.empty()) ++withHits_;
    }

    std::vector<ebmake::SearchableEntry> entries_;
    TempDir dir_;
    eb::RecordingNotifier notifier_;
    eb::BookContext context_{notifier_};
    eb::Book book_{context_};
    int compared_ = 0;
    int withHits_ = 0;
};

TEST_F(FullTextScan, WordsOfTheSearchTestsFindWhatDecodingEveryEntryFinds) {
    for (const std::u16string word : {u"動物", u"動物 友", u"アルファベット", u"DOG", u"dog", u"MOVE", u"breakfast",
                                      u"【", u"日本", u"文字", u"終", u"あ終", u"ああ", u"ABC", u"abc", u"日本 辞書",
                                      u"本", u"見出", u"文字 ABC", u"BC", u"ＤＯＧ", u"意味"}) {
        ExpectSameAsReference(word);
    }
    EXPECT_GE(withHits_, 10);
}

// Most entries of the book are passed over for a word none of them holds;
// those with codes the decoder acts on are decoded.
TEST_F(FullTextScan, PassesOverEntriesThatCannotHoldTheWord) {
    ASSERT_EQ(book_.SelectSubbook(0), eb::Status::Ok);
    eb::TextAreaWalk walk(book_);
    eb::TextAreaSkim skim(book_, walk, *eb::FullTextTerms(u"稀有", false), false);
    int passed = 0, decoded = 0;
    for (int32_t position = static_cast<int32_t>(walk.start()); position >= 0;) {
        if (const auto skimmed = skim.Skim(static_cast<uint32_t>(position)); skimmed && !skimmed->mayHold) {
            position = skimmed->next;
            ++passed;
            continue;
        }
        ++decoded;
        book_.file().Seek(position);
        std::string key;
        position = walk.Next(position, book_.DecodeKeyText(key, 0, static_cast<int32_t>(walk.end())));
    }
    EXPECT_GT(passed, 1000);
    EXPECT_GT(decoded, 100);
}

// A few hundred words drawn from the characters the book holds, one to four
// characters long, some as two terms.
TEST_F(FullTextScan, RandomWordsFindWhatDecodingEveryEntryFinds) {
    const std::u16string characters = u"日本辞書文字言葉意味のはを。見出二行目参照abcdogABCDOGｄｏｇ";
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, characters.size() - 1);
    for (int i = 0; i < 300; ++i) {
        std::u16string word;
        const int length = std::uniform_int_distribution<int>(1, 4)(random);
        for (int c = 0; c < length; ++c) word += characters[pick(random)];
        if (i % 5 == 0) word += u" " + std::u16string(1, characters[pick(random)]);
        ExpectSameAsReference(word);
    }
    EXPECT_GE(withHits_, 80);
}

// A text file cut short three quarters into its text area: the entry at the
// cut is reported as damage, on two threads as on one, and the hits are
// those of decoding every entry.
TEST_F(FullTextScan, DamageInTheSecondHalfIsToldAsOnOneThread) {
    ASSERT_EQ(book_.SelectSubbook(0), eb::Status::Ok);
    const eb::TextAreaWalk walk(book_);
    const std::filesystem::path text = dir_.path() / "SUB" / "DATA" / "HONMON";
    std::filesystem::resize_file(text, walk.start() + (walk.end() - walk.start()) * 3 / 4 + 1);
    book_.CloseFile();
    for (const std::u16string word : {u"日本", u"稀有", u"見出"}) ExpectSameAsReference(word);
    EXPECT_EQ(withHits_, 2);
    EXPECT_FALSE(ReferenceScan(book_, notifier_, u"日本").notices.empty());
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes a text file again as an EBZIP file (level 0) whose slice holding
// `position` cannot be inflated.
void GarbleSlice(eb::Book& book, const std::filesystem::path& text, size_t position) {
    const std::vector<uint8_t> plain = ReadBytes(text);
    std::vector<uint8_t> packed = ebmake::EncodeEbzip(plain, 0);
    // The index after the 22-byte header has three-byte offsets for a file
    // of this size.
    ASSERT_GT(plain.size(), 0xFFFFu);
    ASSERT_LE(plain.size(), 0xFFFFFFu);
    const size_t slice = position / 2048;
    const auto offset = [&](size_t i) {
        return static_cast<std::ptrdiff_t>(packed[22 + 3 * i] << 16 | packed[23 + 3 * i] << 8 | packed[24 + 3 * i]);
    };
    std::fill(packed.begin() + offset(slice), packed.begin() + offset(slice + 1), 0xFF);
    std::filesystem::remove(text);
    ebtest::WriteBytes(text.string() + ".ebz", packed);
    book.CloseFile();
}

// A compressed text file with a garbled slice in the middle of its area:
// the entry over it is damage, and the entries of the contexts after it are
// searched as ever, from the entry map too.
TEST_F(FullTextScan, EntriesAfterADamagedSliceAreSearched) {
    ASSERT_EQ(book_.SelectSubbook(0), eb::Status::Ok);
    const eb::TextAreaWalk walk(book_);
    GarbleSlice(book_, dir_.path() / "SUB" / "DATA" / "HONMON", walk.start() + (walk.end() - walk.start()) / 2);
    // The last word stands only in the last entry, far past the damage.
    for (const std::u16string word : {u"日本", u"稀有", u"見出", u"ABC", u"見出し1999"}) ExpectSameAsReference(word);
    EXPECT_EQ(ReferenceScan(book_, notifier_, u"見出し1999").hits.size(), 1u);
    EXPECT_FALSE(ReferenceScan(book_, notifier_, u"日本").notices.empty());
}

// Damage between two text contexts, in bytes that belong to no entry: the
// walk goes on at the next context, and so does the search from the entry
// map, although no entry between the damage and the one entry holding the
// word has to be decoded.
TEST(FullTextDamage, EntriesAfterDamageBetweenContextsAreSearched) {
    TempDir dir;
    std::vector<ebmake::SearchableEntry> entries;
    std::string gap;
    for (int i = 0; i < 3000; ++i) gap += "ぁ";
    for (int i = 0; i < 600; ++i) {
        const std::string name = "e" + std::to_string(i);
        const std::string body = i == 599 ? "最後の稀有な言葉" : "普通の説明文がここに続きます。";
        entries.push_back({{name, "見出し" + std::to_string(i), "{indent 2}" + body + "{code 03}" +
                                                                     (i == 300 ? gap : "") + "{code 02}"},
                           {},
                           {}});
    }
    ebmake::WriteSearchableBook(dir.path(), ebmake::BookKind::EPWING, "本", "SUB", entries, {});
    eb::RecordingNotifier notifier;
    eb::BookContext context(notifier);
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    eb::Book book(context);
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    const std::filesystem::path text = dir.path() / "SUB" / "DATA" / "HONMON";
    const std::vector<uint8_t> plain = ReadBytes(text);
    const uint8_t small[] = {0x24, 0x21};  // ぁ
    const auto inGap = std::search(plain.begin(), plain.end(), std::begin(small), std::end(small));
    ASSERT_NE(inGap, plain.end());
    GarbleSlice(book, text, static_cast<size_t>(inGap - plain.begin()) + 3000);
    const Outcome expected = ReferenceScan(book, notifier, u"稀有");
    ASSERT_EQ(expected.hits.size(), 1u);
    for (const Walk walk : kWalks) {
        const Outcome found = Search(book, notifier, u"稀有", walk);
        EXPECT_EQ(found.hits, expected.hits) << "walk " << int(walk);
        EXPECT_EQ(found.notices, expected.notices) << "walk " << int(walk);
    }
}

// The entries of a text file written again in another order lie elsewhere,
// in a file of the same size: the map of the old file is not used for it.
TEST_F(FullTextScan, AMapOfTheFileAsItWasIsNotUsed) {
    eb::Searcher(book_).Search(0, u"日本", eb::kMethodFullText);
    ASSERT_GT(context_.entryMaps.Bytes(), 0u);
    const std::filesystem::path text = dir_.path() / "SUB" / "DATA" / "HONMON";
    const auto size = std::filesystem::file_size(text);
    const auto modified = std::filesystem::last_write_time(text);
    std::ranges::reverse(entries_);
    ebmake::WriteSearchableBook(dir_.path(), ebmake::BookKind::EPWING, "本", "SUB", entries_, {});
    ASSERT_EQ(std::filesystem::file_size(text), size);
    // Written within the file clock's step, the file could keep its time.
    std::filesystem::last_write_time(text, modified + std::chrono::seconds(1));
    book_.CloseFile();

    const Outcome expected = ReferenceScan(book_, notifier_, u"日本");
    book_.context().damage.BeginOperation();
    eb::Searcher(book_).Search(0, u"日本", eb::kMethodFullText);
    std::vector<uint32_t> hits;
    for (const eb::Hit& hit : context_.hits.hits()) hits.push_back(hit.textPosition);
    EXPECT_EQ(hits, expected.hits);
}

// Maps past the budget go, the one used longest ago first.
TEST(EntryMaps, KeepWithinTheirBudget) {
    const auto mapOf = [](uint32_t entries) {
        eb::EntryMap map;
        for (uint32_t i = 0; i < entries; ++i) map.Add(2 * i, i % 2 == 0);
        return map;
    };
    const auto key = [](uint64_t file) { return eb::EntryMapKey{{1, file, 300, 4, 5}, 0, 100}; };
    const size_t oneMap = [&] { eb::EntryMap map = mapOf(100); map.Compact(); return map.Bytes(); }();
    eb::EntryMaps maps(2 * oneMap);
    maps.Keep(key(1), mapOf(100));
    maps.Keep(key(2), mapOf(100));
    ASSERT_NE(maps.Find(key(1)), nullptr);  // now used after b
    maps.Keep(key(3), mapOf(100));
    EXPECT_NE(maps.Find(key(1)), nullptr);
    EXPECT_EQ(maps.Find(key(2)), nullptr);
    EXPECT_NE(maps.Find(key(3)), nullptr);
    EXPECT_LE(maps.Bytes(), 2 * oneMap);
    maps.Keep(key(4), mapOf(1000));  // alone over the budget
    EXPECT_EQ(maps.Find(key(4)), nullptr);
    EXPECT_NE(maps.Find(key(3)), nullptr);

    const eb::EntryMap map = mapOf(6);
    EXPECT_EQ(map.NextDecoded(0), 1u);
    EXPECT_EQ(map.NextDecoded(2), 3u);
    EXPECT_EQ(map.NextDecoded(6), 6u);
    EXPECT_EQ(map.EntryHolding(5, 0), 2u);
    EXPECT_EQ(map.EntryHolding(5, 4), 4u);
    EXPECT_EQ(map.EntryHolding(999, 0), 5u);
}

// What the user sees of a search while it runs, and a cancel after so many
// questions.
class RecordedProgress : public eb::SearchProgress {
public:
    explicit RecordedProgress(int cancelAt) : cancelAt_(cancelAt) {}
    bool Cancelled() override { return ++asked_ >= cancelAt_; }
    void SetPercent(int percent) override { shown.push_back(std::to_string(percent) + "%"); }
    void SetStatusText(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;

private:
    int cancelAt_;
    int asked_ = 0;
};

TEST_F(FullTextScan, ProgressAndCancelAsOnOneThread) {
    struct Run {
        eb::Status status;
        std::vector<std::string> shown;
        std::vector<uint32_t> hits;
        bool operator==(const Run&) const = default;
    };
    const auto run = [&](Walk walk, int cancelAt) {
        PrepareEntryMap(book_, notifier_, walk);
        RecordedProgress progress(cancelAt);
        eb::Searcher searcher(book_, WalkOptions(walk), &progress);
        Run result{searcher.Search(0, u"日本", eb::kMethodFullText), progress.shown, {}};
        for (const eb::Hit& hit : context_.hits.hits()) result.hits.push_back(hit.textPosition);
        return result;
    };
    // Cancelled early, in the second half, and never: a cancelled search
    // keeps the hits found before it.
    const Run whole = run(Walk::OneThread, INT32_MAX);
    EXPECT_EQ(run(Walk::TwoThreads, INT32_MAX), whole);
    for (const int cancelAt : {50, 2500}) {
        const Run one = run(Walk::OneThread, cancelAt);
        EXPECT_EQ(run(Walk::TwoThreads, cancelAt), one) << cancelAt;
        EXPECT_LT(one.shown.size(), whole.shown.size()) << cancelAt;
    }
    // From an entry map only the entries that could hold the word are looked
    // at, so progress may show fewer steps, still rising to 100 %, and a
    // cancel comes after fewer entries; the hits and the counts shown are
    // the same.
    const auto split = [](const std::vector<std::string>& shown) {
        std::pair<std::vector<int>, std::vector<std::string>> parts;
        for (const std::string& text : shown) {
            if (text.ends_with('%')) parts.first.push_back(std::stoi(text));
            else parts.second.push_back(text);
        }
        return parts;
    };
    const Run mapped = run(Walk::MappedByOneThread, INT32_MAX);
    EXPECT_EQ(mapped.status, whole.status);
    EXPECT_EQ(mapped.hits, whole.hits);
    const auto [percents, counts] = split(mapped.shown);
    EXPECT_EQ(counts, split(whole.shown).second);
    EXPECT_TRUE(std::ranges::is_sorted(percents));
    EXPECT_EQ(percents.back(), 100);
    const Run cancelled = run(Walk::MappedByTwoThreads, 50);
    ASSERT_LT(cancelled.hits.size(), whole.hits.size());
    EXPECT_TRUE(std::equal(cancelled.hits.begin(), cancelled.hits.end(), whole.hits.begin()));
}

// The walk started from the middle of the area meets the caller's walk at
// once and judges each entry past the middle as the caller would, until the
// first entry whose decoding reports something, which it leaves to the
// caller with everything after it.
TEST_F(FullTextScan, SecondHalfJudgesAsTheCallerWould) {
    ASSERT_EQ(book_.SelectSubbook(0), eb::Status::Ok);
    for (const std::u16string word : {u"日本", u"稀有", u"ABC"}) {
        const std::vector<std::string> terms = *eb::FullTextTerms(word, false);
        eb::FullTextWalker walker(book_, terms, false);
        const uint32_t middle = walker.walk().start() + ((walker.walk().end() - walker.walk().start()) / 2 & ~1u);
        eb::SecondHalfWalk half(context_.subbooks, context_.slices, 0, terms, false, middle);
        int pastTheMiddle = 0, taken = 0;
        bool reported = false;
        for (int32_t position = static_cast<int32_t>(walker.walk().start()); position >= 0;) {
            const auto here = static_cast<uint32_t>(position);
            const std::optional<eb::EntryVerdict> ahead = half.VerdictOn(here);
            const eb::EntryVerdict verdict = walker.Judge(here);
            reported = reported || !TakeNotices(notifier_).empty();
            if (here >= middle) ++pastTheMiddle;
            if (ahead) {
                ++taken;
                EXPECT_FALSE(reported) << eb::Utf16ToUtf8(word) << " at " << here;
                EXPECT_EQ(ahead->holds, verdict.holds) << eb::Utf16ToUtf8(word) << " at " << here;
                EXPECT_EQ(ahead->next, verdict.next) << eb::Utf16ToUtf8(word) << " at " << here;
            }
            position = verdict.next;
        }
        EXPECT_GT(taken, pastTheMiddle / 4) << eb::Utf16ToUtf8(word);
    }
}

TEST(FullTextAnchor, FindsEveryPlaceATermCouldBegin) {
    // 日 = 0x467C, 本 = 0x4B5C, ａ = 0x2361, Ａ = 0x2341.
    const eb::TextAreaSkim::Anchor pair{{0x467C, 0}, eb::TextAreaSkim::Forms{0x4B5C, 0}};
    const eb::TextAreaSkim::Anchor letter{{0x2341, 0x2361}, std::nullopt};
    struct Case {
        std::vector<uint8_t> bytes;
        const eb::TextAreaSkim::Anchor& anchor;
        size_t found;
    };
    // Far in, where the vector loop finds it: a code after the first
    // character, which could stand before the second.
    std::vector<uint8_t> far(144, 0x30);
    far[100] = 0x46, far[101] = 0x7C, far[102] = 0x1F, far[103] = 0xE1;
    const Case cases[] = {
        {{0x30, 0x21, 0x46, 0x7C, 0x4B, 0x5C}, pair, 2},
        {{0x46, 0x7C, 0x30, 0x21, 0x46, 0x7C, 0x21, 0x21}, pair, 4},  // a dropped space may stand between
        {{0x46, 0x7C, 0x30, 0x21}, pair, 4},                          // followed by another character: none
        {far, pair, 100},
        {{0x30, 0x23, 0x61, 0x00}, letter, 1},  // the small letter, on any byte
        {{0x23, 0x41}, letter, 0},
        {{0x23, 0x42, 0x24, 0x61}, letter, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(eb::FindAnchor(c.bytes, c.anchor), c.found);
}

}  // namespace
