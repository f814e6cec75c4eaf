// The full-text search that passes over entries without decoding them gives
// exactly what decoding every entry gives (FullTextReference.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "FullTextReference.h"
#include "FullTextScan.h"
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

Outcome Search(eb::Book& book, eb::RecordingNotifier& notifier, const std::u16string& word) {
    book.context().damage.BeginOperation();
    eb::Searcher searcher(book);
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
        std::vector<ebmake::SearchableEntry> entries;
        for (int i = 0; i < 2000; ++i) {
            const std::string name = "e" + std::to_string(i);
            entries.push_back({{name, "見出し" + std::to_string(i), Body(random)}, {}, {}});
        }
        ebmake::WriteSearchableBook(dir_.path(), ebmake::BookKind::EPWING, "本", "SUB", entries, {});
        ASSERT_EQ(eb::ScanBooks(context_, dir_.path()), eb::Status::Ok);
        TakeNotices(notifier_);
    }

    void ExpectSameAsReference(const std::u16string& word) {
        const Outcome expected = ReferenceScan(book_, notifier_, word);
        const Outcome found = Search(book_, notifier_, word);
        EXPECT_EQ(found.hits, expected.hits) << eb::Utf16ToUtf8(word);
        EXPECT_EQ(found.notices, expected.notices) << eb::Utf16ToUtf8(word);
        ++compared_;
        if (!expected.hits.empty()) ++withHits_;
    }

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
        if (const std::optional<int32_t> next = skim.PassOver(static_cast<uint32_t>(position))) {
            position = *next;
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
