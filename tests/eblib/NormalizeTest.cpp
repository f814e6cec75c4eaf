#include "Normalize.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Codes.h"

namespace {

using eb::Utf16ToUtf8;
using eb::Utf8ToUtf16;

// JIS pairs of readable text through the plain code conversions (tested on
// their own), so the key forms are checked against an independent fixture.
std::string Jis(std::string_view utf8) {
    bool lossy = false;
    const std::optional<std::string> jis = eb::SjisStringToJis(eb::ToSjis(Utf8ToUtf16(utf8), &lossy));
    if (lossy || !jis) throw std::runtime_error("fixture text has no JIS form");
    return *jis;
}

// Readable text of JIS pairs, for comparing and for failure messages.
std::string Text(std::string_view jis) {
    const std::optional<std::string> sjis = eb::JisStringToSjis(jis);
    if (!sjis || jis.size() % 2 != 0) return "<not JIS pairs>";
    return Utf16ToUtf8(eb::ToUtf16(*sjis));
}

std::vector<std::string> Utf8List(const std::vector<std::u16string>& words) {
    std::vector<std::string> list;
    for (const std::u16string& word : words) list.push_back(Utf16ToUtf8(word));
    return list;
}

// ---- English endings

struct EndingCase {
    const char* word;
    std::vector<std::string> candidates;
};

// Each chain worked out by hand from the rule tables; every table appears.
// These are the forms an exact search tries, short ones included.
const EndingCase kEndingCases[] = {
    {"studied", {"studied", "study"}},                // *ed, *ied
    {"running", {"running", "run"}},                  // *ing, *nning
    {"flies", {"flies", "fly", "f"}},                 // ?ies is for four letters; then fly loses *ly
    {"lies", {"lies", "lie"}},                        // ?ies
    {"making", {"making", "make"}},                   // *@#ing, then !*@@#ing
    {"looking", {"looking", "look"}},                 // double vowel: !*@@#ing fails, *ing
    {"tried", {"tried", "try"}},                      // *ied
    {"formulae", {"formulae", "formula"}},            // *ae
    {"glass", {"glass", "glas", "gla"}},              // one s per run
    {"happiness", {"happiness", "happy"}},            // *iness
    {"stopped", {"stopped", "stop"}},                 // *pped
    {"bigger", {"bigger", "big"}},                    // *gger
    {"biggest", {"biggest", "bigg"}},                 // *est
    {"typist", {"typist", "type"}},                   // *ypist
    {"readable", {"readable", "read"}},               // *@@#able
    {"urgency", {"urgency", "urgent"}},               // *ncy
    {"quickly", {"quickly", "quick"}},                // *ly
    {"crying", {"crying", "cry"}},                    // *ying, then *ying - ing
    {"dying", {"dying", "die"}},                      // *dying
    {"cohesive", {"cohesive", "cohere"}},             // *esive
    {"comparative", {"comparative", "compare"}},      // *@r@tive strips ?tive
    {"STUDIED", {"STUDIED", "STUDY"}},                // letters compare without case
    {"ｓｔｕｄｉｅｄ", {"ｓｔｕｄｉｅｄ", "ｓｔｕｄｙ"}},  // full-width letters are letters
    {"", {""}},
    {"new york", {}},   // a space: no candidates
    {"ｎｅｗ　ｙｏｒｋ", {}},
    {"being", {"being", "be"}},                       // *ing
    // A form stripped to nothing ends the chain: no word is left to search.
    {"ness", {"ness"}},
    {"ed", {"ed"}},
    {"es", {"es"}},
    {"s", {"s"}},
};

TEST(EndingCandidates, FollowTheRuleTables) {
    for (const EndingCase& c : kEndingCases) {
        EXPECT_EQ(Utf8List(eb::BuildEndingCandidates(Utf8ToUtf16(c.word), eb::KeyMatch::Whole)), c.candidates)
            << c.word;
    }
}

// A search by prefix, suffix or keyword never tries a base form of fewer
// than three letters: it would find more than the word typed ever could.
const EndingCase kPartialMatchCases[] = {
    {"flies", {"flies", "fly"}},
    {"fly", {"fly"}},
    {"dness", {"dness"}},
    {"being", {"being"}},
    {"rely", {"rely"}},
    {"ｒｅｌｙ", {"ｒｅｌｙ"}},                      // full-width letters count as letters
    {"*rely", {"*rely"}},                              // the automatic choice's star is no letter
    {"glass", {"glass", "glas", "gla"}},               // three letters are enough
    {"studied", {"studied", "study"}},
    {"ly", {"ly"}},                                    // the word as typed is always searched
    {"new york", {}},
};

TEST(EndingCandidates, PartialMatchesLeaveShortBaseFormsOut) {
    for (const EndingCase& c : kPartialMatchCases) {
        EXPECT_EQ(Utf8List(eb::BuildEndingCandidates(Utf8ToUtf16(c.word), eb::KeyMatch::Partial)), c.candidates)
            << c.word;
    }
}

struct PatternCase {
    const char* pattern;
    const char* word;
    bool matches;
};

const PatternCase kPatternCases[] = {
    {"*", "", true},
    {"*", "anything", true},
    {"abc", "ABC", true},          // whole word, any case
    {"abc", "xabc", false},        // whole word: length counts
    {"*bc", "xabc", true},         // end of the word
    {"*xabc", "abc", false},       // a word shorter than the pattern
    {"?ies", "lies", true},
    {"?ies", "flies", false},
    {"*@s", "as", true},
    {"*@s", "bs", false},
    {"*#s", "bs", true},
    {"*#s", "us", false},
    {"!*@@#ing", "making", true},  // inverted
    {"!*@@#ing", "looking", false},
    {"!*xyz", "ab", true},         // too short, so not matching, so inverted true
    {"*ing", "ｒｕｎｎｉｎｇ", true},
    {"*ed", "x@d", true},          // a wildcard in the word
    {"*ed", "x?d", true},
    {"*ed", "x#d", false},         // # is no vowel, e is
};

TEST(EndingCandidates, PatternLanguage) {
    for (const PatternCase& c : kPatternCases) {
        EXPECT_EQ(eb::EndingPatternMatches(Utf8ToUtf16(c.pattern), Utf8ToUtf16(c.word)), c.matches)
            << c.pattern << " / " << c.word;
    }
}

// ---- Cleaning and representability

TEST(SearchWord, CleaningTrimsOnlyTheEnds) {
    const std::pair<const char*, const char*> cases[] = {
        {"  word  ", "word"},
        {"\u3000 new york\u3000", "new york"},
        {"\t tab stays", "\t tab stays"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        std::u16string word = Utf8ToUtf16(in);
        eb::CleanSearchWord(word);
        EXPECT_EQ(Utf16ToUtf8(word), out) << in;
    }
}

TEST(SearchWord, JisKeyTakesFullWidthForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "ａｂｃ"},
        {"ｱｲｳ", "アイウ"},
        {"ｶﾞｲﾄﾞ", "ガイド"},  // half-width sound marks join their kana
        {"ﾊﾟﾋﾟ", "パピ"},
        {"ｳﾞ", "ヴ"},
        {"カ゛", "ガ"},
        {"う゛", "う゛"},  // no hiragana vu
        {"カ゜", "カ゜"},  // no semi-voiced ka
        {"ﾝﾞ", "ン゛"},
        {"゛", "゛"},
        {"a\tb\x01", "ａｂ"},  // control characters have no pair
        {"what?", "ｗｈａｔ？"},
    };
    for (const auto& [in, out] : cases) {
        const std::optional<std::string> key = eb::ToJisKey(Utf8ToUtf16(in));
        ASSERT_TRUE(key) << in;
        EXPECT_EQ(Text(*key), out) << in;
    }
}

TEST(SearchWord, OneCharacterWithoutJisFormMakesTheWordUnsearchable) {
    const std::u16string words[] = {
        u"caf\u00E9",         // no code page 932 form
        u"\u9AD9\u6A4B",      // 髙: a code page 932 extension outside JIS X 0208
        u"smile\U0001F600",   // outside the basic plane
        u"broken\xD800",      // lone surrogate
    };
    for (const std::u16string& word : words) EXPECT_FALSE(eb::ToJisKey(word)) << Utf16ToUtf8(word);
}

// ---- Key forms

struct FormCase {
    const char* in;
    const char* out;
};

TEST(KeyForms, RemoveKeySeparators) {
    const FormCase cases[] = {
        {"rock 'n' roll", "ｒｏｃｋｎｒｏｌｌ"},
        {"e.g., x-ray", "ｅｇｘｒａｙ"},
        {"Ａ．Ｂ，Ｃ－Ｄ", "ＡＢＣＤ"},
        {"ア‐イ　ウ", "アイウ"},
        {"あ・い！", "あ・い！"},
    };
    for (const FormCase& c : cases) EXPECT_EQ(Text(eb::RemoveKeySeparators(Jis(c.in))), c.out) << c.in;
}

TEST(KeyForms, UppercaseJis) {
    const FormCase cases[] = {
        {"abcxyzＡＺ", "ＡＢＣＸＹＺＡＺ"},
        {"@[`{0９", "＠［‘｛０９"},
        {"あαя", "あαя"},  // only the Latin letters of the alphanumeric row
    };
    for (const FormCase& c : cases) EXPECT_EQ(Text(eb::UppercaseJis(Jis(c.in))), c.out) << c.in;
}

TEST(KeyForms, KatakanaToHiragana) {
    const FormCase cases[] = {
        {"カタカナ", "かたかな"},
        {"ァンガパ", "ぁんがぱ"},
        {"ヴァヵヶ", "ヴぁヵヶ"},  // no hiragana for ヴ ヵ ヶ
        {"漢字ａー", "漢字ａー"},
    };
    for (const FormCase& c : cases) EXPECT_EQ(Text(eb::KatakanaToHiragana(Jis(c.in))), c.out) << c.in;
}

struct KanaCase {
    const char* in;
    const char* prefix;  // long vowel mark looks back
    const char* suffix;  // long vowel mark looks ahead
};

TEST(KeyForms, NormaliseKana) {
    const KanaCase cases[] = {
        {"がっこう", "かつこう", "かつこう"},
        {"パーティー", "はあていい", "はえてい"},
        {"キャー", "きやあ", "きや"},
        {"ーあ", "あ", "ああ"},
        {"あーー", "あああ", "あ"},
        {"ンーあ", "んあ", "んああ"},  // ん has no vowel
        {"漢ー字かな", "かな", "かな"},  // next to a kanji the mark has no vowel
        {"ヴァイオリン", "うあいおりん", "うあいおりん"},
        {"ヵヶゐゑを", "かけゐゑを", "かけゐゑを"},
        {"ぁぃぅぇぉゃゅょゎ", "あいうえおやゆよわ", "あいうえおやゆよわ"},
        {"ばびぶべぼぱぴぷぺぽ", "はひふへほはひふへほ", "はひふへほはひふへほ"},
        {"ab１２かな", "ＡＢ１２かな", "ＡＢ１２かな"},
        {"・「」！α漢", "", ""},
    };
    for (const KanaCase& c : cases) {
        EXPECT_EQ(Text(eb::NormaliseKana(Jis(c.in), false)), c.prefix) << c.in;
        EXPECT_EQ(Text(eb::NormaliseKana(Jis(c.in), true)), c.suffix) << c.in;
    }
}

TEST(KeyForms, CharacterClasses) {
    struct ClassCase {
        const char* text;
        bool alphabetic;
        bool kana;
    };
    const ClassCase cases[] = {
        {"", true, true},
        {"ＡＢＣ１２", true, false},
        {"！？＆", true, false},
        {"ー", true, true},  // the long vowel mark sits among the symbols
        {"かなカナヴー", false, true},
        {"αя", false, false},
        {"漢字", false, false},
        {"カＡ", false, false},
    };
    for (const ClassCase& c : cases) {
        EXPECT_EQ(eb::IsAlphabeticJis(Jis(c.text)), c.alphabetic) << c.text;
        EXPECT_EQ(eb::IsKanaJis(Jis(c.text)), c.kana) << c.text;
    }
}

TEST(KeyForms, LatinKeys) {
    // Every byte is a character in a Latin book, even one that would lead a
    // Shift_JIS pair.
    EXPECT_EQ(eb::UppercaseLatin("abc xyz\x82z~"), "ABC XYZ\x82Z~");
    EXPECT_EQ(eb::TrimLatinKey("KEY  "), "KEY");
    EXPECT_EQ(eb::TrimLatinKey(" A B "), " A B");
    EXPECT_EQ(eb::TrimLatinKey("   "), "");
}

// ---- Keyword list

struct KeywordCase {
    const char* text;
    std::vector<std::string> keywords;
    const char* line;
};

TEST(KeywordList, ParsesAndFormatsBack) {
    const KeywordCase cases[] = {
        {"\"new york\" city", {"NEW YORK", "CITY"}, "\"new york\" city"},
        {"new \"New York\" city", {"NEW", "NEW YORK", "CITY"}, "new \"new york\" city"},
        {"\"unterminated phrase", {"UNTERMINATED PHRASE"}, "\"unterminated phrase\""},
        {" \t\u3000 ", {}, ""},
        {"\"\" a\"\"b", {"A\"\"B"}, "a\"\"b"},  // a quote inside a word is a letter
        {"\"a b\"c", {"A B", "C"}, "\"a b\" c"},
        {"ｎｅｗ\u3000ｙｏｒｋ", {"ＮＥＷ", "ＹＯＲＫ"}, "ｎｅｗ ｙｏｒｋ"},
        {"\"tab\there\"", {"TAB\tHERE"}, "\"tab\there\""},
        {"\"wide\u3000space\"", {"WIDE\u3000SPACE"}, "\"wide\u3000space\""},
        {"àÿ αβς жѐ", {"Àÿ", "ΑΒς", "ЖЀ"}, "àÿ αβς жѐ"},
    };
    for (const KeywordCase& c : cases) {
        const eb::KeywordList keywords = eb::ParseKeywordList(Utf8ToUtf16(c.text));
        EXPECT_EQ(Utf8List(keywords), c.keywords) << c.text;
        const std::u16string line = eb::FormatKeywordList(keywords);
        EXPECT_EQ(Utf16ToUtf8(line), c.line) << c.text;
        EXPECT_EQ(eb::ParseKeywordList(line), keywords) << c.text;
    }
}

TEST(KeywordList, CaseMappingLeavesSignsAlone) {
    EXPECT_EQ(Utf16ToUtf8(eb::UppercaseText(u"@az[`{×÷ßａｚ")), "@AZ[`{×÷ßＡＺ");
    EXPECT_EQ(Utf16ToUtf8(eb::LowercaseText(u"@AZ[`{×÷ßＡＺ")), "@az[`{×÷ßａｚ");
}

}  // namespace
