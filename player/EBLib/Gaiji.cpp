#include "Gaiji.h"

#include <algorithm>
#include <array>
#include <new>

#include "Book.h"
#include "BookContext.h"
#include "BookFile.h"
#include "Codes.h"

namespace eb {

namespace {

constexpr int kFontRows = 16;
constexpr size_t kFontHeaderSize = 16;
constexpr size_t kSectionHeaderSize = 6;
constexpr size_t kGlyphHeaderSize = 4;
constexpr uint16_t kDotCode = 0x7F7E;
constexpr uint8_t kWideSection = 0x80;
constexpr char kCacheVersion[] = "2003.03.20";
constexpr size_t kCacheVersionSize = sizeof kCacheVersion - 1;

int ClampedSize(int pixels) { return std::clamp(pixels, 1, kLargestGaijiSize); }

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
        while (counter >= kFontRows && next < size) {
            rows[size_t(next++)] = current;
            counter -= kFontRows;
            written = true;
        }
        if (written) current = 0;
    }
    return rows;
}

int LeadingBlankColumns(uint16_t ink) {
    int blank = 0;
    while (blank < 16 && !(ink & (0x8000u >> blank))) ++blank;
    return blank;
}

int TrailingBlankColumns(uint16_t ink) {
    int blank = 0;
    while (blank < 16 && !(ink & (1u << blank))) ++blank;
    return blank;
}

// Appends one glyph record: trimmed to the left edge of its ink, inverted.
void AppendGlyph(std::vector<uint8_t>& block, const std::array<uint16_t, kFontRows>& source, int size) {
    const ScaledRows scaled = ScaleRows(source, size);
    const std::span<const uint16_t> rows(scaled.data(), size_t(size));
    uint16_t ink = 0;
    for (uint16_t row : rows) ink |= row;
    int advance = 1;
    int shift = 0;
    if (ink != 0) {
        shift = LeadingBlankColumns(ink);
        const int rightBlank = TrailingBlankColumns(ink);
        const int inkWidth = 16 - shift - rightBlank;
        advance = rightBlank == 0 ? inkWidth : inkWidth + 1;
    }
    block.push_back(2);
    block.push_back(static_cast<uint8_t>(advance));
    block.push_back(static_cast<uint8_t>(size));
    block.push_back(0);
    for (uint16_t row : rows) Put16(block, static_cast<uint16_t>(~(row << shift)));
}

std::array<uint16_t, kFontRows> SourceRows(const GaijiFont& font, size_t glyph) {
    const size_t bytesPerRow = font.width / 8u;
    const uint8_t* bitmap = font.bitmaps.data() + glyph * kFontRows * bytesPerRow;
    std::array<uint16_t, kFontRows> rows{};
    for (size_t r = 0; r < kFontRows; ++r) {
        const uint8_t* row = bitmap + r * bytesPerRow;
        rows[r] = static_cast<uint16_t>(row[0] << 8 | (bytesPerRow == 2 ? row[1] : 0));
    }
    return rows;
}

// The first code of a section, carried into the next row when its low byte
// lies past the last cell of a row.
uint16_t SectionFirstCode(uint16_t code, bool latin) {
    uint8_t high = static_cast<uint8_t>(code >> 8);
    uint8_t low = static_cast<uint8_t>(code);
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
    const size_t glyphBytes = kFontRows * (font.width / 8u);
    const size_t count = std::min<size_t>(font.count, font.bitmaps.size() / glyphBytes);
    const uint16_t first = SectionFirstCode(font.firstCode, latin);
    block.push_back(static_cast<uint8_t>(((first >> 8) & 0x7F) | (font.wide() ? kWideSection : 0)));
    block.push_back(static_cast<uint8_t>(first));
    Put16(block, static_cast<uint16_t>(count));
    block.push_back(static_cast<uint8_t>(GlyphRecordSize(size)));
    block.push_back(0);
    for (size_t glyph = 0; glyph < count; ++glyph) AppendGlyph(block, SourceRows(font, glyph), size);
}

// The dot character: two dots in the middle rows, one byte a row, not inverted.
void AppendDotSection(std::vector<uint8_t>& block, int size) {
    Put16(block, kDotCode);
    Put16(block, 1);
    block.push_back(static_cast<uint8_t>(size + 4));
    block.push_back(0);
    block.insert(block.end(), {1, 3, static_cast<uint8_t>(size), 0});
    for (int row = 0; row < size; ++row) block.push_back(row == size / 2 || row == size / 2 + 1 ? 0xC0 : 0);
    block.insert(block.end(), kSectionHeaderSize, 0);
}

GaijiFont ReadFont(BookFile& file, uint32_t position) {
    if (file.Seek(static_cast<int32_t>(position)) < 0) throw file.DamageAt(position, "the font lies outside the file");
    uint8_t header[kFontHeaderSize];
    file.ReadExactly(header, sizeof header);
    GaijiFont font;
    font.width = header[8];
    font.height = header[9];
    font.firstCode = static_cast<uint16_t>(header[10] << 8 | header[11]);
    font.count = static_cast<uint16_t>(header[12] << 8 | header[13]);
    if (!font.usable()) return font;
    font.bitmaps.resize(size_t{font.count} * kFontRows * (font.width / 8u));
    if (file.Seek(static_cast<int32_t>(position + kBlockSize)) < 0) {
        throw file.DamageAt(position, "the font's glyphs lie outside the file");
    }
    file.ReadExactly(font.bitmaps.data(), static_cast<uint32_t>(font.bitmaps.size()));
    return font;
}

// True when every section of `block` holds glyphs of `size` rows. A cache
// file written at another display size would otherwise show glyphs of the
// wrong height until the size changed again.
bool BlockHasSize(std::span<const uint8_t> block, int size) {
    size_t at = 0;
    while (at + kSectionHeaderSize <= block.size()) {
        const uint8_t* header = block.data() + at;
        const size_t count = size_t{header[2]} << 8 | header[3];
        if (count == 0) return true;
        const bool dot = (header[0] << 8 | header[1]) == kDotCode;
        if (header[4] != (dot ? size_t(size) + kGlyphHeaderSize : GlyphRecordSize(size))) return false;
        at += kSectionHeaderSize + count * header[4];
    }
    return false;
}

}  // namespace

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
    const int perRow = latin ? 254 : 94;
    const int lowest = latin ? 0x01 : 0x21;
    const int highest = latin ? 0xFE : 0x7E;
    size_t at = 0;
    while (at + kSectionHeaderSize <= block.size()) {
        const uint8_t* header = block.data() + at;
        const size_t count = size_t{header[2]} << 8 | header[3];
        const size_t recordSize = header[4];
        if (count == 0) break;
        const size_t recordsEnd = at + kSectionHeaderSize + count * recordSize;
        if (recordSize < kGlyphHeaderSize || recordsEnd > block.size()) break;
        const uint16_t first = static_cast<uint16_t>((header[0] & 0x7F) << 8 | header[1]);
        const bool sectionWide = (header[0] & kWideSection) != 0;
        const bool dot = first == kDotCode && code == kDotCode;
        const int low = code & 0xFF;
        if (dot || (sectionWide == wide && low >= lowest && low <= highest)) {
            const long index = dot ? 0 : (long((code >> 8) & 0x7F) - long(first >> 8)) * perRow + (low - (first & 0xFF));
            if (index >= 0 && size_t(index) < count) {
                const uint8_t* record = block.data() + at + kSectionHeaderSize + size_t(index) * recordSize;
                GaijiGlyph glyph{record[1], record[2], record[0], {}};
                const size_t rowBytes = size_t(glyph.height) * size_t(glyph.bytesPerRow);
                if (kGlyphHeaderSize + rowBytes > recordSize) return std::nullopt;
                glyph.rows.assign(record + kGlyphHeaderSize, record + kGlyphHeaderSize + rowBytes);
                return glyph;
            }
        }
        at = recordsEnd;
    }
    return std::nullopt;
}

const std::vector<uint8_t>* GaijiCache::FindGaijiBlock(int subbook) const {
    if (subbook < 0 || subbook >= slotCount() || slots_[size_t(subbook)].empty()) return nullptr;
    return &slots_[size_t(subbook)];
}

void GaijiCache::Store(int subbook, std::vector<uint8_t> block) {
    if (subbook < 0) return;
    if (subbook >= slotCount()) slots_.resize(size_t(subbook) + 1);
    slots_[size_t(subbook)] = std::move(block);
    changed_ = true;
}

void GaijiCache::Forget(int subbook) {
    if (subbook >= 0 && subbook < slotCount()) slots_[size_t(subbook)].clear();
}

void GaijiCache::ClearGaijiCache() {
    slots_.clear();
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
    for (uint8_t chunk[65536];;) {
        const uint32_t got = file.Read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    slots_.clear();
    size_t at = kCacheVersionSize + 4;
    if (bytes.size() >= at) {
        const uint32_t count = Get32LittleEndian(bytes.data() + kCacheVersionSize);
        // Each slot takes at least its length field: a count beyond that is damage.
        for (uint32_t slot = 0; slot < count && at + 4 <= bytes.size(); ++slot) {
            const uint32_t length = Get32LittleEndian(bytes.data() + at);
            at += 4;
            if (length > bytes.size() - at) break;
            const std::span<const uint8_t> block(bytes.data() + at, length);
            slots_.emplace_back();
            if (BlockHasSize(block, gaijiSize_)) slots_.back().assign(block.begin(), block.end());
            at += length;
        }
    }
    changed_ = false;
    return Status::Ok;
}

Status GaijiCache::WriteGaijiCacheFile(const std::filesystem::path& path) {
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
    if (status == Status::Ok) {
        status = file.Close();
    } else {
        file.Discard();
    }
    if (status == Status::Ok) changed_ = false;
    return status;
}

std::vector<GaijiFont> ReadGaijiFonts(Book& book) {
    BookContext& context = book.context();
    const SubbookRecord* record = context.subbooks.Get(book.selectedSubbook());
    std::vector<GaijiFont> fonts;
    if (!record || !context.subbooks.IsRealSubbook(book.selectedSubbook())) return fonts;
    auto keep = [&](BookFile& file, uint32_t position) {
        try {
            fonts.push_back(ReadFont(file, position));
        } catch (const BookDataError& error) {
            context.damage.Report(error.damage());
        }
    };
    if (record->isEPWING()) {
        const std::string folder = record->bookPath + Utf16ToUtf8(record->directoryName) + "/GAIJI/";
        for (const std::u16string* name : {&record->narrowGaijiFileName, &record->wideGaijiFileName}) {
            BookFile font;
            if (name->empty()) continue;
            if (font.Open(folder + Utf16ToUtf8(*name)) == Status::Ok) {
                keep(font, 0);
            } else if (font.openFailure()) {
                context.damage.Report(*font.openFailure());
            }
        }
    } else {
        BookFile& file = book.file();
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
    if (ClampedSize(pixels) == cache.gaijiSize()) return;
    cache.SetSizes(pixels, pixels / 2);
    for (int subbook = 0; subbook < cache.slotCount(); ++subbook) {
        if (!cache.FindGaijiBlock(subbook) || !context.subbooks.IsRealSubbook(subbook)) continue;
        cache.Forget(subbook);
        Book rebuilder(context);
        rebuilder.SelectSubbook(subbook);
    }
}

}  // namespace eb
