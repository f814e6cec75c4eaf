/*
 * Turns a book's external-character fonts into per-subbook glyph blocks and keeps them in a cache
 * that can be saved to a file. ReadGaijiFonts reads the raw fonts, from an EPWING subbook's GAIJI
 * files or from an EB book's index entries. BuildGaijiBlock scales each usable 16-row font to the
 * display size, trims every glyph to its ink and inverts it, then packs the fonts as sections of
 * one byte block. FindGlyph later walks that block section header by section header. GaijiCache
 * keeps blocks by subbook number; the cache file holds them as a prefix, a little-endian slot
 * count and length-prefixed blocks.
 */
#include "Gaiji.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "Book.h"
#include "BookContext.h"
#include "BookFile.h"
#include "Codes.h"

namespace eb {

namespace {

constexpr int kFontRows = 16;
constexpr size_t kFontHeaderSize = 16;
constexpr size_t kGlyphPage = 1024;
// A section header holds the first code (its high bit marks a wide section), a 2-byte glyph count,
// a 1-byte record size and a zero byte.
constexpr size_t kSectionHeaderSize = 6;
// A glyph record starts with bytes per row, advance, height and a zero byte; its rows follow.
constexpr size_t kGlyphHeaderSize = 4;
constexpr uint16_t kDotCode = 0x7F7E;
constexpr uint8_t kWideSection = 0x80;
// Written at the start of the cache file; reading skips over its length.
constexpr char kCacheVersion[] = "2003.03.20";
constexpr size_t kCacheVersionSize = sizeof kCacheVersion - 1;

// The clamp keeps GlyphRecordSize within one byte: the largest size, 125, gives (125 + 2) * 2 =
// 254.
int ClampedSize(int pixels) { return std::clamp(pixels, 1, kLargestGaijiSize); }

// The 4-byte glyph header plus `gaijiSize` rows of 2 bytes each; size 16 gives 36.
size_t GlyphRecordSize(int gaijiSize) { return static_cast<size_t>(gaijiSize + 2) * 2; }

void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void Put32LittleEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t Get32LittleEndian(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Scales 16 rows to `size`: a counter advances by `size` a source row; each
// source row is OR-ed into the row being built, which is written out every
// time the counter passes 16 (several times when enlarging). Counting in
// sixteenths keeps every size exact: a counter in hundredths, advanced by
// size * 100 / 16 rounded down, never reaches the last row at sizes such as
// 14, and the bottom of every glyph would vanish.
using ScaledRows = std::array<uint16_t, kLargestGaijiSize>;

ScaledRows ScaleRows(const std::array<uint16_t, kFontRows>& source, int size) {
    ScaledRows rows{};
    int counter = 0;
    int next = 0;
    uint16_t current = 0;
    for (uint16_t row : source) {
        current |= row;
        counter += size;
        bool written = false;
        // With size 24, the first source row brings the counter to 24, writes one row and leaves
        // 8. The second brings it to 32 and writes twice, so 16 rows become 24. `next < size`
        // keeps the writes inside the array.
        while (counter >= kFontRows && next < size) {
            rows[size_t(next++)] = current;
            counter -= kFontRows;
            written = true;
        }
        // When shrinking, no row is written for some source rows, so `current` keeps OR-ing them
        // together. With size 8, each output row merges two source rows.
        if (written) current = 0;
    }
    return rows;
}

// A glyph drawn from the left edge of its ink: the blank columns left of
// the ink are dropped, and the advance is the ink's width plus the one blank
// column after it when the glyph has one. A glyph without ink advances 1.
struct InkSpan {
    int shift = 0;
    int advance = 1;
};

// `ink` holds the OR of the glyph's rows, its `width` columns from bit 63 on.
InkSpan TrimToInk(uint64_t ink, int width) {
    if (ink == 0) return {};
    const int shift = std::countl_zero(ink);
    // Ink in columns 2 to 5 of a 16-column glyph (shifted left by 48) gives shift 2, countr_zero
    // 58, rightBlank 10 and inkWidth 4. The glyph has blank columns after its ink, so its advance
    // is 5.
    const int rightBlank = std::countr_zero(ink) - (64 - width);
    const int inkWidth = width - shift - rightBlank;
    return {shift, rightBlank == 0 ? inkWidth : inkWidth + 1};
}

// Appends one glyph record: trimmed to the left edge of its ink, inverted.
void AppendGlyph(std::vector<uint8_t>& block, const std::array<uint16_t, kFontRows>& source, int size) {
    const ScaledRows scaled = ScaleRows(source, size);
    const std::span<const uint16_t> rows(scaled.data(), size_t(size));
    uint16_t ink = 0;
    for (uint16_t row : rows) ink |= row;
    // Moved to the top of 64 bits so that countl_zero counts blank columns from column 0.
    const InkSpan span = TrimToInk(uint64_t{ink} << 48, 16);
    // Bytes per row, advance and height, in the order FindGlyph reads them back.
    block.push_back(2);
    block.push_back(static_cast<uint8_t>(span.advance));
    block.push_back(static_cast<uint8_t>(size));
    block.push_back(0);
    // The shift moves the ink to column 0. The zero bits shifted in become set after inversion, so
    // they draw as background.
    for (uint16_t row : rows) Put16(block, static_cast<uint16_t>(~(row << span.shift)));
}

std::array<uint16_t, kFontRows> SourceRows(const GaijiFont& font, size_t glyph) {
    const size_t bytesPerRow = font.rowBytes();
    const uint8_t* bitmap = font.bitmaps.data() + glyph * font.glyphBytes();
    std::array<uint16_t, kFontRows> rows{};
    for (size_t r = 0; r < kFontRows; ++r) {
        const uint8_t* row = bitmap + r * bytesPerRow;
        // A half-width font has one byte a row; it goes in the high byte so that column 0 is
        // always bit 15.
        rows[r] = static_cast<uint16_t>(row[0] << 8 | (bytesPerRow == 2 ? row[1] : 0));
    }
    return rows;
}

// The first code of a section, carried into the next row when its low byte
// lies past the last cell of a row.
uint16_t SectionFirstCode(uint16_t code, bool latin) {
    uint8_t high = static_cast<uint8_t>(code >> 8);
    uint8_t low = static_cast<uint8_t>(code);
    // Outside Latin books a row runs 0x21 to 0x7E, so 0xA17F becomes 0xA221.
    if (!latin && low > 126) {
        low = 0x21;
        ++high;
    } else if (latin && low > 254) {
        low = 0x01;
        ++high;
    }
    return static_cast<uint16_t>(high << 8 | low);
}

void AppendFontSection(std::vector<uint8_t>& block, const GaijiFont& font, int size, bool latin) {
    // Only usable fonts reach this point, so 16 rows always hold here. The count is capped by the
    // bitmaps actually read, so a short font is never read past its end.
    const size_t glyphBytes = kFontRows * (font.width / 8u);
    const size_t count = std::min<size_t>(font.count, font.bitmaps.size() / glyphBytes);
    const uint16_t first = SectionFirstCode(font.firstCode, latin);
    // Only 7 bits of the code's high byte are kept; the eighth carries the wide flag, and
    // GlyphIndex masks the same way.
    block.push_back(static_cast<uint8_t>(((first >> 8) & 0x7F) | (font.wide() ? kWideSection : 0)));
    block.push_back(static_cast<uint8_t>(first));
    Put16(block, static_cast<uint16_t>(count));
    block.push_back(static_cast<uint8_t>(GlyphRecordSize(size)));
    block.push_back(0);
    for (size_t glyph = 0; glyph < count; ++glyph) AppendGlyph(block, SourceRows(font, glyph), size);
}

// The dot character: two dots in the middle rows, one byte a row, not inverted.
void AppendDotSection(std::vector<uint8_t>& block, int size) {
    // Record size size + 4: glyph header, then one byte a row.
    Put16(block, kDotCode);
    Put16(block, 1);
    block.push_back(static_cast<uint8_t>(size + 4));
    block.push_back(0);
    // Bytes per row 1, advance 3, height `size`, then a zero byte.
    block.insert(block.end(), {1, 3, static_cast<uint8_t>(size), 0});
    // With size 16, rows 8 and 9 hold 0xC0: the two left columns.
    for (int row = 0; row < size; ++row) block.push_back(row == size / 2 || row == size / 2 + 1 ? 0xC0 : 0);
    // A header of zeros, so its count of zero ends the block for BlockHasSize and FindGlyph.
    block.insert(block.end(), kSectionHeaderSize, 0);
}

// Reads the font at `position` when its header says it is `height` dots high
// and of a width that height has (otherwise only the header is kept). Each
// 1024 bytes of bitmaps hold as many whole glyphs as fit; the rest of them is
// padding, which 16-dot glyphs never need.
GaijiFont ReadFont(BookFile& file, uint32_t position, int height) {
    if (file.Seek(static_cast<int32_t>(position)) < 0) throw file.DamageAt(position, "the font lies outside the file");
    uint8_t header[kFontHeaderSize];
    file.ReadExactly(header, sizeof header);
    GaijiFont font;
    font.width = header[8];
    font.height = header[9];
    font.firstCode = static_cast<uint16_t>(header[10] << 8 | header[11]);
    font.count = static_cast<uint16_t>(header[12] << 8 | header[13]);
    // A font of another height, or one of no known size, keeps only its header and has no bitmaps.
    if (font.height != height || !font.readable()) return font;
    const size_t glyphBytes = font.glyphBytes();
    const size_t perPage = kGlyphPage / glyphBytes;
    // Glyphs of 24 by 24 take 72 bytes, so 14 fit in a page with 16 bytes of padding. For 30
    // glyphs this reads 2 * 1024 + 2 * 72 = 2192 bytes.
    font.bitmaps.resize(font.count / perPage * kGlyphPage + font.count % perPage * glyphBytes);
    // The bitmaps start one block after the font header.
    if (file.Seek(static_cast<int32_t>(position + kBlockSize)) < 0) {
        throw file.DamageAt(position, "the font's glyphs lie outside the file");
    }
    file.ReadExactly(font.bitmaps.data(), static_cast<uint32_t>(font.bitmaps.size()));
    // Glyph after glyph, without the padding.
    for (size_t glyph = perPage; glyph < font.count; ++glyph) {
        const size_t from = glyph / perPage * kGlyphPage + glyph % perPage * glyphBytes;
        std::copy_n(font.bitmaps.begin() + long(from), glyphBytes, font.bitmaps.begin() + long(glyph * glyphBytes));
    }
    font.bitmaps.resize(size_t{font.count} * glyphBytes);
    return font;
}

// The index of `code` in a font or section of `count` glyphs from `first`
// (as SectionFirstCode gives it), or nullopt.
std::optional<size_t> GlyphIndex(uint16_t first, uint16_t code, bool latin, size_t count) {
    const int perRow = latin ? 254 : 94;
    const int low = code & 0xFF;
    if (low < (latin ? 0x01 : 0x21) || low > (latin ? 0xFE : 0x7E)) return std::nullopt;
    // For first 0xA121 and code 0xA221, the row difference is 0x22 - 0x21 = 1, giving index 94.
    // The high bit is masked on both codes, so wide-flagged headers compare alike.
    const long index = (long((code >> 8) & 0x7F) - long((first >> 8) & 0x7F)) * perRow + (low - (first & 0xFF));
    if (index < 0 || size_t(index) >= count) return std::nullopt;
    return size_t(index);
}

// True when every section of `block` holds glyphs of `size` rows. A cache
// file written at another display size would otherwise show glyphs of the
// wrong height until the size changed again.
bool BlockHasSize(std::span<const uint8_t> block, int size) {
    // A block is accepted only when it reaches the zero-count header before its bytes run out. A
    // block cut short is rejected.
    size_t at = 0;
    while (at + kSectionHeaderSize <= block.size()) {
        const uint8_t* header = block.data() + at;
        const size_t count = size_t{header[2]} << 8 | header[3];
        if (count == 0) return true;
        const bool dot = (header[0] << 8 | header[1]) == kDotCode;
        // The dot section's records are size + 4 bytes; every font section's are
        // GlyphRecordSize(size).
        if (header[4] != (dot ? size_t(size) + kGlyphHeaderSize : GlyphRecordSize(size))) return false;
        at += kSectionHeaderSize + count * header[4];
    }
    return false;
}

// The names of an EPWING subbook's two font files of `height` dots.
std::array<const std::u16string*, 2> GaijiFileNames(const SubbookRecord& record, int height) {
    const auto larger = std::find(kLargerGaijiHeights.begin(), kLargerGaijiHeights.end(), height);
    if (larger == kLargerGaijiHeights.end()) return {&record.narrowGaijiFileName, &record.wideGaijiFileName};
    const auto n = size_t(larger - kLargerGaijiHeights.begin());
    return {&record.largerGaijiFileNames.narrow[n], &record.largerGaijiFileNames.wide[n]};
}

}  // namespace

bool GaijiFont::readable() const {
    // Height, half width, full width.
    static constexpr int kSizes[][3] = {{16, 8, 16}, {24, 16, 24}, {30, 16, 32}, {48, 24, 48}};
    return std::any_of(std::begin(kSizes), std::end(kSizes),
                       [&](const int* size) { return height == size[0] && (width == size[1] || width == size[2]); });
}

std::vector<uint8_t> BuildGaijiBlock(std::span<const GaijiFont> fonts, int gaijiSize, bool latin) {
    const int size = ClampedSize(gaijiSize);
    std::vector<uint8_t> block;
    size_t total = size_t(size) + 16;
    for (const GaijiFont& font : fonts) {
        if (font.usable()) total += kSectionHeaderSize + GlyphRecordSize(size) * font.count;
    }
    block.reserve(total);
    for (const GaijiFont& font : fonts) {
        if (font.usable()) AppendFontSection(block, font, size, latin);
    }
    AppendDotSection(block, size);
    return block;
}

std::optional<GaijiGlyph> FindGlyph(std::span<const uint8_t> block, uint16_t code, bool wide, bool latin) {
    size_t at = 0;
    while (at + kSectionHeaderSize <= block.size()) {
        const uint8_t* header = block.data() + at;
        const size_t count = size_t{header[2]} << 8 | header[3];
        const size_t recordSize = header[4];
        // The terminating header ends the search.
        if (count == 0) break;
        const size_t recordsEnd = at + kSectionHeaderSize + count * recordSize;
        // Guards against a damaged cached block: records smaller than a glyph header, or sections
        // running past the block, stop the walk.
        if (recordSize < kGlyphHeaderSize || recordsEnd > block.size()) break;
        const uint16_t first = static_cast<uint16_t>((header[0] & 0x7F) << 8 | header[1]);
        const bool sectionWide = (header[0] & kWideSection) != 0;
        // The dot code matches its section in either width class.
        const bool dot = first == kDotCode && code == kDotCode;
        if (dot || sectionWide == wide) {
            const std::optional<size_t> index = dot ? 0 : GlyphIndex(first, code, latin, count);
            if (index) {
                const uint8_t* record = block.data() + at + kSectionHeaderSize + *index * recordSize;
                GaijiGlyph glyph{record[1], record[2], record[0], {}};
                const size_t rowBytes = size_t(glyph.height) * size_t(glyph.bytesPerRow);
                // The record's own height and row width must fit inside its record size before the
                // rows are copied.
                if (kGlyphHeaderSize + rowBytes > recordSize) return std::nullopt;
                glyph.rows.assign(record + kGlyphHeaderSize, record + kGlyphHeaderSize + rowBytes);
                return glyph;
            }
        }
        at = recordsEnd;
    }
    return std::nullopt;
}

std::optional<GaijiGlyph> FindFontGlyph(std::span<const GaijiFont> fonts, uint16_t code, bool wide, bool latin) {
    for (const GaijiFont& font : fonts) {
        if (!font.readable() || font.wide() != wide) continue;
        const size_t count = std::min<size_t>(font.count, font.bitmaps.size() / font.glyphBytes());
        const std::optional<size_t> index = GlyphIndex(SectionFirstCode(font.firstCode, latin), code, latin, count);
        if (!index) continue;
        const size_t rowBytes = font.rowBytes();
        // Packs a row's bytes from bit 63 down, so that TrimToInk can measure across up to 4 bytes
        // using the font's width.
        const auto row = [&](int y) {
            uint64_t bits = 0;
            const uint8_t* bytes = font.bitmaps.data() + *index * font.glyphBytes() + size_t(y) * rowBytes;
            for (size_t b = 0; b < rowBytes; ++b) bits |= uint64_t{bytes[b]} << (56 - 8 * b);
            return bits;
        };
        uint64_t ink = 0;
        for (int y = 0; y < font.height; ++y) ink |= row(y);
        const InkSpan span = TrimToInk(ink, font.width);
        GaijiGlyph glyph{span.advance, font.height, int(rowBytes), {}};
        glyph.rows.reserve(size_t(font.height) * rowBytes);
        for (int y = 0; y < font.height; ++y) {
            // The same shift and inversion as AppendGlyph, but at the font's own height and width.
            const uint64_t shifted = ~(row(y) << span.shift);
            for (size_t b = 0; b < rowBytes; ++b) glyph.rows.push_back(static_cast<uint8_t>(shifted >> (56 - 8 * b)));
        }
        return glyph;
    }
    return std::nullopt;
}

const std::vector<GaijiFont>& SourceGaijiFonts(Book& book, int height) {
    GaijiCache& cache = book.context().gaiji;
    const auto key = std::make_pair(book.selectedSubbook(), height);
    auto found = cache.sourceFonts_.find(key);
    // Fonts are read once per subbook and height, even when none are found. References into a
    // std::map stay valid as more entries are added, so callers may keep the one returned.
    if (found == cache.sourceFonts_.end()) found = cache.sourceFonts_.emplace(key, ReadGaijiFonts(book, height)).first;
    return found->second;
}

const std::vector<uint8_t>* GaijiCache::FindGaijiBlock(int subbook) const {
    // An empty slot means not loaded, so it gives null just like a number out of range.
    if (subbook < 0 || subbook >= slotCount() || slots_[size_t(subbook)].empty()) return nullptr;
    return &slots_[size_t(subbook)];
}

void GaijiCache::Store(int subbook, std::vector<uint8_t> block) {
    if (subbook < 0) return;
    // Grows the slots so that subbook numbers stay their indices; the slots in between stay empty.
    if (subbook >= slotCount()) slots_.resize(size_t(subbook) + 1);
    slots_[size_t(subbook)] = std::move(block);
    changed_ = true;
}

void GaijiCache::Forget(int subbook) {
    if (subbook >= 0 && subbook < slotCount()) slots_[size_t(subbook)].clear();
}

void GaijiCache::ClearGaijiCache() {
    slots_.clear();
    sourceFonts_.clear();
    changed_ = true;
}

void GaijiCache::SetSizes(int gaijiSize, int halfWidthGaijiSize) {
    gaijiSize_ = ClampedSize(gaijiSize);
    halfWidthGaijiSize_ = ClampedSize(halfWidthGaijiSize);
}

Status GaijiCache::ReadGaijiCacheFile(const std::filesystem::path& path) {
    BookFile file;
    if (file.OpenForReading(path) != Status::Ok) return Status::CannotOpen;
    std::vector<uint8_t> bytes;
    // Reads 64 KiB at a time until a short read marks the end.
    for (uint8_t chunk[65536];;) {
        const uint32_t got = file.Read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    slots_.clear();
    // Blocks start after the prefix bytes and the 4-byte slot count. A file shorter than that
    // leaves no slots.
    size_t at = kCacheVersionSize + 4;
    if (bytes.size() >= at) {
        const uint32_t count = Get32LittleEndian(bytes.data() + kCacheVersionSize);
        // Each slot takes at least its length field: a count beyond that is damage.
        for (uint32_t slot = 0; slot < count && at + 4 <= bytes.size(); ++slot) {
            const uint32_t length = Get32LittleEndian(bytes.data() + at);
            at += 4;
            // `at` never passes the size here, so the subtraction cannot wrap. A length running
            // past the end stops the read, keeping the slots before it.
            if (length > bytes.size() - at) break;
            const std::span<const uint8_t> block(bytes.data() + at, length);
            slots_.emplace_back();
            // A block made at another size leaves an empty slot rather than none, so later slots
            // keep their subbook numbers and this one counts as not loaded.
            if (BlockHasSize(block, gaijiSize_)) slots_.back().assign(block.begin(), block.end());
            at += length;
        }
    }
    changed_ = false;
    return Status::Ok;
}

Status GaijiCache::WriteGaijiCacheFile(const std::filesystem::path& path) {
    // Nothing has changed since the last read or write, so the file already matches.
    if (!changed_) return Status::Ok;
    std::vector<uint8_t> bytes(kCacheVersion, kCacheVersion + kCacheVersionSize);
    Put32LittleEndian(bytes, static_cast<uint32_t>(slots_.size()));
    for (const std::vector<uint8_t>& block : slots_) {
        Put32LittleEndian(bytes, static_cast<uint32_t>(block.size()));
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    BookFile file;
    Status status = file.OpenForWriting(path);
    if (status == Status::Ok) status = file.Write(bytes.data(), bytes.size());
    // The file is closed only when opening and writing both succeeded; otherwise it is discarded.
    // changed_ stays set unless every step succeeded.
    if (status == Status::Ok) {
        status = file.Close();
    } else {
        file.Discard();
    }
    if (status == Status::Ok) changed_ = false;
    return status;
}

std::vector<GaijiFont> ReadGaijiFonts(Book& book, int height) {
    BookContext& context = book.context();
    const SubbookRecord* record = context.subbooks.Get(book.selectedSubbook());
    std::vector<GaijiFont> fonts;
    // Group entries and unknown numbers have no fonts of their own.
    if (!record || !context.subbooks.IsRealSubbook(book.selectedSubbook())) return fonts;
    // A damaged font is reported and skipped; the other font is still read.
    auto keep = [&](BookFile& file, uint32_t position) {
        try {
            fonts.push_back(ReadFont(file, position, height));
        } catch (const BookDataError& error) {
            context.damage.Report(error.damage());
        }
    };
    if (record->isEPWING()) {
        const std::string folder = record->bookPath + Utf16ToUtf8(record->directoryName) + "/GAIJI/";
        for (const std::u16string* name : GaijiFileNames(*record, height)) {
            BookFile font;
            // An empty name means the catalog names no font of this width.
            if (name->empty()) continue;
            if (font.Open(folder + Utf16ToUtf8(*name)) == Status::Ok) {
                keep(font, 0);
            } else if (font.openFailure()) {
                context.damage.Report(*font.openFailure());
            }
        }
    } else if (height == kDefaultGaijiSize) {
        BookFile& file = book.file();
        // The text file is shared with the caller's reading, so its position is put back
        // afterwards.
        const int32_t saved = file.Tell();
        for (uint16_t id : {kIndexNarrowGaiji, kIndexWideGaiji}) {
            if (const SubbookIndexEntry* entry = book.FindIndex(id)) keep(file, BlockPosition(entry->startBlock));
        }
        file.Seek(saved);
    }
    return fonts;
}

void LoadGaiji(Book& book) {
    BookContext& context = book.context();
    const int selected = book.selectedSubbook();
    const SubbookRecord* record = context.subbooks.Get(selected);
    if (!record) return;
    if (record->isGroupEntry()) {
        const int group = static_cast<int>(record->groupBits);
        // Member numbers are tried from 0 until the first one that is not a real subbook.
        for (int member = 0; context.subbooks.IsRealSubbook(member); ++member) {
            if (!context.subbooks.IsInGroup(member, group) || context.gaiji.FindGaijiBlock(member)) continue;
            // A Book of its own, so the caller's selection and file stay as they are.
            Book memberBook(context);
            memberBook.SelectSubbook(member);
        }
        return;
    }
    if (context.gaiji.FindGaijiBlock(selected)) return;
    try {
        context.gaiji.Store(selected, BuildGaijiBlock(ReadGaijiFonts(book), context.gaiji.gaijiSize(),
                                                      record->isLatin()));
    } catch (const std::bad_alloc&) {
        context.notifier.Notify("ｴﾗｰ", kGaijiMemoryText, NoticeIcon::Error);
    }
}

void SetGaijiSize(BookContext& context, int pixels) {
    GaijiCache& cache = context.gaiji;
    // Compared after clamping, so a request that clamps to the current size changes nothing.
    if (ClampedSize(pixels) == cache.gaijiSize()) return;
    // Half-width glyphs take half the requested size, clamped on their own.
    cache.SetSizes(pixels, pixels / 2);
    for (int subbook = 0; subbook < cache.slotCount(); ++subbook) {
        // Only blocks already loaded are forgotten and their subbooks selected again on a Book of
        // their own.
        if (!cache.FindGaijiBlock(subbook) || !context.subbooks.IsRealSubbook(subbook)) continue;
        cache.Forget(subbook);
        Book rebuilder(context);
        rebuilder.SelectSubbook(subbook);
    }
}

uint16_t GaijiCodeAt(uint16_t first, size_t index, bool latin) {
    const size_t perRow = latin ? 254 : 94;
    const unsigned lowest = latin ? 0x01 : 0x21;
    const uint16_t start = SectionFirstCode(first, latin);
    // The inverse of GlyphIndex. For first 0xA121 and index 94, offset 94 moves one row down to
    // 0xA221.
    const size_t offset = (start & 0xFFu) - lowest + index;
    return static_cast<uint16_t>(((start >> 8) + offset / perRow) << 8 | (lowest + offset % perRow));
}

}  // namespace eb
