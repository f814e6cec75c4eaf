// Fuzzes the external character code over its two kinds of outside data.
// The first byte picks what the rest is: odd, the cache file; even, a font
// file, the second byte then giving its width class (bit 7 set: the wide
// font) and the display size (bits 0-6, plus one: 1-128, past the largest).
// A font file lands in the GAIJI folder of a one-subbook EPWING book built
// once; selecting the subbook reads it. Every glyph found is read whole, so
// a record reaching past its block shows up under AddressSanitizer.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "BookContext.h"
#include "Catalog.h"
#include "Gaiji.h"
#include "FuzzSeeds.h"
#include "GaijiFont.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* kNarrowName = "HALF";
constexpr const char* kWideName = "FULL";

// Reads every byte of a glyph found; the sum keeps the reads. Copying the
// rows out of the block or font reads them there, under ASan's eye.
unsigned TouchGlyph(const std::optional<eb::GaijiGlyph>& glyph) {
    if (!glyph) return 0;
    if (glyph->rows.size() != size_t(glyph->height) * size_t(glyph->bytesPerRow)) abort();
    unsigned sum = unsigned(glyph->advance);
    for (uint8_t byte : glyph->rows) sum += byte;
    return sum;
}

// The codes a font claims, the cells around them, the dot character and a
// spread of others drawn from the input.
template <typename Find>
unsigned TouchCodes(const Find& find, const uint8_t* data, size_t size) {
    std::vector<uint16_t> codes = {0x7F7E, 0xA121, 0xA17E, 0xA221, 0x0101, 0x01FE, 0x0201, 0xFFFF, 0};
    if (size >= 12) {
        const uint16_t first = static_cast<uint16_t>(data[10] << 8 | data[11]);
        for (uint16_t step = 0; step < 200; ++step) codes.push_back(static_cast<uint16_t>(first + step));
    }
    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size && i < 64; ++i) seed = (seed ^ data[i]) * 16777619u;
    for (int i = 0; i < 64; ++i) {
        seed = seed * 1664525u + 1013904223u;
        codes.push_back(static_cast<uint16_t>(seed >> 16));
    }
    unsigned sum = 0;
    for (uint16_t code : codes) {
        for (bool wide : {false, true}) {
            for (bool latin : {false, true}) sum += TouchGlyph(find(code, wide, latin));
        }
    }
    return sum;
}

class GaijiBook {
public:
    GaijiBook() {
        std::string pattern = "/tmp/fuzz-gaiji-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root_ = pattern;
        ebmake::BookSpec plan;
        ebmake::SubbookSpec subbook;
        subbook.title = "外字";
        subbook.directory = "FONTS";
        subbook.narrowGaijiFileName = kNarrowName;
        subbook.narrowFont = ebmake::GaijiFontSpec{8, 16, 0xA121, {{"#", "##"}, {"..##"}}};
        subbook.wideGaijiFileName = kWideName;
        subbook.wideFont = ebmake::GaijiFontSpec{16, 16, 0xB021, {{"#..............#"}}};
        // The input is also each larger wide font, read by the height it claims.
        for (int height : eb::kLargerGaijiHeights)
            subbook.largerFonts.push_back({LargerName(height), ebmake::GaijiFontSpec{48, height, 0xB021, {{"#"}}}});
        plan.subbooks = {subbook};
        ebmake::WriteBook(root_ / "book", plan);
        narrowFont_ = Read(FontPath(kNarrowName));
        wideFont_ = Read(FontPath(kWideName));
    }
    ~GaijiBook() { fs::remove_all(root_); }

    // The input as one of the fonts, the other as the book has it.
    unsigned LoadFont(bool wide, int size, const uint8_t* data, size_t length) {
        Write(FontPath(kNarrowName), wide ? narrowFont_ : std::string(reinterpret_cast<const char*>(data), length));
        Write(FontPath(kWideName), wide ? std::string(reinterpret_cast<const char*>(data), length) : wideFont_);
        for (int height : eb::kLargerGaijiHeights)
            Write(FontPath(LargerName(height).c_str()), std::string(reinterpret_cast<const char*>(data), length));
        eb::RecordingNotifier notifier;
        eb::BookContext context(notifier);
        if (eb::ScanBooks(context, root_ / "book") != eb::Status::Ok) abort();
        context.gaiji.SetSizes(size, size / 2);
        eb::Book book(context);
        if (book.SelectSubbook(0) != eb::Status::Ok) abort();
        const std::vector<uint8_t>* block = context.gaiji.FindGaijiBlock(0);
        if (!block) abort();  // damaged fonts leave fewer glyphs, never no block
        unsigned sum = TouchCodes(
            [&](uint16_t code, bool wide, bool latin) { return eb::FindGlyph(*block, code, wide, latin); }, data, length);
        for (int height : eb::kGaijiFontHeights) {
            const std::vector<eb::GaijiFont>& fonts = eb::SourceGaijiFonts(book, height);
            sum += TouchCodes([&](uint16_t code, bool wide, bool latin) {
                return eb::FindFontGlyph(fonts, code, wide, latin);
            }, data, length);
        }
        return sum;
    }

    // The input as the cache file; what is read is written and read back alike.
    unsigned LoadCache(const uint8_t* data, size_t length) {
        const fs::path file = root_ / "gaijicache.dat";
        Write(file, std::string(reinterpret_cast<const char*>(data), length));
        eb::RecordingNotifier notifier;
        eb::BookContext context(notifier);
        if (context.gaiji.ReadGaijiCacheFile(file) != eb::Status::Ok) abort();
        unsigned sum = 0;
        for (int slot = 0; slot < context.gaiji.slotCount(); ++slot) {
            if (const std::vector<uint8_t>* block = context.gaiji.FindGaijiBlock(slot)) {
                sum += TouchCodes([&](uint16_t code, bool wide, bool latin) {
                    return eb::FindGlyph(*block, code, wide, latin);
                }, block->data(), block->size());
            }
        }
        context.gaiji.Store(context.gaiji.slotCount(), {});  // marks it changed, so it is written
        const fs::path copy = root_ / "copy.dat";
        if (context.gaiji.WriteGaijiCacheFile(copy) != eb::Status::Ok) abort();
        eb::BookContext reread(notifier);
        if (reread.gaiji.ReadGaijiCacheFile(copy) != eb::Status::Ok) abort();
        if (reread.gaiji.slotCount() != context.gaiji.slotCount()) abort();
        for (int slot = 0; slot < context.gaiji.slotCount(); ++slot) {
            const std::vector<uint8_t>* before = context.gaiji.FindGaijiBlock(slot);
            const std::vector<uint8_t>* after = reread.gaiji.FindGaijiBlock(slot);
            if (!before != !after || (before && *before != *after)) abort();
        }
        return sum;
    }

private:
    static std::string LargerName(int height) { return "FULL" + std::to_string(height); }
    fs::path FontPath(const char* name) const { return root_ / "book" / "FONTS" / "GAIJI" / name; }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path root_;
    std::string narrowFont_;
    std::string wideFont_;
};

}  // namespace

namespace {

void WriteSeeds(const std::filesystem::path& directory) {
    // Fonts: the first byte even, the second the width class and size.
    const ebmake::GaijiFontSpec narrow{8, 16, 0xA121, {{"#......#", ".#....#.", "..####.."}}};
    const ebmake::GaijiFontSpec wide{16, 16, 0xA121, {{"################", "#..............#"}, {"", "######"}}};
    fuzzseeds::Write(directory, "narrow-font", ebmake::GaijiFontBytes(narrow), {0, 15});
    fuzzseeds::Write(directory, "wide-font", ebmake::GaijiFontBytes(wide), {0, 0x80 | 15});
    const ebmake::GaijiFontSpec wide24{24, 24, 0xB021, std::vector<std::vector<std::string>>(20, {"#", "", "####"})};
    fuzzseeds::Write(directory, "wide-font-24", ebmake::GaijiFontBytes(wide24), {0, 0x80 | 23});
    // The cache file, as the library writes it: the first byte odd.
    eb::RecordingNotifier notifier;
    eb::BookContext context(notifier);
    context.gaiji.Store(0, ebmake::GaijiFontBytes(wide));
    const fs::path cache = directory / "cache.tmp";
    if (context.gaiji.WriteGaijiCacheFile(cache) != eb::Status::Ok) abort();
    const std::string bytes = fuzzseeds::Contents(cache);
    fs::remove(cache);
    fuzzseeds::Write(directory, "cache", bytes, {1});
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GaijiBook book;
    if (size < 2) return 0;
    volatile unsigned sink = (data[0] & 1) ? book.LoadCache(data + 1, size - 1)
                                           : book.LoadFont(data[1] & 0x80, (data[1] & 0x7F) + 1, data + 2, size - 2);
    (void)sink;
    return 0;
}
