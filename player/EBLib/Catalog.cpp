/*
 * Scans a folder tree for books and fills the subbook table from each book's catalog. ScanBooks
 * clears the subbook table, the gaiji cache and the shared slice cache, then walks the folders.
 * Only folders that list a catalog name reach ReadBookDirectory. That function sets the language
 * and welcome flags, reads the whole catalog through BookFile (plain or EBZIP) and parses it with
 * the EB or EPWING layout. It then adds one record per entry, kept only when its text file exists.
 * Catalogs that cannot be read or parsed are reported as Damage and the walk goes on.
 */
#include "Catalog.h"

#include <strings.h>

#include <algorithm>

#include "BookFile.h"
#include "ByteOrder.h"
#include "Codes.h"
#include "FileNames.h"
#include "FolderWalk.h"

namespace eb {
namespace fs = std::filesystem;

namespace {

// The header holds the big-endian count of subbook entries at byte 2; the entries follow it
// directly.
constexpr size_t kHeaderSize = 16;

// Sizes and offsets of one catalog entry, in bytes; the title and directory offsets are measured
// from the start of the entry.
struct CatalogLayout {
    size_t entrySize;
    size_t titleOffset;
    size_t titleSize;
    size_t directoryOffset;
};
// EB: 40-byte entries, a 30-byte title at 2 and the 8-byte directory name at 32. EPWING: 164-byte
// entries, an 80-byte title at 2 and the directory name at 82.
constexpr CatalogLayout kEBLayout{40, 2, 30, 32};
constexpr CatalogLayout kEPWINGLayout{164, 2, 80, 82};

// Extended record area of EPWING catalogs: where the file names sit in its first record.
constexpr size_t kExtendedTextName = 4;
// The sound name is the last one read, so the extended record must reach 56 + 8 = 64 bytes past
// the entries.
constexpr size_t kExtendedGraphicsName = 44;
constexpr size_t kExtendedSoundName = 56;

// EPWING entries: index page and the font names of each width, for 16, 24,
// 30 and 48 dots. Real catalogs hold the wide (full-width) names first, then
// the narrow ones.
constexpr size_t kIndexPageOffset = 94;
// The wide names take 8 bytes each from 100. Four of them (16, 24, 30 and 48 dots) end at 131,
// just where the narrow names begin.
constexpr size_t kWideGaijiOffset = 100;
constexpr size_t kNarrowGaijiOffset = 132;

constexpr size_t kNameSize = 8;
constexpr size_t kTitleUnits = 80;

// Names are padded with spaces (some writers pad with zero bytes).
std::u16string FileName(const uint8_t* p) {
    // Cuts at the first zero byte, then strips trailing spaces: "HONMON  " gives "HONMON". A name
    // made only of spaces becomes empty.
    std::string_view name(reinterpret_cast<const char*>(p), kNameSize);
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return ToUtf16(name);
}

// Latin titles are the raw bytes up to the first zero. Other titles go through JIS-to-Shift_JIS
// conversion, and nothing comes back when a code fails it, which ParseCatalog reports as
// InvalidTitle.
std::optional<std::u16string> Title(const uint8_t* p, size_t size, bool latin) {
    std::string_view bytes(reinterpret_cast<const char*>(p), size);
    std::u16string title;
    if (latin) {
        title = ToUtf16(bytes.substr(0, bytes.find('\0')));
    } else {
        auto sjis = JisStringToSjis(bytes);
        if (!sjis) return std::nullopt;
        title = ToUtf16(*sjis);
    }
    if (title.size() > kTitleUnits) title.resize(kTitleUnits);
    return title;
}

// Reads the whole file into `bytes`, naming in `name` the file found (it
// may be the EBZIP copy). The damage when the file cannot be read.
std::optional<Damage> ReadWholeFile(const fs::path& path, std::vector<uint8_t>& bytes, std::string& name) {
    BookFile file;
    // Set before Open so that a failure names the path asked for; after the open it names the file
    // actually found.
    name = path.string();
    // openFailure is empty when nothing stands under the name, so a missing file gets the generic
    // damage, with no position (-1).
    if (file.Open(path) != Status::Ok) return file.openFailure().value_or(Damage{name, -1, "cannot be read"});
    name = file.path().string();
    constexpr uint32_t kChunk = 64 * 1024;
    for (;;) {
        const size_t had = bytes.size();
        // Grows the buffer by 64 KiB per read and trims it to what arrived. A short read ends the
        // loop, so a 64 KiB file takes a second read that returns 0, and a damaged file just
        // yields shorter data for the parser to judge.
        bytes.resize(had + kChunk);
        const uint32_t got = file.Read(bytes.data() + had, kChunk);
        bytes.resize(had + got);
        if (got < kChunk) return std::nullopt;
    }
}

// What is wrong with a catalog that ParseCatalog refused, and where.
Damage CatalogDamage(const std::string& name, std::span<const uint8_t> bytes, uint8_t kind, CatalogError error,
                     const Catalog& catalog) {
    // Repeats ParseCatalog's checks in the same order to tell which one failed; the bytes are the
    // ones that were parsed.
    const CatalogLayout& layout = kind == kKindEB ? kEBLayout : kEPWINGLayout;
    if (error == CatalogError::InvalidTitle) {
        // ParseCatalog stores each entry before reading the next, so the count equals the index of
        // the bad one. The third EPWING entry points at 16 + 2 * 164 + 2 = 346.
        const size_t entry = catalog.entries.size();  // the entries before it were read
        return Damage{name, static_cast<int64_t>(kHeaderSize + entry * layout.entrySize + layout.titleOffset),
                      "the title of subbook " + std::to_string(entry + 1) + " holds a code that is no JIS X 0208 character",
                      kInvalidCharacterText};
    }
    const auto end = static_cast<int64_t>(bytes.size());
    if (bytes.size() < kHeaderSize) return Damage{name, end, "the file ends inside its 16-byte header"};
    const size_t count = format::ReadBigEndian<uint16_t>(bytes.data(), 2);
    if (kHeaderSize + count * layout.entrySize > bytes.size()) {
        return Damage{name, end, "the file ends before the " + std::to_string(count) + " subbook entries it announces"};
    }
    // Header and entries fit, so the only remaining failure is the EPWING extended record.
    return Damage{name, end, "the file ends inside the record of data file names it announces"};
}

bool LanguageIsLatin(const fs::path& directory) {
    auto found = FindIgnoringCase(directory / "LANGUAGE");
    if (!found) return false;
    BookFile file;
    uint8_t bytes[2] = {};
    // A second byte of 1 marks a Latin book; a missing, unreadable or one-byte LANGUAGE file means
    // a Japanese one.
    return file.OpenForReading(*found) == Status::Ok && file.Read(bytes, 2) == 2 && bytes[1] == 1;
}

// Keeps the record just added only when its text file exists; EPWING books
// whose catalog names a file that is not there get a second chance as "HONMON".
void KeepIfTextFileExists(SubbookTable& table, SubbookRecord record) {
    // The record was just added, so it sits last. A re-added HONMON record lands at the same
    // index.
    const int index = table.Count() - 1;
    auto path = table.TextFilePath(index);
    if (path && DataFileExists(*path)) return;
    table.RemoveLast();
    if (!record.isEPWING()) return;
    record.textFileName = u"HONMON";
    if (table.Add(std::move(record)) != Status::Ok) return;
    path = table.TextFilePath(index);
    if (!path || !DataFileExists(*path)) table.RemoveLast();
}

std::string BookPath(const fs::path& directory) {
    std::string path = directory.string();
    // Ensures exactly one trailing slash when the directory string lacks one.
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

SubbookRecord MakeRecord(const Catalog& catalog, const CatalogEntry& entry, uint8_t bookFlags,
                         const std::string& bookPath) {
    SubbookRecord record;
    record.title = entry.title;
    record.bookPath = bookPath;
    record.directoryName = entry.directoryName;
    // Flags carry the catalog kind together with the book's Latin and welcome bits.
    record.flags = static_cast<uint8_t>(catalog.kind | bookFlags);
    record.indexPage = entry.indexPage;
    if (catalog.kind == kKindEB) {
        record.textFileName = record.graphicsFileName = u"START";
        record.soundFileName = u"SOUND";
    } else {
        // Once the extended record names any file, all three names come from it, even the empty
        // ones; otherwise every name is HONMON.
        const bool named = !catalog.textFileName.empty() || !catalog.graphicsFileName.empty() ||
                           !catalog.soundFileName.empty();
        record.textFileName = named ? catalog.textFileName : u"HONMON";
        record.graphicsFileName = named ? catalog.graphicsFileName : u"HONMON";
        record.soundFileName = named ? catalog.soundFileName : u"HONMON";
        record.wideGaijiFileName = entry.wideGaijiFileName;
        record.narrowGaijiFileName = entry.narrowGaijiFileName;
        record.largerGaijiFileNames = entry.largerGaijiFileNames;
    }
    return record;
}

// Only a folder holding a catalog under one of its names can be a book; every
// other folder of the scan costs no more than its listing.
bool NamesACatalog(const std::vector<std::string>& names) {
    // Compares without regard to case, matching how data files are found.
    return std::any_of(names.begin(), names.end(), [](const std::string& name) {
        for (const char* catalog : {"catalog", "catalogs", "catalog.ebz", "catalogs.ebz"}) {
            if (strcasecmp(name.c_str(), catalog) == 0) return true;
        }
        return false;
    });
}

}  // namespace

CatalogError ParseCatalog(std::span<const uint8_t> bytes, uint8_t kind, bool latin, Catalog& catalog) {
    const CatalogLayout& layout = kind == kKindEB ? kEBLayout : kEPWINGLayout;
    // Reset first: after a failure the catalog holds exactly the entries read before it, which
    // CatalogDamage relies on.
    catalog = Catalog{};
    catalog.kind = kind;
    if (bytes.size() < kHeaderSize) return CatalogError::Truncated;
    const size_t count = format::ReadBigEndian<uint16_t>(bytes.data(), 2);
    // A count of 65535 times 164 bytes still fits in size_t, so the bound check cannot wrap.
    const size_t entriesEnd = kHeaderSize + count * layout.entrySize;
    if (entriesEnd > bytes.size()) return CatalogError::Truncated;

    // A nonzero byte 5 means an EPWING catalog carries an extended record right after its entries.
    if (kind == kKindEPWING && bytes[5] != 0) {
        if (entriesEnd + kExtendedSoundName + kNameSize > bytes.size()) return CatalogError::Truncated;
        const uint8_t* record = bytes.data() + entriesEnd;
        catalog.textFileName = FileName(record + kExtendedTextName);
        catalog.graphicsFileName = FileName(record + kExtendedGraphicsName);
        catalog.soundFileName = FileName(record + kExtendedSoundName);
    }

    for (size_t i = 0; i < count; ++i) {
        const uint8_t* raw = bytes.data() + kHeaderSize + i * layout.entrySize;
        auto title = Title(raw + layout.titleOffset, layout.titleSize, latin);
        if (!title) return CatalogError::InvalidTitle;
        CatalogEntry entry;
        entry.title = std::move(*title);
        entry.directoryName = FileName(raw + layout.directoryOffset);
        if (kind == kKindEPWING) {
            entry.indexPage = format::ReadBigEndian<uint16_t>(raw + kIndexPageOffset, 2);
            entry.wideGaijiFileName = FileName(raw + kWideGaijiOffset);
            entry.narrowGaijiFileName = FileName(raw + kNarrowGaijiOffset);
            for (size_t n = 0; n < kLargerGaijiHeights.size(); ++n) {
                // Each larger size follows the 16-dot name by another 8 bytes, in the wide and
                // narrow runs alike.
                entry.largerGaijiFileNames.wide[n] = FileName(raw + kWideGaijiOffset + kNameSize * (n + 1));
                entry.largerGaijiFileNames.narrow[n] = FileName(raw + kNarrowGaijiOffset + kNameSize * (n + 1));
            }
        }
        catalog.entries.push_back(std::move(entry));
    }
    return CatalogError::None;
}

// Returns false only to stop the walk because the table is full; a missing, unreadable or damaged
// catalog still answers true.
bool ReadBookDirectory(BookContext& context, const fs::path& directory) {
    SubbookTable& table = context.subbooks;
    if (table.Count() >= SubbookTable::kCapacity) return false;

    uint8_t bookFlags = 0;
    if (LanguageIsLatin(directory)) bookFlags |= kLatinBook;
    if (FindIgnoringCase(directory / "WELCOME")) bookFlags |= kHasWelcome;

    uint8_t kind = 0;
    fs::path catalogPath;
    // "catalog" is tried first, so a folder holding both files is read as an EB book.
    if (DataFileExists(directory / "catalog")) {
        kind = kKindEB;
        catalogPath = directory / "catalog";
    } else if (DataFileExists(directory / "catalogs")) {
        kind = kKindEPWING;
        catalogPath = directory / "catalogs";
    } else {
        return true;
    }

    // Every damaged book is told: reading a book's catalog is an operation of its own.
    context.damage.BeginOperation();
    std::vector<uint8_t> bytes;
    std::string name;
    if (const std::optional<Damage> unreadable = ReadWholeFile(catalogPath, bytes, name)) {
        context.damage.Report(*unreadable);
        return true;
    }
    Catalog catalog;
    const CatalogError error = ParseCatalog(bytes, kind, (bookFlags & kLatinBook) != 0, catalog);
    if (error != CatalogError::None) {
        context.damage.Report(CatalogDamage(name, bytes, kind, error, catalog));
        return true;
    }

    const std::string bookPath = BookPath(directory);
    for (const CatalogEntry& entry : catalog.entries) {
        SubbookRecord record = MakeRecord(catalog, entry, bookFlags, bookPath);
        // Add takes a copy, so the record stays available for KeepIfTextFileExists to re-add under
        // HONMON.
        if (table.Add(record) != Status::Ok) return false;
        KeepIfTextFileExists(table, std::move(record));
    }
    // False as soon as this book filled the table, so no further folder is read.
    return table.Count() < SubbookTable::kCapacity;
}

Status ScanBooks(BookContext& context, const fs::path& folder, Progress* progress) {
    context.subbooks.Clear();
    context.gaiji.ClearGaijiCache();
    // The books found may have been changed or compressed since.
    context.slices->Clear();
    // A full table ends the walk: nothing further could be added.
    const WalkResult walked = WalkFolders(
        folder,
        [&](const WalkedFolder& found) { return !NamesACatalog(found.names) || ReadBookDirectory(context, found.path); },
        progress);
    // Group entries are appended only after every book is in the table, and the gaiji maps are
    // loaded against that final table.
    context.subbooks.AppendGroupEntries(context.groupNames);
    context.gaijiMaps.Load(context.subbooks, context.notifier);
    // Every walk result other than Cancelled counts as Ok.
    return walked == WalkResult::Cancelled ? Status::Cancelled : Status::Ok;
}

}  // namespace eb
