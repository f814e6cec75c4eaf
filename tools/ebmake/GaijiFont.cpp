/*
 * Builds the stored bytes of an external-character font from text-art glyphs, and reads them back
 * into the library's font structure. GaijiFontBytes writes the header into the first block, then
 * packs glyph rows bit by bit with PutRow, starting a new 1024-byte page whenever the current one
 * cannot take another whole glyph. ReadFontBytes builds those bytes and takes the header fields
 * and bitmaps from them.
 */
#include "GaijiFont.h"

#include <stdexcept>

namespace ebmake {

namespace {

constexpr size_t kBlock = 2048;
constexpr size_t kGlyphPage = 1024;

// Writes width / 8 bytes, column 0 in bit 0x80 of the first byte: "#.#" at width 8 gives 0xA0.
// Columns past the width are ignored and missing ones are blank.
void PutRow(std::vector<uint8_t>& out, const std::string& art, int width) {
    for (int byte = 0; byte < width / 8; ++byte) {
        uint8_t bits = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const size_t column = static_cast<size_t>(byte * 8 + bit);
            if (column < art.size() && art[column] == '#') bits |= static_cast<uint8_t>(0x80 >> bit);
        }
        out.push_back(bits);
    }
}

}  // namespace

std::vector<uint8_t> GaijiFontBytes(const GaijiFontSpec& font) {
    if (font.width <= 0 || font.width % 8 != 0 || font.width > 64 || font.height <= 0 ||
        size_t(font.width / 8 * font.height) > kGlyphPage)
        throw std::invalid_argument("a gaiji font is a multiple of 8 dots wide and its glyphs fit in 1024 bytes");
    // Whole glyphs per page: 16x16 glyphs take 32 bytes, so 32 fit; 24x24 glyphs take 72, so 14
    // fit and 16 bytes of each page stay zero.
    const size_t perPage = kGlyphPage / size_t(font.width / 8 * font.height);
    std::vector<uint8_t> bytes(kBlock, 0);
    // The header lives in bytes 8 to 13 of the first block; every other header byte stays zero.
    bytes[8] = static_cast<uint8_t>(font.width);
    bytes[9] = static_cast<uint8_t>(font.height);
    bytes[10] = static_cast<uint8_t>(font.firstCode >> 8);
    bytes[11] = static_cast<uint8_t>(font.firstCode);
    bytes[12] = static_cast<uint8_t>(font.glyphs.size() >> 8);
    bytes[13] = static_cast<uint8_t>(font.glyphs.size());
    for (size_t index = 0; index < font.glyphs.size(); ++index) {
        const std::vector<std::string>& glyph = font.glyphs[index];
        // Moves to the next page by growing the buffer to its start: at 24x24, glyph 14 follows
        // 2048 + 14 * 72 = 3056 bytes, so the size becomes 3072 and the glyph begins there.
        if (index > 0 && index % perPage == 0) bytes.resize(kBlock + index / perPage * kGlyphPage, 0);
        for (int row = 0; row < font.height; ++row) {
            PutRow(bytes, static_cast<size_t>(row) < glyph.size() ? glyph[static_cast<size_t>(row)] : "", font.width);
        }
    }
    bytes.resize((bytes.size() + kBlock - 1) / kBlock * kBlock, 0);
    return bytes;
}

eb::GaijiFont ReadFontBytes(const GaijiFontSpec& plan) {
    const std::vector<uint8_t> bytes = GaijiFontBytes(plan);
    eb::GaijiFont font;
    // The header fields are read back from the same offsets GaijiFontBytes wrote them to; the
    // bitmaps start after the first block.
    font.width = bytes[8];
    font.height = bytes[9];
    font.firstCode = uint16_t(bytes[10] << 8 | bytes[11]);
    font.count = uint16_t(bytes[12] << 8 | bytes[13]);
    const size_t size = size_t(font.count) * 16 * (font.width / 8u);
    font.bitmaps.assign(bytes.begin() + kBlock, bytes.begin() + long(kBlock + size));
    return font;
}

}  // namespace ebmake
