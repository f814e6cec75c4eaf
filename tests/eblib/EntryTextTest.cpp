// ebmake's entry text: the text form to code streams, and text areas.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "EntryText.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each case pairs a text form with the exact code stream `EncodeText` must produce for it.
TEST(EntryText, FormsBecomeCodeStreams) {
    const struct {
        const char* form;
        Bytes bytes;
        // Passed as the third argument of `EncodeText`; only the last case sets it.
        bool latin = false;
    } cases[] = {
        {"{indent 2}{key}あ{/key}\n", {0x1F, 0x09, 0x00, 0x02, 0x1F, 0x41, 0x01, 0x00, 0x24, 0x22, 0x1F, 0x61, 0x1F, 0x0A}},
        {"{ref 2122}→{/ref}", {0x1F, 0x42, 0x22, 0x2A, 0x1F, 0x62, 0x00, 0x00, 0x00, 0x02, 0x00, 0x74}},
        {"{half}A{/half}{gaiji A121}", {0x1F, 0x04, 0x23, 0x41, 0x1F, 0x05, 0xA1, 0x21}},
        {"{repeat -3}{repeat 12}{repeat}", {0x1F, 0x24, 0x00, 0x03, 0x1F, 0x24, 0x01, 0x12, 0x1F, 0x23}},
        {"{chart 123}{swatch}", {0x1F, 0x14, 0x1E, 0x01, 0x1E, 0x23, 0x1F, 0x15}},
        {"{pcm 1 2 4096 8192}{/pcm}",
         {0x1F, 0x4A, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
          0x1F, 0x6A}},
        {"{xa}{/xa 1 0 2 30 0 5 10}", {0x1F, 0x33, 0x1F, 0x53, 0x00, 0x01, 0x00, 0x02, 0x30, 0x00, 0x05, 0x10}},
        {"{mono 32 16}{/mono 4096}",
         {0x1F, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x16, 0x1F, 0x51, 0x00, 0x00, 0x00, 0x03,
          0x00, 0x00}},
        {"{color 1119}{/color}{code 2B}{unit 1234}{byte 7F}", {0x1F, 0xA2, 0x11, 0x19, 0x1F, 0xA3, 0x1F, 0x2B, 0x12, 0x34, 0x7F}},
        {"{{a", {0x21, 0x50, 0x23, 0x61}},
        {"a{gaiji 0141}\n", {0x61, 0x01, 0x41, 0x1F, 0x0A}, true},
    };
    // The empty second argument is a name table with no names, so every reference in these cases
    // gives its target as a number.
    for (const auto& c : cases) EXPECT_EQ(ebmake::EncodeText(c.form, {}, c.latin), c.bytes) << c.form;
}

TEST(EntryText, ReferencesByName) {
    // A name in the table stands in for a numeric target: `koi` resolves to the position 4096 + 10
    // given here.
    EXPECT_EQ(ebmake::EncodeText("{ref koi}x{/ref}", {{"koi", 4096 + 10}}),
              (Bytes{0x1F, 0x42, 0x23, 0x78, 0x1F, 0x62, 0x00, 0x00, 0x00, 0x03, 0x00, 0x10}));
}

TEST(EntryText, MalformedFormsAreRefused) {
    // Covers an unknown tag, an unknown reference name, a reference left open, a close with no
    // open, a missing or non-numeric argument, an unclosed brace, a raw tab, and arguments out of
    // range.
    for (const char* form : {"{nonsense}", "{ref nobody}x{/ref}", "{ref 1}x", "x{/ref}", "{indent}", "{indent x}",
                             "{b", "tab\there", "{repeat 100}", "{gaiji 12345}"}) {
        EXPECT_THROW(ebmake::EncodeText(form), std::runtime_error) << form;
    }
    // The same gaiji form that other cases accept is refused when the latin flag is set.
    EXPECT_THROW(ebmake::EncodeText("{gaiji 2021}", {}, true), std::runtime_error);
}

TEST(EntryText, LaidOutAsBooksLayThemOut) {
    const ebmake::TextArea area =
        ebmake::LayOutTextArea({{"a", "あ", "{ref b}→{/ref}"}, {"b", "い", ""}}, 5);
    EXPECT_EQ(area.startBlock, 5u);
    EXPECT_EQ(area.blockCount, 1u);
    // The area is padded to a whole 2048-byte block.
    ASSERT_EQ(area.bytes.size(), 2048u);
    ASSERT_EQ(area.entries.size(), 2u);
    // Block 5 starts at 4 * 2048, so block numbers count from 1.
    const uint32_t start = 4 * 2048;
    // Entry a begins after the 2-byte area start code; its heading begins 8 bytes later, after the
    // 4-byte indent and the 4-byte keyword start.
    EXPECT_EQ(area.entries[0].position, start + 2);
    EXPECT_EQ(area.entries[0].headingPosition, start + 10);
    EXPECT_EQ(area.Position("b"), area.entries[1].position);
    const Bytes expected = {
        0x1F, 0x02,                                                  // area start
        0x1F, 0x09, 0x00, 0x01, 0x1F, 0x41, 0x01, 0x00, 0x24, 0x22,  // indent, keyword start, あ
        0x1F, 0x61, 0x1F, 0x0A,                                      // keyword end, line break
        0x1F, 0x42, 0x22, 0x2A, 0x1F, 0x62, 0x00, 0x00, 0x00, 0x05, 0x00, 0x30, 0x1F, 0x0A,  // → to entry b
        0x1F, 0x09, 0x00, 0x01, 0x1F, 0x41, 0x01, 0x00, 0x24, 0x24, 0x1F, 0x61, 0x1F, 0x0A,  // entry b
        0x1F, 0x03,                                                  // area end
    };
    // 2 bytes of area start plus 14 bytes each for entry a's heading and body lines give 30.
    EXPECT_EQ(area.entries[1].position, start + 30);
    EXPECT_EQ(Bytes(area.bytes.begin(), area.bytes.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    // The padding after the area end code is zero.
    EXPECT_EQ(area.bytes[expected.size()], 0);
    // `Position` throws for a name that no entry has.
    EXPECT_THROW(area.Position("c"), std::runtime_error);
}

TEST(EntryText, SourceFiles) {
    // Lines starting with '#' are comments, and blank lines separate entries. Each '@name heading'
    // line opens an entry, the lines after it form its body, and a CRLF ending is accepted.
    const auto entries = ebmake::ParseEntrySource(
        "# a comment\n\n@ai あい【愛】\n本文\n二行目\n\n@koi こい\r\n{ref ai}→{/ref}\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "ai");
    EXPECT_EQ(entries[0].heading, "あい【愛】");
    EXPECT_EQ(entries[0].body, "本文\n二行目");
    EXPECT_EQ(entries[1].name, "koi");
    EXPECT_EQ(entries[1].heading, "こい");
    EXPECT_EQ(entries[1].body, "{ref ai}→{/ref}");
    // Text before the first '@' line is refused.
    EXPECT_THROW(ebmake::ParseEntrySource("stray\n@a b\n"), std::runtime_error);
}

TEST(EntryText, ColorChartRecords) {
    const Bytes chart = ebmake::ColorChartBytes({"N 9.5", "5R 4/14"});
    // Two names give 32 bytes, so each record takes 16 bytes and `chart[16]` is the second
    // record's first byte.
    ASSERT_EQ(chart.size(), 32u);
    EXPECT_EQ(Bytes(chart.begin(), chart.begin() + 6), (Bytes{0xD5, 0x40, 0xF9, 0x4B, 0xF5, 0x40}));
    EXPECT_EQ(chart[15], 0x40);
    EXPECT_EQ(chart[16], 0xF5);
    // A name the parser cannot read throws.
    EXPECT_THROW(ebmake::ColorChartBytes({"10.0YR 10.0/10.0X"}), std::runtime_error);
}

}  // namespace
