// Munsell names of colour charts to RGB.
#include <gtest/gtest.h>

#include <string>

#include "ColorChart.h"

namespace {

// An unknown hue letter such as Q and an empty name both give black, and a zero or absent chroma
// gives the same grey whatever the hue.
TEST(Munsell, ColoursOfChartNames) {
    // Worked out once, step by step, outside this program.
    const struct {
        const char* name;
        uint32_t colour;
    } cases[] = {
        {"N 9.5", 0xF8F8F8},    {"N 5", 0xB4B4B4},      {"N 1", 0x000000},      {"N 10", 0xFFFFFF},
        {"5R 4/14", 0xBC1F42},  {"5YR 6/12", 0xE17B00}, {"2.5YR 5/6", 0xAA6C4E}, {"5Y 8/12", 0xF7C600},
        {"5GY 7/10", 0x9FB83F}, {"5G 5/8", 0x268B67},   {"5BG 5/6", 0x008A90},  {"5B 5/6", 0x2A85A3},
        {"5PB 4/10", 0x0069AB}, {"5P 4/10", 0x7156A0},  {"5RP 4/12", 0xA23A86}, {"10R 5/0", 0x7E7A81},
        {"7.5R 5", 0x7E7A81},   {"5Q 4/4", 0x000000},   {"", 0x000000},
    };
    for (const auto& c : cases) EXPECT_EQ(eb::MunsellToRgb(c.name), c.colour) << c.name;
}

// N 1 is already black and N 10 already white, so values beyond them must clamp rather than
// overflow a channel.
TEST(Munsell, NeutralValuesOutsideTheScaleStayInRange) {
    EXPECT_EQ(eb::MunsellToRgb("N 0"), 0x000000u);
    EXPECT_EQ(eb::MunsellToRgb("N 12"), 0xFFFFFFu);
}

TEST(Ebcdic, ChartNamesBothWays) {
    // The encoding adds no padding; the decoder below strips trailing EBCDIC spaces (0x40).
    EXPECT_EQ(eb::AsciiToEbcdic("5R 4/14"), "\xF5\xD9\x40\xF4\x61\xF1\xF4");
    EXPECT_EQ(eb::EbcdicName("\xF5\xD9\x40\xF4\x61\xF1\xF4\x40\x40"), "5R 4/14");
    // Decoding ends at the first zero byte, so the trailing 0xF1 is dropped.
    EXPECT_EQ(eb::EbcdicName(std::string("\xD5\x40\xF9\x4B\xF5\x00\xF1", 7)), "N 9.5");
    EXPECT_EQ(eb::EbcdicName(std::string(16, '\0')), "");
}

}  // namespace
