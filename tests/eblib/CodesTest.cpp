#include "Codes.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using eb::FullToHalf;
using eb::HalfToFull;
using eb::JisToSjis;
using eb::SjisToJis;

struct CodeCase {
    uint16_t in;
    uint16_t out;
};

// The test's own view of Shift_JIS text: the code of every character in turn,
// double-byte characters as lead << 8 | trail.
std::vector<uint16_t> SjisCodes(std::string_view sjis) {
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < sjis.size(); ++i) {
        const auto byte = static_cast<uint8_t>(sjis[i]);
        const bool lead = (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0;
        if (lead && i + 1 < sjis.size()) {
            codes.push_back(static_cast<uint16_t>(byte << 8 | static_cast<uint8_t>(sjis[++i])));
        } else {
            codes.push_back(byte);
        }
    }
    return codes;
}

// Shift_JIS from readable text, through the converter under test elsewhere in
// this file; a lossy conversion here would be a broken fixture.
std::string Sjis(std::u16string_view text) {
    bool lossy = false;
    std::string sjis = eb::ToSjis(text, &lossy);
    if (lossy) throw std::runtime_error("fixture text has no code page 932 form");
    return sjis;
}

// An independent UTF conversion to check the hand-written one against.
std::string IconvConvert(const char* to, const char* from, const std::string& input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    std::string output(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1)) throw std::runtime_error("iconv failed");
    output.resize(output.size() - outLeft);
    return output;
}

std::u16string FromUtf16le(const std::string& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    }
    return text;
}

TEST(JisToSjis, ConvertsKnownCodesAndRejectsBytesOutsideTheSquare) {
    const CodeCase cases[] = {
        {0x2422, 0x82A0},  // あ
        {0x2521, 0x8340},  // ァ
        {0x3021, 0x889F},  // 亜
        {0x7426, 0xEAA4},  // the last kanji, past the lead-byte gap
        {0x2121, 0x8140},  // ideographic space
        {0x215F, 0x817E},  // odd row, last cell below the 0x7F gap
        {0x2160, 0x8180},  // odd row, first cell after it
        {0x217E, 0x819E},
        {0x5E7E, 0x9FFC},  // last code before the gap in lead bytes
        {0x5F21, 0xE040},  // first code after it
        {0x7E7E, 0xEFFC},
        {0x2020, 0},
        {0x2120, 0},
        {0x217F, 0},
        {0x7F21, 0},
        {0x0000, 0},
        {0xA1A1, 0},  // EUC-style bytes are not JIS
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(JisToSjis(c.in), c.out) << std::hex << c.in;
    }
}

TEST(SjisToJis, ConvertsKnownCodesAndRejectsInvalidBytes) {
    const CodeCase cases[] = {
        {0x889F, 0x3021},
        {0x8140, 0x2121},
        {0x82A0, 0x2422},
        {0x8180, 0x2160},
        {0xEFFC, 0x7E7E},
        {0x8040, 0},  // 0x80 is not a lead byte
        {0xA040, 0},
        {0xDF40, 0},
        {0xFD40, 0},
        {0x817F, 0},  // 0x7F is never a trail byte
        {0x813F, 0},
        {0x81FD, 0},
        {0xF040, 0},  // user-defined area: beyond JIS row 0x7E
        {0xFCFC, 0},
        {0x0041, 0},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(SjisToJis(c.in), c.out) << std::hex << c.in;
    }
}

TEST(JisToSjis, IsExactlyInvertedBySjisToJisOverTheWholeSquare) {
    for (unsigned row = 0x21; row <= 0x7E; ++row) {
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            const auto jis = static_cast<uint16_t>(row << 8 | cell);
            const uint16_t sjis = JisToSjis(jis);
            ASSERT_NE(sjis, 0) << std::hex << jis;
            ASSERT_EQ(SjisToJis(sjis), jis) << std::hex << jis;
        }
    }
    int accepted = 0;
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const uint16_t jis = SjisToJis(static_cast<uint16_t>(code));
        if (jis == 0) continue;
        ++accepted;
        ASSERT_EQ(JisToSjis(jis), code) << std::hex << code;
    }
    EXPECT_EQ(accepted, 94 * 94);
}

TEST(HalfToFull, MapsAsciiAndKanaAndLeavesOtherBytes) {
    const CodeCase cases[] = {
        {' ', 0x8140},  {'0', 0x824F},  {'9', 0x8258},  {'A', 0x8260},  {'Z', 0x8279},
        {'a', 0x8281},  {'z', 0x829A},  {'!', 0x8149},  {'-', 0x817C},  {'|', 0x8162},
        {'\\', 0x818F},  // ￥
        {'~', 0x8150},   // ￣
        {'"', 0x8168},   // ”
        {'\'', 0x8166},  // ’
        {'`', 0x8165},   // ‘
        {0xB2, 0x8343},  // ｲ → イ: the first entry wins over ヰ and ゐ
        {0xB3, 0x8345},  // ｳ → ウ, not ヴ
        {0xB6, 0x834A},  // ｶ → カ, not ヵ
        {0xDC, 0x838F},  // ﾜ → ワ, not the small ヮ
        {0x1F, 0x1F},    {0x7F, 0x7F},    {0x80, 0x80},    {0xA0, 0xA0},    {0xE0, 0xE0},
        {0xFF, 0xFF},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(HalfToFull(static_cast<uint8_t>(c.in)), c.out) << std::hex << c.in;
    }
}

TEST(HalfToFull, WidensEveryHalfWidthKanaByteAndFullToHalfNarrowsItBack) {
    const std::vector<uint16_t> expected = SjisCodes(Sjis(
        u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
        u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜"));
    ASSERT_EQ(expected.size(), 0xDF - 0xA1 + 1u);
    for (unsigned byte = 0xA1; byte <= 0xDF; ++byte) {
        const uint16_t full = HalfToFull(static_cast<uint8_t>(byte));
        EXPECT_EQ(full, expected[byte - 0xA1]) << std::hex << byte;
        EXPECT_EQ(FullToHalf(full), byte) << std::hex << byte;
    }
}

TEST(FullToHalf, NarrowsEveryKanaWithItsVoicedForms) {
    const std::u16string katakana =
        u"ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトド"
        u"ナニヌネノハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰヱヲンヴヵヶ";
    const std::u16string hiragana =
        u"ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでとど"
        u"なにぬねのはばぱひびぴふぶぷへべぺほぼぽまみむめもゃやゅゆょよらりるれろゎわゐゑをん";
    const std::u16string narrow =
        u"ｧｱｨｲｩｳｪｴｫｵｶｶｷｷｸｸｹｹｺｺｻｻｼｼｽｽｾｾｿｿﾀﾀﾁﾁｯﾂﾂﾃﾃﾄﾄ"
        u"ﾅﾆﾇﾈﾉﾊﾊﾊﾋﾋﾋﾌﾌﾌﾍﾍﾍﾎﾎﾎﾏﾐﾑﾒﾓｬﾔｭﾕｮﾖﾗﾘﾙﾚﾛﾜﾜｲｴｦﾝｳｶｹ";
    const std::vector<uint16_t> katakanaCodes = SjisCodes(Sjis(katakana));
    const std::vector<uint16_t> hiraganaCodes = SjisCodes(Sjis(hiragana));
    const std::vector<uint16_t> narrowCodes = SjisCodes(Sjis(narrow));
    ASSERT_EQ(katakanaCodes.size(), 0x8396 - 0x8340u);  // the whole row less 0x837F
    ASSERT_EQ(katakanaCodes.front(), 0x8340);
    ASSERT_EQ(katakanaCodes.back(), 0x8396);
    ASSERT_EQ(hiraganaCodes.size(), 0x82F1 - 0x829F + 1u);
    ASSERT_EQ(narrowCodes.size(), katakanaCodes.size());
    for (size_t i = 0; i < katakanaCodes.size(); ++i) {
        EXPECT_EQ(FullToHalf(katakanaCodes[i]), narrowCodes[i]) << std::hex << katakanaCodes[i];
    }
    for (size_t i = 0; i < hiraganaCodes.size(); ++i) {
        EXPECT_EQ(FullToHalf(hiraganaCodes[i]), narrowCodes[i]) << std::hex << hiraganaCodes[i];
    }
}

TEST(FullToHalf, MapsAsciiFormsAndLeavesOtherCodes) {
    const CodeCase cases[] = {
        {0x8140, ' '},    {0x824F, '0'},    {0x8260, 'A'},    {0x829A, 'z'},  {0x818F, '\\'},
        {0x8150, '~'},    {0x8168, '"'},    {0x8166, '\''},   {0x8165, '`'},  {0x8142, 0xA1},
        {0x815B, 0xB0},   {0x814A, 0xDE},   {0x814B, 0xDF},   {0x8175, 0xA2},
        {0x889F, 0x889F},  // kanji
        {0x837F, 0x837F},  // not a code
        {0x8397, 0x8397},  // past the kana
        {0x829E, 0x829E},  // just before the hiragana
        {0x8259, 0x8259},  // a hole between digits and letters
        {0x0041, 0x0041},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(FullToHalf(c.in), c.out) << std::hex << c.in;
    }
}

TEST(IsHalfWidthSpanForm, HoldsForAsciiFormsOnly) {
    const std::pair<uint16_t, bool> cases[] = {
        {0x8140, true},  {0x8141, false}, {0x8142, false}, {0x8143, true},  {0x8145, false},
        {0x8146, true},  {0x8149, true},  {0x814A, false}, {0x814E, false}, {0x814F, true},
        {0x8151, true},  {0x8152, false}, {0x815B, false}, {0x815E, true},  {0x8162, false},
        {0x8165, false}, {0x8166, true},  {0x8167, false}, {0x8168, true},  {0x816A, true},
        {0x816B, false}, {0x816D, true},  {0x8170, true},  {0x8171, false}, {0x817B, true},
        {0x817C, true},  {0x817D, false}, {0x8181, true},  {0x8182, false}, {0x8183, true},
        {0x8184, true},  {0x8185, false}, {0x818F, true},  {0x8190, true},  {0x8191, false},
        {0x8193, true},  {0x8197, true},  {0x8198, false}, {0x824E, false}, {0x824F, true},
        {0x829A, true},  {0x829B, false}, {0x8340, false}, {0x889F, false}, {0x20, false},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(eb::IsHalfWidthSpanForm(code), expected) << std::hex << code;
    }
    for (uint16_t kana = 0x829F; kana <= 0x8396; ++kana) {
        EXPECT_FALSE(eb::IsHalfWidthSpanForm(kana)) << std::hex << kana;
    }
}

TEST(SjisStringToJis, ConvertsEachCharacterAndFailsOnAnyUnrepresentableOne) {
    const struct {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"", ""},
        {"\x82\xA0\x88\x9F", "\x24\x22\x30\x21"},     // あ亜
        {"Ab", "\x23\x41\x23\x62"},                   // ASCII searches as its full-width form
        {"\xB6\xDE", "\x25\x2B\x21\x2B"},             // ｶﾞ → カ゛
        {"\xDC", "\x25\x6F"},                         // ﾜ → ワ
        {"\\", "\x21\x6F"},                           // ￥
        {"\t\x1F" "A", "\t\x1F\x23\x41"},             // control bytes are copied
        {std::string("a\0b", 3), std::string("\x23\x61\0\x23\x62", 5)},
        {"\x82", std::nullopt},                       // lead byte without its trail byte
        {"A\x82\x20", std::nullopt},                  // invalid trail byte
        {"\x80", std::nullopt},
        {"\xA0", std::nullopt},
        {"\xFD", std::nullopt},
        {"\x7F", std::nullopt},
        {"\xF0\x40", std::nullopt},                   // user-defined character
        {"\x82\xA0\x87\x40", "\x24\x22\x2D\x21"},     // ①: the arithmetic covers row 13 too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eb::SjisStringToJis(c.in), c.out) << c.in;
    }
}

TEST(JisStringToSjis, ConvertsPairsUpToTheFirstZeroByte) {
    const struct {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"", ""},
        {"\x24\x22\x30\x21", "\x82\xA0\x88\x9F"},
        {std::string("\x24\x22\0\x24\x24", 5), "\x82\xA0"},
        {std::string("\x24\x22\x24\0\x24\x24", 6), "\x82\xA0"},  // the zero ends it mid-pair
        {"\x24\x22\x24", "\x82\xA0"},                            // odd last byte ignored
        {std::string("\0\x24\x22", 3), ""},
        {"\x24\x22\x7F\x21", std::nullopt},
        {"\x20\x20", std::nullopt},
        {"\x24\x22\x41", "\x82\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eb::JisStringToSjis(c.in), c.out);
    }
}

TEST(ToUtf16, ConvertsCodePage932AndMarksBytesWithoutAMapping) {
    const struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"", u""},
        {"\x8A\xBF\x8E\x9A", u"漢字"},
        {"A\xB1\xB2\xDE", u"Aｱｲﾞ"},
        {"\x5C\x7E", u"\\~"},          // code page 932 keeps ASCII here: no yen sign, no overline
        {"\x81\x8F\x81\x50", u"￥￣"},
        {"\x81\x5F\x81\x60", u"＼～"},
        {"\x87\x40", u"①"},
        {"\xF0\x40", u"\uE000"},        // user-defined area
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\x80", u"・"},
        {"A\xA0" "B\xFD\xFE\xFF", u"A・B・・・"},
        {"A\x85\x40" "B", u"A・B"},     // an unassigned pair is one character
        {"\x81\x20", u"・ "},           // a lead byte with a bad trail byte: the trail stays
        {"A\x81", u"A・"},              // cut off after the lead byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eb::ToUtf16(c.in), c.out) << c.in;
    }
}

TEST(ToUtf16, ConvertsTextLongerThanOneConversionChunk) {
    std::string sjis;
    std::u16string expected;
    for (int i = 0; i < 3000; ++i) {
        sjis += i == 2500 ? "\x85\x40" : "\x82\xA0";
        expected += i == 2500 ? u'・' : u'あ';
    }
    EXPECT_EQ(eb::ToUtf16(sjis), expected);
}

TEST(ToSjis, ConvertsAndReportsCharactersWithoutACodePage932Form) {
    const struct {
        std::u16string in;
        std::string out;
        bool lossy;
    } cases[] = {
        {u"", "", false},
        {u"漢字", "\x8A\xBF\x8E\x9A", false},
        {u"ｱｲﾞ", "\xB1\xB2\xDE", false},
        {u"\\~", "\x5C\x7E", false},
        {u"¥‾", "\x5C\x7E", false},  // yen sign and overline fold onto the ASCII bytes
        {u"＼～", "\x81\x5F\x81\x60", false},
        {u"aäb", "a?b", true},
        {u"a\U0001F600b", "a?b", true},                      // one '?' for a surrogate pair
        {u"\U00020B9F", "?", true},                          // 𠮟, outside code page 932
        {std::u16string(u"\xD800" u"A", 2), "?A", true},     // lone high surrogate
        {std::u16string(u"A\xDC00", 2), "A?", true},         // lone low surrogate
        {std::u16string(u"A\xD800", 2), "A?", true},         // cut-off pair
    };
    for (const auto& c : cases) {
        bool lossy = !c.lossy;
        EXPECT_EQ(eb::ToSjis(c.in, &lossy), c.out);
        EXPECT_EQ(lossy, c.lossy) << c.out;
        EXPECT_EQ(eb::ToSjis(c.in), c.out);
    }
}

TEST(ToSjis, RoundTripsThroughToUtf16) {
    const std::u16string text = u"テスト辞書：ｶﾀｶﾅ、ＡＢＣ abc ①";
    EXPECT_EQ(eb::ToUtf16(eb::ToSjis(text)), text);
}

TEST(UppercaseAscii, RaisesSingleByteLettersOnly) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"abcXYZ09", "ABCXYZ09"},
        {"\x83\x61" "a", "\x83\x61" "A"},          // ヂ: its trail byte is 'a'
        {"\x83\x7A" "z\x83\x7A", "\x83\x7A" "Z\x83\x7A"},  // ホ, trail 'z'
        {"\xB1" "a", "\xB1" "A"},                  // half-width kana are single bytes
        {"a\x83", "A\x83"},                        // a cut-off lead byte
        {"\x82\x81", "\x82\x81"},                  // full-width ａ stays as it is
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        eb::UppercaseAscii(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(Utf16ToUtf8, ReplacesLoneSurrogates) {
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"", ""},
        {u"Aé", "A\xC3\xA9"},
        {u"あ", "\xE3\x81\x82"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(u"\xD800", 1), "\xEF\xBF\xBD"},
        {std::u16string(u"\xDC00\xD800", 2), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
        {std::u16string(u"\xD800" u"A", 2), "\xEF\xBF\xBD" "A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eb::Utf16ToUtf8(c.in), c.out) << c.out;
    }
}

TEST(Utf8ToUtf16, ReplacesEachIllFormedSequence) {
    const struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"", u""},
        {"A\xC3\xA9", u"Aé"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\x80", u"\uFFFD"},
        {"\xFF" "A", u"\uFFFDA"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong '/'
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},    // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xE3\x81", u"\uFFFD"},                     // cut off
        {"\xE3\x81" "A", u"\uFFFDA"},
        {"\xF0\x9F\x98", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eb::Utf8ToUtf16(c.in), c.out) << c.in;
    }
}

TEST(Utf8ToUtf16, AgreesWithIconvOnEveryUnicodeScalarValue) {
    std::string utf32;
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        for (int shift = 0; shift < 32; shift += 8) utf32 += static_cast<char>(code >> shift);
    }
    const std::string utf8 = IconvConvert("UTF-8", "UTF-32LE", utf32);
    const std::u16string utf16 = FromUtf16le(IconvConvert("UTF-16LE", "UTF-32LE", utf32));
    EXPECT_TRUE(eb::Utf8ToUtf16(utf8) == utf16);
    EXPECT_TRUE(eb::Utf16ToUtf8(utf16) == utf8);
}

}  // namespace
