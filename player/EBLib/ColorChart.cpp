/*
 * Turns Munsell colour names, as stored in EBCDIC, into packed 0xRRGGBB values. EbcdicName and
 * AsciiToEbcdic map between EBCDIC and the ASCII names through one shared table. MunsellToRgb
 * splits a name into hue number, hue letters, value and chroma. A neutral "N" name becomes a
 * straight grey; any other goes through ChromaticColour, which solves for two opponent axes, cubes
 * them into three components and scales those into 0-1. GammaByte then turns each component into
 * one byte of the packed result.
 */
#include "ColorChart.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace eb {
namespace {

constexpr char kEbcdicSpace = 0x40;

// The EBCDIC codes of the characters chart names use.
constexpr struct {
    char ascii;
    unsigned char ebcdic;
} kEbcdic[] = {
    {'0', 0xF0}, {'1', 0xF1}, {'2', 0xF2}, {'3', 0xF3}, {'4', 0xF4}, {'5', 0xF5}, {'6', 0xF6}, {'7', 0xF7},
    {'8', 0xF8}, {'9', 0xF9}, {'A', 0xC1}, {'B', 0xC2}, {'C', 0xC3}, {'D', 0xC4}, {'E', 0xC5}, {'F', 0xC6},
    {'G', 0xC7}, {'H', 0xC8}, {'I', 0xC9}, {'J', 0xD1}, {'K', 0xD2}, {'L', 0xD3}, {'M', 0xD4}, {'N', 0xD5},
    {'O', 0xD6}, {'P', 0xD7}, {'Q', 0xD8}, {'R', 0xD9}, {'S', 0xE2}, {'T', 0xE3}, {'U', 0xE4}, {'V', 0xE5},
    {'W', 0xE6}, {'X', 0xE7}, {'Y', 0xE8}, {'Z', 0xE9}, {' ', 0x40}, {'.', 0x4B}, {'/', 0x61},
};

// Hue letters with the start of their hue band; the two-letter hues come
// first so that "YR" is not taken for "Y".
constexpr struct {
    std::string_view letters;
    double base;
} kHues[] = {
    {"YR", 10}, {"GY", 30}, {"BG", 50}, {"PB", 70}, {"RP", 90},
    {"R", 0},   {"Y", 20},  {"G", 40},  {"B", 60},  {"P", 80},
};

// N is among these letters so that a neutral name such as "N5" is found, though kHues has no N
// entry.
constexpr std::string_view kHueLetters = "RYGBPN";
constexpr double kHueToRadians = 0.0628318530716;
constexpr double kZeroChroma = 0.0000001;
constexpr int kNewtonRounds = 100;
constexpr double kInverse116 = 0.08620689655172414;
constexpr double kInverseXWhite = 0.9803921568627451;
constexpr double kInverseZWhite = 1.1806375442739079;
constexpr double kInverseGamma = 0.425531914893617;

// The decimal number at the start of `text` (digits with an optional
// fraction); 0 when it does not start with one.
double LeadingNumber(std::string_view text) {
    double value = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        // Each later digit is worth a tenth of the one before, so "12.25" gives 12 + 0.2 + 0.05.
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, scale /= 10) {
            value += (text[i] - '0') * scale;
        }
    }
    return value;
}

struct Rgb {
    double red, green, blue;
};

// Solves u (8.88 + 0.966 u / r) = a and v (3.21 + 0.40928 v / r) = b, with
// r = sqrt(u² + 0.16 v²), by Newton's method from u = v = 2.
void SolveOpponentAxes(double a, double b, double& u, double& v) {
    u = 2;
    v = 2;
    for (int round = 0; round < kNewtonRounds; ++round) {
        const double r = std::sqrt(u * u + 0.16 * v * v);
        const double r3 = r * r * r;
        const double f1 = u * (8.88 + 0.966 * u / r) - a;
        const double f2 = v * (3.21 + 0.40928 * v / r) - b;
        const double j11 = 8.88 + 0.966 * (2 * u / r - u * u * u / r3);
        const double j12 = -0.966 * 0.16 * u * u * v / r3;
        const double j21 = -0.40928 * u * v * v / r3;
        const double j22 = 3.21 + 0.40928 * (2 * v / r - 0.16 * v * v * v / r3);
        const double determinant = j11 * j22 - j12 * j21;
        const double d1 = (j22 * f1 - j12 * f2) / determinant;
        const double d2 = (j11 * f2 - j21 * f1) / determinant;
        u -= d1;
        v -= d2;
        // Written as a negation so that a NaN step also ends the loop. Otherwise the loop ends
        // once the squared step falls below 1e-16 of the squared point, or after kNewtonRounds.
        if (!((u * u + v * v) * 1e-16 < d1 * d1 + d2 * d2)) break;
    }
}

double Cube(double x) {
    const double cube = x * x * x;
    return std::isnan(cube) ? 0 : cube;
}

Rgb ChromaticColour(double hueNumber, double base, double value, double chroma) {
    const double h = -(hueNumber + base);
    // Folds the negated hue into 0-100. For "5YR", h is -15 and trunc(-0.15) is 0, so the +100
    // below gives 85.
    double hue = h - 100 * std::trunc(h / 100);
    if (hue < 0) hue += 100;
    const double theta = hue * kHueToRadians;
    // With a zero chroma both targets would be 0, and the solver would head for u = v = 0, where
    // the divisor r vanishes.
    if (chroma == 0) chroma = kZeroChroma;
    double u = 0, v = 0;
    SolveOpponentAxes(chroma * std::cos(theta), chroma * std::sin(theta), u, v);

    const double x = Cube((u + value + 1.6) * kInverse116) * kInverseXWhite;
    const double y = Cube((value + 1.6) * kInverse116);
    const double z = Cube((v + value + 1.6) * kInverse116) * kInverseZWhite;
    Rgb rgb{3.240479 * x - 1.53715 * y - 0.498535 * z, -0.969256 * x + 1.875992 * y + 0.041556 * z,
            0.055648 * x - 0.204043 * y + 1.057311 * z};
    // Shifts every component up by the most negative one, then scales down only if the largest
    // passes 1. All three end in 0-1 with their differences in proportion.
    const double lowest = std::min({rgb.red, rgb.green, rgb.blue, 0.0});
    rgb = {rgb.red - lowest, rgb.green - lowest, rgb.blue - lowest};
    const double highest = std::max({rgb.red, rgb.green, rgb.blue, 1.0});
    return {rgb.red / highest, rgb.green / highest, rgb.blue / highest};
}

// A neutral value outside 1-10 would leave 0-1 here; such a component is
// held to the ends instead of spilling into its neighbour's byte.
uint32_t GammaByte(double component) {
    // Written as a negation so that a NaN component also gives 0.
    if (!(component > 0)) return 0;
    return static_cast<uint32_t>(std::pow(std::min(component, 1.0), kInverseGamma) * 255);
}

}  // namespace

std::string EbcdicName(std::string_view ebcdic) {
    std::string name;
    for (const char byte : ebcdic) {
        const auto* entry = std::find_if(std::begin(kEbcdic), std::end(kEbcdic),
                                         [&](const auto& e) { return e.ebcdic == static_cast<unsigned char>(byte); });
        // Decoding stops at the first byte with no table entry, and everything after it is
        // dropped.
        if (entry == std::end(kEbcdic)) break;
        name += entry->ascii;
    }
    // Trailing spaces are removed. An all-space name gives npos + 1, which is 0, so the result is
    // empty.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

std::string AsciiToEbcdic(std::string_view ascii) {
    std::string ebcdic;
    for (const char c : ascii) {
        const auto* entry =
            std::find_if(std::begin(kEbcdic), std::end(kEbcdic), [&](const auto& e) { return e.ascii == c; });
        // Characters outside the table, lowercase letters among them, become EBCDIC spaces.
        ebcdic += entry == std::end(kEbcdic) ? kEbcdicSpace : static_cast<char>(entry->ebcdic);
    }
    return ebcdic;
}

uint32_t MunsellToRgb(std::string_view name) {
    const double hueNumber = LeadingNumber(name);
    const size_t hueAt = name.find_first_of(kHueLetters);
    // A name with no hue letter gives 0, the same value as black.
    if (hueAt == std::string_view::npos) return 0;
    const std::string_view letters = name.substr(hueAt);
    const auto* hue = std::find_if(std::begin(kHues), std::end(kHues),
                                   [&](const auto& h) { return letters.starts_with(h.letters); });
    const bool neutral = hue == std::end(kHues) && letters.front() == 'N';
    if (hue == std::end(kHues) && !neutral) return 0;

    // A neutral name skips only its N. "5YR 6/4" goes on from index 3 and reads value 6, then
    // chroma 4 after the slash.
    const size_t afterHue = hueAt + (neutral ? 1 : hue->letters.size());
    const size_t valueAt = name.find_first_of("0123456789./", afterHue);
    const std::string_view valueText = valueAt == std::string_view::npos ? "" : name.substr(valueAt);
    const double value = LeadingNumber(valueText);
    const size_t slash = valueText.find('/');
    const double chroma = slash == std::string_view::npos ? 0 : LeadingNumber(valueText.substr(slash + 1));

    Rgb rgb;
    if (neutral) {
        // Value 1 is black and 10 is white. "N5" gives 4/9, about 0.444, which GammaByte raises to
        // about 0.708 and so packs as 0xB4B4B4.
        const double grey = (value - 1) / 9;
        rgb = {grey, grey, grey};
    } else {
        rgb = ChromaticColour(hueNumber, hue->base, value, chroma);
    }
    return GammaByte(rgb.red) << 16 | GammaByte(rgb.green) << 8 | GammaByte(rgb.blue);
}

}  // namespace eb
