#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "Status.h"

namespace eb {

class Book;
struct BookContext;

inline constexpr const char* kGaijiMemoryText = "ﾒﾓﾘ不足により外字ﾃﾞｰﾀを読み込めませんでした";
inline constexpr const char* kGaijiCacheFileName = "gaijicache.dat";
inline constexpr int kDefaultGaijiSize = 16;
// A glyph record holds its size in one byte, as (size + 2) * 2.
inline constexpr int kLargestGaijiSize = 125;

// The heights of the fonts a book may hold: the 16-dot fonts every book has,
// and the larger ones EPWING catalogs may name.
inline constexpr std::array<int, 4> kGaijiFontHeights{16, 24, 30, 48};

// A font of external characters as the book stores it: 16-byte header at the
// font's first block, bitmaps from the next block on, `height` rows a
// character (16 for the fonts of the glyph blocks).
struct GaijiFont {
    uint8_t width = 0;   // 16 dots high: 8 = half-width, 16 = full-width
    uint8_t height = 0;
    uint16_t firstCode = 0;
    uint16_t count = 0;
    std::vector<uint8_t> bitmaps;  // count glyphs of `height` rows of rowBytes() bytes

    // A full-width font is at least as wide as high (16 by 16, 24 by 24, 32
    // by 30, 48 by 48); a half-width one narrower (8, 16, 16, 24 dots).
    bool wide() const { return width >= height; }
    bool usable() const { return height == 16 && (width == 8 || width == 16); }
    // A height with one of its two widths: the fonts a book can have.
    bool readable() const;
    size_t rowBytes() const { return width / 8u; }
    size_t glyphBytes() const { return rowBytes() * height; }
};

// One glyph of a block, ready to draw: `height` rows of `bytesPerRow` bytes,
// shifted to the left edge of the ink and inverted (a set bit is background).
// The glyph holds its own rows: a size change or a new scan rebuilds the
// blocks while a glyph found before may still be on its way to the screen.
struct GaijiGlyph {
    int advance = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<uint8_t> rows;
};

// The block of trimmed, scaled glyphs of one subbook: a section per usable
// font, then the one-glyph section of the dot character 0x7F7E and an empty
// section header that ends the block.
std::vector<uint8_t> BuildGaijiBlock(std::span<const GaijiFont> fonts, int gaijiSize, bool latin);

// A copy of the glyph of `code` in the sections of `block` whose width class
// matches, or nullopt. Damaged blocks (from a cache file) are walked safely.
std::optional<GaijiGlyph> FindGlyph(std::span<const uint8_t> block, uint16_t code, bool wide, bool latin);

// The glyph of `code` in the fonts of its width class as the font draws it
// (`height` rows, trimmed to its ink like the glyphs of a block), or nullopt.
std::optional<GaijiGlyph> FindFontGlyph(std::span<const GaijiFont> fonts, uint16_t code, bool wide, bool latin);

// Blocks by subbook number, shared by every Book of a context.
class GaijiCache {
public:
    int gaijiSize() const { return gaijiSize_; }
    int halfWidthGaijiSize() const { return halfWidthGaijiSize_; }
    bool changed() const { return changed_; }
    int slotCount() const { return static_cast<int>(slots_.size()); }

    const std::vector<uint8_t>* FindGaijiBlock(int subbook) const;
    void Store(int subbook, std::vector<uint8_t> block);
    void Forget(int subbook);
    // Frees every block; a new scan numbers subbooks anew.
    void ClearGaijiCache();

    // Only sets the numbers; SetGaijiSize() below also rebuilds the blocks.
    void SetSizes(int gaijiSize, int halfWidthGaijiSize);

    // CannotOpen when there is no such file; the slots read before a damaged
    // one stay. The changed flag is cleared afterwards.
    Status ReadGaijiCacheFile(const std::filesystem::path& path);
    // Writes only when something changed since the last read or write.
    Status WriteGaijiCacheFile(const std::filesystem::path& path);

private:
    friend const std::vector<GaijiFont>& SourceGaijiFonts(Book& book, int height);

    std::vector<std::vector<uint8_t>> slots_;  // empty = not loaded
    // The fonts the blocks are made from and the larger ones, by subbook and
    // height, read when a glyph is drawn at a size other than 16: neither
    // the blocks nor the cache file hold them.
    std::map<std::pair<int, int>, std::vector<GaijiFont>> sourceFonts_;
    bool changed_ = true;
    int gaijiSize_ = kDefaultGaijiSize;
    int halfWidthGaijiSize_ = kDefaultGaijiSize / 2;
};

// Makes sure the selected subbook's block is in the cache (for a group
// entry: the block of every member).
void LoadGaiji(Book& book);

// Stores a new display size and rebuilds every block already loaded.
void SetGaijiSize(BookContext& context, int pixels);

// The code of glyph `index` of a font whose first code is `first`: codes run
// along a row of the code table (0x21-0x7E, Latin books 0x01-0xFE) and on
// into the next row.
uint16_t GaijiCodeAt(uint16_t first, size_t index, bool latin);

// The fonts of a real subbook of `height` dots: EPWING books' GAIJI files,
// or (16 dots only) the index entries 0xF1/0xF2 of an EB book's open text
// file. A font of another height in the file yields a font without bitmaps.
std::vector<GaijiFont> ReadGaijiFonts(Book& book, int height = kDefaultGaijiSize);

// The selected subbook's fonts of `height` dots, read once; damaged or
// missing files give none (the damage is reported as it is read).
const std::vector<GaijiFont>& SourceGaijiFonts(Book& book, int height);

}  // namespace eb
