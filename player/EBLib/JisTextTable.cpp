/*
 * Fills two 94-by-94 tables from JIS X 0208 to UTF-16 once, in the constructor. Each row and cell
 * from 0x21 is turned into Shift_JIS bytes, the string is converted in one ToUtf16 call, and the
 * results fill the wide table. The narrow table takes the ASCII form where a code's half-width
 * form falls in 0x20-0x7E.
 */
#include "JisTextTable.h"

#include <string>

#include "Codes.h"

namespace eb {
namespace {

constexpr uint8_t kFirstAscii = 0x20;
constexpr uint8_t kLastAscii = 0x7E;

}  // namespace

JisTextTable::JisTextTable() {
    std::string sjis;
    for (unsigned row = 0x21; row < 0x21 + kCells; ++row) {
        for (unsigned cell = 0x21; cell < 0x21 + kCells; ++cell) {
            // The bytes are kept high first, so sjis[2*i] and sjis[2*i+1] hold cell i.
            const uint16_t code = JisToSjis(static_cast<uint16_t>(row << 8 | cell));
            sjis += static_cast<char>(code >> 8);
            sjis += static_cast<char>(code & 0xFF);
        }
    }
    // The conversion gives one unit per double-byte character, mapped or not;
    // should it ever differ, each character is converted on its own.
    std::u16string all = ToUtf16(sjis);
    if (all.size() != wide_.size()) {
        all.clear();
        for (size_t i = 0; i < sjis.size(); i += 2) all += ToUtf16(sjis.substr(i, 2)).substr(0, 1);
    }
    std::string ascii;
    for (unsigned byte = kFirstAscii; byte <= kLastAscii; ++byte) ascii += static_cast<char>(byte);
    const std::u16string narrowForms = ToUtf16(ascii);

    for (size_t i = 0; i < wide_.size(); ++i) {
        wide_[i] = i < all.size() ? all[i] : u'\u30FB';
        const uint16_t code = static_cast<uint16_t>(static_cast<uint8_t>(sjis[2 * i]) << 8 |
                                                    static_cast<uint8_t>(sjis[2 * i + 1]));
        const uint16_t half = IsHalfWidthSpanForm(code) ? FullToHalf(code) : code;
        // The ASCII conversion is used only when it gave one unit per byte, so a half form of 0x41
        // reads narrowForms[0x21].
        const bool narrows = half >= kFirstAscii && half <= kLastAscii && narrowForms.size() == ascii.size();
        narrow_[i] = narrows ? narrowForms[half - kFirstAscii] : wide_[i];
    }
}

}  // namespace eb
