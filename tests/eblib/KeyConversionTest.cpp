// The converter-free way of turning search words into JIS keys, set against
// the code page 932 converter it stands in for, and the key buffers a
// searcher reuses from one lookup to the next.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Codes.h"
#include "Normalize.h"

namespace {

using eb::Utf8ToUtf16;

std::string Hex(std::u16string_view word) {
    std::string text;
    char unit[8];
    for (char16_t c : word) {
        std::snprintf(unit, sizeof unit, "U+%04X ", static_cast<unsigned>(c));
        text += unit;
    }
    return text;
}

// What the converter makes of a word: code page 932, then JIS pairs.
std::optional<std::string> ConverterKey(std::u16string_view word) {
    std::u16string printable(word);
    std::erase_if(printable, [](char16_t c) { return c < 0x20; });
    bool lossy = false;
    const std::string sjis = eb::ToSjis(printable, &lossy);
    if (lossy) return std::nullopt;
    return eb::SjisStringToJis(sjis);
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

TEST(FixedJisCode, EveryCharacterWithAFixedCodeHasTheConvertersPair) {
    size_t fixed = 0;
    for (uint32_t unit = 0x20; unit <= 0xFFFF; ++unit) {
        const auto c = static_cast<char16_t>(unit);
        if (IsSurrogate(c)) continue;
        const uint16_t code = eb::FixedJisCode(c);
        if (code == 0) continue;
        ++fixed;
        // A sound mark joins the kana before it, which a word of fixed
        // pairs is not put through.
        EXPECT_NE(code, 0x212B) << Hex(std::u16string(1, c));
        EXPECT_NE(code, 0x212C) << Hex(std::u16string(1, c));
        const std::string pair{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        EXPECT_EQ(ConverterKey(std::u16string(1, c)), pair) << Hex(std::u16string(1, c));
    }
    // Printable ASCII, full-width digits and letters, hiragana, katakana,
    // the long vowel mark and the ideographic space.
    EXPECT_EQ(fixed, 95u + 10 + 26 + 26 + 83 + 86 + 1 + 1);
}

TEST(FixedJisCode, ControlCharactersAndSurrogatesHaveNone) {
    for (char16_t c = 0; c < 0x20; ++c) EXPECT_EQ(eb::FixedJisCode(c), 0) << Hex(std::u16string(1, c));
    EXPECT_EQ(eb::FixedJisCode(0x7F), 0);
    for (uint32_t unit = 0xD800; unit <= 0xDFFF; ++unit) EXPECT_EQ(eb::FixedJisCode(static_cast<char16_t>(unit)), 0);
}

// Words that mix characters with a fixed code, characters the converter
// handles (kanji, half-width kana, symbols), characters without a JIS form
// and control characters. Sound marks are left out: they join the kana
// before them, which the converter's plain pairs do not show.
std::vector<std::u16string> MixedWords() {
    const std::u16string pool =
        u"aZ09 -',.~\\\"`?ぁあがんァアガヴヶー\u3000ＡｚＺ０９"
        u"日本語辞書漢字ｶｱﾝ｡｢・、。〜～￥＼"
        u"\u00E9\u9AD9\u2460\t\x01";
    std::mt19937 random(20240607);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<size_t> length(0, 12);
    std::vector<std::u16string> words;
    for (int i = 0; i < 3000; ++i) {
        std::u16string word;
        for (size_t n = length(random); n > 0; --n) word += pool[pick(random)];
        words.push_back(word);
    }
    return words;
}

TEST(ToJisKey, MixedWordsGiveTheConvertersKey) {
    eb::SjisEncoder encoder;
    std::string reused = "stale bytes of an earlier, longer key";
    size_t converted = 0;
    for (const std::u16string& word : MixedWords()) {
        const std::optional<std::string> expected = ConverterKey(word);
        converted += expected.has_value();
        EXPECT_EQ(eb::ToJisKey(word), expected) << Hex(word);
        EXPECT_EQ(eb::ToJisKey(word, encoder, reused), expected.has_value()) << Hex(word);
        if (expected) {
            EXPECT_EQ(reused, *expected) << Hex(word);
        }
    }
    // Both outcomes are exercised.
    EXPECT_GT(converted, 100u);
    EXPECT_LT(converted, 2900u);
}

TEST(ToJisKey, SoundMarksJoinWhicheverWayTheKanaCame) {
    eb::SjisEncoder encoder;
    std::string key = "left over";
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"カ゛", "ガ"}, {"ｶﾞ", "ガ"}, {"は゜", "ぱ"}, {"ﾊﾟﾝ", "パン"}, {"ウ゛", "ヴ"}, {"ん゛", "ん゛"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(eb::ToJisKey(Utf8ToUtf16(c.in), encoder, key)) << c.in;
        EXPECT_EQ(key, eb::SjisStringToJis(eb::ToSjis(Utf8ToUtf16(c.out)))) << c.in;
    }
}

// ---- Buffers kept between lookups

TEST(KeyBuffers, AShorterResultLeavesNothingOfTheLongerOneBefore) {
    const std::string longKey = *eb::ToJisKey(u"ＡＢＣＤＥＦＧＨ・がっこう");
    std::string buffer = longKey;
    eb::NormaliseKanaInto(*eb::ToJisKey(u"かー"), false, buffer);
    EXPECT_EQ(buffer, *eb::ToJisKey(u"かあ"));
    eb::NormaliseKanaInto(*eb::ToJisKey(u"ーか"), true, buffer);
    EXPECT_EQ(buffer, *eb::ToJisKey(u"あか"));

    buffer = *eb::ToJisKey(u"a-b c");
    eb::RemoveKeySeparatorsInPlace(buffer);
    EXPECT_EQ(buffer, *eb::ToJisKey(u"abc"));

    buffer = *eb::ToJisKey(u"あいう");
    eb::ReversePairs(buffer);
    EXPECT_EQ(buffer, *eb::ToJisKey(u"ういあ"));
}

TEST(KeyBuffers, AKeywordListReusedForFewerWordsHoldsOnlyThose) {
    eb::KeywordList list = eb::ParseKeywordList(u"first \"second phrase\" third fourth");
    eb::ParseKeywordList(u"ab", list);
    EXPECT_EQ(list, eb::KeywordList{u"AB"});
    eb::ParseKeywordList(u"one two three", list);
    EXPECT_EQ(list, (eb::KeywordList{u"ONE", u"TWO", u"THREE"}));
    eb::ParseKeywordList(u"   ", list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
