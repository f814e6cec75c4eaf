#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Gaiji.h"

namespace ebmake {

// A font of external characters drawn as text art: each glyph is a list of
// rows, "#" for ink and anything else for background. Rows and columns that
// are not given are blank.
struct GaijiFontSpec {
    int width = 16;  // 8: half-width, 16: full-width (larger fonts: a multiple of 8)
    int height = 16;
    uint16_t firstCode = 0xA121;
    std::vector<std::vector<std::string>> glyphs;
};

// The font as books store it: a block holding the 16-byte header (width,
// height, first code, count), then the bitmaps from the next block on, row
// after row, most significant bit leftmost, as many whole glyphs in each
// 1024 bytes as fit there (16-dot glyphs fill them exactly). Padded to whole
// blocks.
std::vector<uint8_t> GaijiFontBytes(const GaijiFontSpec& font);

// The font as the book library holds it once read from those bytes, for
// tests and benchmarks that build glyph blocks without a book on disk.
eb::GaijiFont ReadFontBytes(const GaijiFontSpec& font);

}  // namespace ebmake
