#pragma once
#include <array>
#include <cstdint>

namespace eb {

// JIS X 0208 characters to UTF-16 by table. The table is made once through
// the code page 932 conversion, so looking a character up gives exactly what
// converting its Shift_JIS form gives, without a conversion call per run.
class JisTextTable {
public:
    JisTextTable();

    // The character of a JIS code; 0 when the code is not one (a byte
    // outside 0x21-0x7E).
    char16_t Wide(uint16_t jis) const { return Lookup(wide_, jis); }
    // The same inside a half-width span: space, digits, letters and ASCII
    // punctuation take their single-byte forms, everything else stays wide.
    char16_t Narrow(uint16_t jis) const { return Lookup(narrow_, jis); }

private:
    static constexpr unsigned kCells = 94;
    using Table = std::array<char16_t, kCells * kCells>;

    static char16_t Lookup(const Table& table, uint16_t jis) {
        const unsigned row = (jis >> 8) - 0x21u;
        const unsigned cell = (jis & 0xFF) - 0x21u;
        return row < kCells && cell < kCells ? table[row * kCells + cell] : 0;
    }

    Table wide_{};
    Table narrow_{};
};

}  // namespace eb
