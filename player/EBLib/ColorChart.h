#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Colour samples: books with a colour chart name each sample in Munsell
// notation ("5R 4/14", "N 9.5"), stored in EBCDIC in the chart table.
namespace eb {

// The chart table is an array of fixed records numbered from 1, each holding
// one name, padded with EBCDIC spaces or zero bytes.
inline constexpr size_t kColorChartRecordSize = 16;

// EBCDIC digits, capital letters, space, "." and "/" as ASCII; the name ends
// at the first other byte, and trailing spaces are dropped.
std::string EbcdicName(std::string_view ebcdic);

// ASCII to EBCDIC for the same characters; others become EBCDIC spaces.
std::string AsciiToEbcdic(std::string_view ascii);

// The colour of a Munsell name as 0x00RRGGBB; 0 (black) for a name whose hue
// is not one of R, YR, Y, GY, G, BG, B, PB, P, RP or N.
uint32_t MunsellToRgb(std::string_view name);

}  // namespace eb
