/*
 * Turns a BookSpec into files on disk: a catalog (CATALOG for EB, CATALOGS for EPWING), optional
 * LANGUAGE and WELCOME files, and for each subbook a text file, optionally EBZIP-compressed, plus
 * EPWING font files under GAIJI. Every layout is built in Bytes, a big-endian buffer that grows
 * and zero-fills whenever a write lands past its end, so fields and blocks can be placed at
 * absolute offsets in any order. TextFileBytes places the index page, an optional multi-search
 * table and the raw blocks by block number, block n starting at (n - 1) * 2048, and EB fonts go
 * after the last block in use.
 */
#include "BookBuilder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "Codes.h"
#include "Ebzip.h"

namespace ebmake {
namespace fs = std::filesystem;

namespace {

constexpr size_t kBlock = 2048;
constexpr size_t kCatalogHeader = 16;
// Catalog entries follow the 16-byte header: 40 bytes each in EB books, 164 in EPWING books.
constexpr size_t kEBEntry = 40;
constexpr size_t kEPWINGEntry = 164;

class Bytes {
public:
    explicit Bytes(size_t size = 0) : data_(size, 0) {}
    void Put8(size_t at, uint32_t value) { Reserve(at + 1)[at] = static_cast<uint8_t>(value); }
    // Most significant byte first: Put16(0, 0x1234) stores 0x12 then 0x34; Put8 keeps only the low
    // byte.
    void Put16(size_t at, uint32_t value) {
        Put8(at, value >> 8);
        Put8(at + 1, value);
    }
    void Put32(size_t at, uint32_t value) {
        Put16(at, value >> 16);
        Put16(at + 2, value);
    }
    // Copies `bytes`, cut or zero-filled to `width` when one is given.
    void Put(size_t at, const std::vector<uint8_t>& bytes, size_t width = SIZE_MAX) {
        const size_t n = std::min(bytes.size(), width);
        Reserve(at + (width == SIZE_MAX ? n : width));
        std::copy_n(bytes.begin(), n, data_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Names are padded with spaces rather than zeros and cut at 8 bytes; an empty name gives eight
    // spaces.
    void PutName(size_t at, const std::string& name) {
        std::vector<uint8_t> padded(8, ' ');
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 8), padded.begin());
        Put(at, padded, 8);
    }
    std::vector<uint8_t>& data() { return data_; }

private:
    // Never shrinks the buffer.
    std::vector<uint8_t>& Reserve(size_t size) {
        if (data_.size() < size) data_.resize(size, 0);
        return data_;
    }
    std::vector<uint8_t> data_;
};

// Converts UTF-8 to UTF-16, then to Shift_JIS, then to JIS; when SjisStringToJis gives no value
// the build stops with an exception instead of writing a partial text.
std::vector<uint8_t> JisText(const std::string& utf8) {
    auto jis = eb::SjisStringToJis(eb::ToSjis(eb::Utf8ToUtf16(utf8)));
    if (!jis) throw std::runtime_error("no JIS X 0208 form for \"" + utf8 + "\"");
    return {jis->begin(), jis->end()};
}

// rawTitle takes precedence; Latin books store the Shift_JIS bytes directly, with no JIS
// conversion.
std::vector<uint8_t> TitleBytes(const SubbookSpec& subbook, bool latin) {
    if (subbook.rawTitle) return *subbook.rawTitle;
    if (!latin) return JisText(subbook.title);
    const std::string sjis = eb::ToSjis(eb::Utf8ToUtf16(subbook.title));
    return {sjis.begin(), sjis.end()};
}

// Characters are passed through unsigned char because tolower and toupper are undefined for
// negative values.
std::string Cased(std::string name, bool lower) {
    for (char& c : name) c = static_cast<char>(lower ? std::tolower(static_cast<unsigned char>(c))
                                                     : std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// EB text files are always START; EPWING ones use the extended record's name when given, else
// HONMON.
std::string TextFileName(const BookSpec& book) {
    if (book.kind == BookKind::EB) return "START";
    return book.extendedTextFileName.value_or("HONMON");
}

// Where an EPWING entry names a font: wide fonts from offset 100, narrow
// ones from 132, each width with the names for 16, 24, 30 and 48 dots.
size_t LargerFontSlot(const GaijiFontSpec& font) {
    // Worked out: a font 48 high and 24 wide is narrow, index 2, so 132 + 8 * 3 = 156; a 24 by 24
    // font goes to 100 + 8 = 108. Offset 0 of each width holds the 16-dot name.
    static constexpr int kHeights[] = {24, 30, 48};
    const auto height = std::find(std::begin(kHeights), std::end(kHeights), font.height);
    if (height == std::end(kHeights)) throw std::invalid_argument("a larger gaiji font is 24, 30 or 48 dots high");
    return (font.width >= font.height ? 100 : 132) + 8 * size_t(1 + (height - std::begin(kHeights)));
}

// Entry i starts at 16 + i * entrySize, so the second EPWING entry is at 180; inside it the number
// is at +0, the title at +2 (30 or 80 bytes) and the directory at +32 or +82, and EPWING entries
// add the index page at +94 and font names from +100.
std::vector<uint8_t> CatalogBytes(const BookSpec& book) {
    const bool eb = book.kind == BookKind::EB;
    const size_t entrySize = eb ? kEBEntry : kEPWINGEntry;
    Bytes catalog(kCatalogHeader);
    catalog.Put16(0, static_cast<uint32_t>(book.subbooks.size()));
    const bool extended = !eb && book.extendedTextFileName.has_value();
    if (extended) catalog.Put8(5, 1);
    for (size_t i = 0; i < book.subbooks.size(); ++i) {
        const SubbookSpec& subbook = book.subbooks[i];
        const size_t at = kCatalogHeader + i * entrySize;
        catalog.Put16(at, static_cast<uint32_t>(i + 1));
        catalog.Put(at + 2, TitleBytes(subbook, book.latin), eb ? 30 : 80);
        catalog.PutName(at + (eb ? 32 : 82), subbook.directory);
        if (eb) continue;
        catalog.Put16(at + 94, subbook.indexPage);
        catalog.PutName(at + 100, subbook.wideGaijiFileName);
        // The 24, 30 and 48 dot slots are first set to spaces, then largerFonts overwrites those
        // it names.
        for (size_t n = 1; n < 4; ++n) catalog.PutName(at + 100 + 8 * n, "");
        catalog.PutName(at + 132, subbook.narrowGaijiFileName);
        for (size_t n = 1; n < 4; ++n) catalog.PutName(at + 132 + 8 * n, "");
        for (const auto& [name, font] : subbook.largerFonts) catalog.PutName(at + LargerFontSlot(font), name);
    }
    if (extended) {
        // One record per subbook, all naming the same files: readers take the first.
        for (size_t i = 0; i < book.subbooks.size(); ++i) {
            // Extended records follow all subbook entries: with two subbooks, record 0 starts at
            // 16 + 2 * 164 = 344.
            const size_t at = kCatalogHeader + (book.subbooks.size() + i) * kEPWINGEntry;
            catalog.PutName(at + 4, *book.extendedTextFileName);
            catalog.PutName(at + 44, book.extendedGraphicsFileName);
            catalog.PutName(at + 56, book.extendedSoundFileName);
            // Writing the record's last byte grows the buffer to the full record even when the
            // names end earlier.
            catalog.Put8(at + kEPWINGEntry - 1, 0);
        }
    }
    return std::move(catalog.data());
}

// A 16-byte entry: id at +0, start block at +2, block count at +6.
void PutIndexEntry(Bytes& text, size_t at, const IndexSpec& index) {
    text.Put8(at, index.id);
    text.Put32(at + 2, index.startBlock);
    text.Put32(at + 6, index.blockCount);
}

// Returns the number of blocks the table takes.
uint32_t PutMultiSearchTable(Bytes& text, size_t at, const std::vector<MultiSearchGroup>& groups) {
    const size_t start = at;
    text.Put16(at, static_cast<uint32_t>(groups.size()));
    at += 16;
    for (const MultiSearchGroup& group : groups) {
        text.Put8(at, static_cast<uint32_t>(group.entries.size()));
        text.Put(at + 2, group.label.empty() ? std::vector<uint8_t>{} : JisText(group.label), 30);
        at += 32;
        for (const IndexSpec& entry : group.entries) {
            PutIndexEntry(text, at, entry);
            at += 16;
        }
    }
    return static_cast<uint32_t>((at - start + kBlock - 1) / kBlock);
}

// EB books keep their fonts in the text file: after every other block.
void PlaceEBFonts(const SubbookSpec& subbook, std::vector<IndexSpec>& indexes,
                  std::map<uint32_t, std::vector<uint8_t>>& blocks) {
    // Fonts start at least two blocks past the index page, skipping the default multi-search
    // block, and past the end of every raw block: 3000 bytes at block 5 end in block 6, so next
    // becomes 7.
    uint32_t next = subbook.indexPage + 2u;
    for (const auto& [block, bytes] : blocks) {
        next = std::max<uint32_t>(next, block + static_cast<uint32_t>((bytes.size() + kBlock - 1) / kBlock));
    }
    const std::pair<uint8_t, const std::optional<GaijiFontSpec>*> fonts[] = {{0xF1, &subbook.narrowFont},
                                                                             {0xF2, &subbook.wideFont}};
    // The narrow font is placed first with id 0xF1, then the wide one with 0xF2, each right after
    // the previous.
    for (const auto& [id, font] : fonts) {
        if (!*font) continue;
        std::vector<uint8_t> bytes = GaijiFontBytes(**font);
        const auto count = static_cast<uint32_t>(bytes.size() / kBlock);
        indexes.push_back({id, next, count});
        blocks[next] = std::move(bytes);
        next += count;
    }
}

void WriteEPWINGFonts(const fs::path& folder, const SubbookSpec& subbook, bool lower) {
    const std::pair<const std::string*, const std::optional<GaijiFontSpec>*> fonts[] = {
        {&subbook.narrowGaijiFileName, &subbook.narrowFont}, {&subbook.wideGaijiFileName, &subbook.wideFont}};
    for (const auto& [name, font] : fonts) {
        if (!*font) continue;
        // A font without a catalog name throws, because no catalog entry would point at its file.
        if (name->empty()) throw std::invalid_argument("an EPWING font needs its file name in the catalog");
        WriteFile(folder / Cased(*name, lower), GaijiFontBytes(**font));
    }
    for (const auto& [name, font] : subbook.largerFonts) WriteFile(folder / Cased(name, lower), GaijiFontBytes(font));
}

}  // namespace

// Works on copies of the indexes and blocks, so fonts and the 0xFF entry are added only to this
// output and the spec stays unchanged; the index page lists the spec's entries, then the EB fonts,
// then the table.
std::vector<uint8_t> TextFileBytes(const SubbookSpec& subbook, bool fontsInText) {
    Bytes text;
    std::vector<IndexSpec> indexes = subbook.indexes;
    std::map<uint32_t, std::vector<uint8_t>> blocks = subbook.blocks;
    if (fontsInText) PlaceEBFonts(subbook, indexes, blocks);
    const uint32_t multiSearchBlock = subbook.multiSearchBlock ? subbook.multiSearchBlock : subbook.indexPage + 1u;
    if (!subbook.multiSearch.empty()) {
        const uint32_t blocks = PutMultiSearchTable(text, (multiSearchBlock - 1) * kBlock, subbook.multiSearch);
        indexes.push_back({0xFF, multiSearchBlock, blocks});
    }
    // The page count goes at the page's start and entries follow from +16; with indexPage 1 the
    // page is at offset 0.
    const size_t page = (subbook.indexPage - 1u) * kBlock;
    text.Put16(page, static_cast<uint32_t>(indexes.size()));
    for (size_t i = 0; i < indexes.size(); ++i) PutIndexEntry(text, page + 16 + i * 16, indexes[i]);
    for (const auto& [block, bytes] : blocks) text.Put((block - 1) * kBlock, bytes);
    // Books are made of whole blocks.
    std::vector<uint8_t>& data = text.data();
    // Pads to a multiple of 2048: 2049 bytes become 4096.
    data.resize((data.size() + kBlock - 1) / kBlock * kBlock, 0);
    return std::move(data);
}

// Header: 1 at offset 0, the format at 2, bytes 4 to 15 zero, and the text from 16.
std::vector<uint8_t> WelcomeFile(const std::vector<uint8_t>& text, uint16_t format) {
    Bytes welcome(16);
    welcome.Put16(0, 1);
    welcome.Put16(2, format);
    welcome.Put(16, text);
    return std::move(welcome.data());
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream is closed before it is checked so that an error while flushing is reported too.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

BuiltBook WriteBook(const fs::path& directory, const BookSpec& book) {
    const bool lower = book.lowerCaseNames;
    const bool eb = book.kind == BookKind::EB;
    BuiltBook built;
    // Cased with lower false upper-cases, so names come out as CATALOG or CATALOGS unless
    // lowerCaseNames is set.
    built.catalogFile = directory / Cased(eb ? "catalog" : "catalogs", lower);
    fs::create_directories(directory);
    WriteFile(built.catalogFile, CatalogBytes(book));
    // Two bytes 0 and 1, read big-endian, give language code 1.
    if (book.latin) WriteFile(directory / Cased("language", lower), {0, 1});
    if (book.welcome) WriteFile(directory / Cased("welcome", lower), *book.welcome);

    for (const SubbookSpec& subbook : book.subbooks) {
        BuiltSubbook result;
        if (subbook.writeTextFile) {
            fs::path folder = directory / Cased(subbook.directory, lower);
            // EPWING text files sit in the subbook's DATA folder, EB text files directly in the
            // subbook directory.
            if (!eb) folder /= Cased("data", lower);
            result.textFile = folder / Cased(TextFileName(book), lower);
            const std::vector<uint8_t> bytes = TextFileBytes(subbook, eb);
            if (subbook.ebzipLevel >= 0) {
                // The suffix is appended after casing, so it stays ".ebz" even when names are
                // upper case.
                result.textFile += ".ebz";
                WriteFile(result.textFile, EncodeEbzip(bytes, subbook.ebzipLevel));
            } else {
                WriteFile(result.textFile, bytes);
            }
        }
        // EPWING fonts are written even when the text file is not; WriteFile creates the GAIJI
        // folder only when a font is written.
        if (!eb) WriteEPWINGFonts(directory / Cased(subbook.directory, lower) / Cased("gaiji", lower), subbook, lower);
        // One result per subbook in spec order, with an empty path when no text file was written.
        built.subbooks.push_back(result);
    }
    return built;
}

}  // namespace ebmake
