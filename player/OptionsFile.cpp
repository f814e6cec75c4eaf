/*
 * Maps the viewer's settings and the book context to the options file's sections and back, through
 * an IniFile held in memory. ReadOptions walks the sections with one reader per kind of record and
 * keeps an option's default when its key is missing. WriteOptions writes the same records with
 * matching writers. Numbered records are written from 0 with no gaps, because reading a numbered
 * list stops at its first gap. LoadOptions and SaveOptions wrap these with the bookmarks file and
 * the gaiji cache file in the same directory.
 */
#include "OptionsFile.h"

#include <string>
#include <string_view>
#include <variant>

#include "BookmarksFile.h"
#include "Codes.h"
#include "Gaiji.h"

namespace eb {

namespace {

constexpr const char16_t* kApplication = u"Application";
constexpr const char16_t* kCurrentSetting = u"CurrentSetting";
constexpr const char16_t* kOption = u"Option";

// Combines the three lambdas below into one visitor, so std::visit calls the one that matches the
// member pointer the key holds.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Cuts a text to its field, never inside a surrogate pair.
std::u16string CutTo(std::u16string text, size_t maxLength) {
    // A limit of 0 keeps every text. For example, take a limit of 3 on a text whose third unit
    // starts a surrogate pair: resize leaves that lone high unit last, so it is dropped and 2
    // units remain. One pop is enough, since a pair spans two units.
    if (maxLength == 0 || text.size() <= maxLength) return text;
    text.resize(maxLength);
    if (text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
    return text;
}

// The text fields of a book record, with the longest text the record holds.
struct BookTextKey {
    const char16_t* name;
    std::u16string SubbookRecord::*field;
    size_t maxLength;
};

// These seven text keys are read and written in this order. The limits are applied only when
// reading.
constexpr BookTextKey kBookTextKeys[] = {
    {u"Name", &SubbookRecord::title, 80},
    {u"SubDirectory", &SubbookRecord::directoryName, 8},
    {u"DataFilename", &SubbookRecord::textFileName, 8},
    {u"GraphicFilename", &SubbookRecord::graphicsFileName, 8},
    {u"SoundFilename", &SubbookRecord::soundFileName, 8},
    {u"HalfWidthGaijiFilename", &SubbookRecord::narrowGaijiFileName, 8},
    {u"FullWidthGaijiFilename", &SubbookRecord::wideGaijiFileName, 8},
};

// Flags that describe this run, not the book: whether its text file is the
// one open now, and whether the record stands for a group.
constexpr uint8_t kRunFlags = kTextFileOpen | kGroupEntry;

std::u16string HiddenBooksGroupName() { return Utf8ToUtf16(kHiddenBooksGroupName); }

// The book directory ends in '/', as every data file path is built on it.
std::string BookDirectory(const std::u16string& text) {
    // An empty root stays empty rather than becoming "/". "/media/book" becomes "/media/book/",
    // and "/media/book/" stays as it is.
    std::string path = Utf16ToUtf8(text);
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Positions are written as unsigned 32-bit numbers and cast back to signed here, so a left edge of
// -8, saved as 4294967288, reads back as -8. Unless all four keys are present, the normal rect
// stays empty.
WindowPlacement ReadWindowPlacement(const IniFile& ini) {
    const auto x = ini.Hex(kCurrentSetting, u"WindowX");
    const auto y = ini.Hex(kCurrentSetting, u"WindowY");
    const auto width = ini.Hex(kCurrentSetting, u"WindowWidth");
    const auto height = ini.Hex(kCurrentSetting, u"WindowHeight");
    WindowPlacement placement;
    if (x && y && width && height) {
        placement.normal = WindowRect{static_cast<int32_t>(*x), static_cast<int32_t>(*y),
                                      static_cast<int32_t>(*width), static_cast<int32_t>(*height)};
    }
    placement.maximized = ini.Hex(kCurrentSetting, u"WindowMaximized").value_or(0) != 0;
    return placement;
}

// Slot 31, the hidden books, keeps its fixed name; an empty name names nothing.
void ReadGroupNames(const IniFile& ini, std::array<std::u16string, kGroupSlots>& groupNames) {
    groupNames[kHiddenBooksGroup] = HiddenBooksGroupName();
    // Only the slots below kHiddenBooksGroup are read from the file. A missing or empty Name keeps
    // the slot's current name.
    for (int slot = 0; slot < kHiddenBooksGroup; ++slot) {
        const auto name = ini.String(NumberedName(u"Group", slot), u"Name");
        if (name && !name->empty()) groupNames[static_cast<size_t>(slot)] = *name;
    }
}

void ReadMemberships(const IniFile& ini, std::vector<TitleGroup>& memberships) {
    // Reads Mask0, Mask1 and so on until the first section that lacks Data or Name; sections
    // numbered after that gap are not read. Entries are appended to what the table already holds.
    for (int number = 0;; ++number) {
        const std::u16string section = NumberedName(u"Mask", number);
        const auto mask = ini.Hex(section, u"Data");
        const auto title = ini.String(section, u"Name");
        if (!mask || !title) break;
        memberships.push_back({*title, *mask});
    }
}

// A record lacking any of its eleven keys is incomplete.
std::optional<SubbookRecord> ReadBook(const IniFile& ini, int number) {
    const std::u16string section = NumberedName(u"Book", number);
    SubbookRecord record;
    // Stops at the first missing text key. Each text is cut to its limit as it is stored.
    for (const BookTextKey& key : kBookTextKeys) {
        auto text = ini.String(section, key.name);
        if (!text) return std::nullopt;
        record.*key.field = CutTo(std::move(*text), key.maxLength);
    }
    const auto root = ini.String(section, u"RootDirectory");
    const auto type = ini.Hex(section, u"Type");
    const auto groupMask = ini.Hex(section, u"GroupMask");
    const auto informationBlock = ini.Hex(section, u"InformationBlock");
    if (!root || !type || !groupMask || !informationBlock) return std::nullopt;
    record.bookPath = BookDirectory(*root);
    // The kRunFlags bits are cleared, so a run's state is never taken from the file. Any bits of
    // Type above the low eight are dropped.
    record.flags = static_cast<uint8_t>(*type & ~uint32_t{kRunFlags} & 0xFF);
    record.groupBits = *groupMask;
    // Only the low 16 bits of InformationBlock are kept.
    record.indexPage = static_cast<uint16_t>(*informationBlock);
    return record;
}

// The book list of the last run, then one entry per named group after it.
void ReadBooks(const IniFile& ini, BookContext& books) {
    // Reading stops at the first incomplete record or the first record the table refuses, so books
    // after either one are not read.
    for (int number = 0;; ++number) {
        auto record = ReadBook(ini, number);
        if (!record || books.subbooks.Add(std::move(*record)) != Status::Ok) break;
    }
    // Group entries go after the last real book. They are built from the group names, so those
    // names must already have been read.
    books.subbooks.AppendGroupEntries(books.groupNames);
}

std::vector<std::u16string> ReadHistory(const IniFile& ini) {
    std::vector<std::u16string> history;
    // Every LookUpHistory section up to the first gap is scanned, but only the first
    // kLookUpHistorySize entries are kept.
    for (int number = 0;; ++number) {
        auto text = ini.String(NumberedName(u"LookUpHistory", number), u"String");
        if (!text) break;
        if (history.size() < kLookUpHistorySize) history.push_back(std::move(*text));
    }
    return history;
}

// A value too large for its byte binds nothing rather than some other key.
void ReadKeyBindings(const IniFile& ini, KeyBindingTable& table) {
    for (int number = 0;; ++number) {
        const std::u16string section = NumberedName(u"UserDefinedKey", number);
        const auto key = ini.Hex(section, u"VirtualKey");
        const auto modifiers = ini.Hex(section, u"SpecialKeyState");
        const auto function = ini.Hex(section, u"Function");
        if (!key || !modifiers || !function) break;
        // This is continue, not break: an oversized entry is skipped, but later numbered bindings
        // are still read.
        if (*key > 0xFF || *modifiers > 0xFF || *function > 0xFF) continue;
        table.AddKeyBinding({static_cast<uint8_t>(*key), static_cast<uint8_t>(*modifiers),
                             static_cast<uint8_t>(*function)});
    }
}

void ReadOptionValues(const IniFile& ini, OptionValues& options) {
    // A key missing from the file leaves the field at its default. Integers take the 32-bit value
    // as read; booleans are true for any value that is not 0.
    for (const OptionKey& key : OptionKeys()) {
        std::visit(Overloaded{
                       [&](std::u16string OptionValues::*field) {
                           if (auto text = ini.String(kOption, key.name)) {
                               options.*field = CutTo(std::move(*text), key.maxLength);
                           }
                       },
                       [&](int32_t OptionValues::*field) {
                           if (auto value = ini.Hex(kOption, key.name)) options.*field = static_cast<int32_t>(*value);
                       },
                       [&](bool OptionValues::*field) {
                           if (auto value = ini.Hex(kOption, key.name)) options.*field = *value != 0;
                       },
                   },
                   key.field);
    }
}

void WriteWindowPlacement(IniWriter& out, const WindowPlacement& placement) {
    // With no normal rect the four position keys are not written, so reading the file back again
    // gives no rect.
    if (const auto& rect = placement.normal) {
        out.Hex(kCurrentSetting, u"WindowX", static_cast<uint32_t>(rect->x));
        out.Hex(kCurrentSetting, u"WindowY", static_cast<uint32_t>(rect->y));
        out.Hex(kCurrentSetting, u"WindowWidth", static_cast<uint32_t>(rect->width));
        out.Hex(kCurrentSetting, u"WindowHeight", static_cast<uint32_t>(rect->height));
    }
    out.Hex(kCurrentSetting, u"WindowMaximized", placement.maximized ? 1 : 0);
}

void WriteGroupNames(IniWriter& out, const std::array<std::u16string, kGroupSlots>& groupNames) {
    // All kGroupSlots slots are written, empty names included, and reading skips the empty ones.
    // The hidden-books slot always gets its fixed name, whatever the context holds.
    for (int slot = 0; slot < kGroupSlots; ++slot) {
        out.Text(NumberedName(u"Group", slot), u"Name",
                 slot == kHiddenBooksGroup ? HiddenBooksGroupName() : groupNames[static_cast<size_t>(slot)]);
    }
}

void WriteMemberships(IniWriter& out, const std::vector<TitleGroup>& memberships) {
    for (size_t number = 0; number < memberships.size(); ++number) {
        const std::u16string section = NumberedName(u"Mask", static_cast<int>(number));
        out.Hex(section, u"Data", memberships[number].mask);
        out.Text(section, u"Name", memberships[number].title);
    }
}

// Numbers count only real subbooks, so group entries are left out and the Book sections have no
// gaps for ReadBooks. Type loses the kRunFlags bits, as it does on reading.
void WriteBooks(IniWriter& out, const SubbookTable& subbooks) {
    int number = 0;
    for (int index = 0; index < subbooks.Count(); ++index) {
        if (!subbooks.IsRealSubbook(index)) continue;
        const SubbookRecord& record = *subbooks.Get(index);
        const std::u16string section = NumberedName(u"Book", number++);
        for (const BookTextKey& key : kBookTextKeys) out.Text(section, key.name, record.*key.field);
        out.Text(section, u"RootDirectory", Utf8ToUtf16(record.bookPath));
        out.Hex(section, u"Type", record.flags & ~kRunFlags & 0xFFu);
        out.Hex(section, u"GroupMask", record.groupBits);
        out.Hex(section, u"InformationBlock", record.indexPage);
    }
}

void WriteHistory(IniWriter& out, const std::vector<std::u16string>& history) {
    // Writes at most kLookUpHistorySize entries, taken from the front of the list.
    for (size_t number = 0; number < history.size() && number < kLookUpHistorySize; ++number) {
        out.Text(NumberedName(u"LookUpHistory", static_cast<int>(number)), u"String", history[number]);
    }
}

void WriteKeyBindings(IniWriter& out, const KeyBindingTable& table) {
    for (int number = 0; number < table.KeyBindingCount(); ++number) {
        const KeyBinding& binding = *table.KeyBindingAt(number);
        const std::u16string section = NumberedName(u"UserDefinedKey", number);
        out.Hex(section, u"VirtualKey", binding.virtualKey);
        out.Hex(section, u"SpecialKeyState", binding.specialKeyState);
        out.Hex(section, u"Function", binding.function);
    }
}

void WriteOptionValues(IniWriter& out, const OptionValues& options) {
    for (const OptionKey& key : OptionKeys()) {
        std::visit(Overloaded{
                       [&](std::u16string OptionValues::*field) { out.Text(kOption, key.name, options.*field); },
                       [&](int32_t OptionValues::*field) {
                           out.Hex(kOption, key.name, static_cast<uint32_t>(options.*field));
                       },
                       [&](bool OptionValues::*field) { out.Hex(kOption, key.name, options.*field ? 1 : 0); },
                   },
                   key.field);
    }
}

}  // namespace

void ReadOptions(const IniFile& ini, BookContext& books, ViewerSettings& settings) {
    // The build date is compared as text, which orders these fixed-width year.month.day strings by
    // date. A file without BuildDate gets kUnknownBuildDate, which sorts before
    // kFirstBuildDateWithBooks, so its books are not read.
    const std::u16string buildDate = ini.String(kApplication, u"BuildDate").value_or(kUnknownBuildDate);
    settings.window = ReadWindowPlacement(ini);
    // Group names are read before the books, because ReadBooks builds the group entries from them.
    ReadGroupNames(ini, books.groupNames);
    ReadMemberships(ini, books.subbooks.titleGroups());
    // Files of older builds hold book records of another form: those books
    // are found again by the next rescan.
    if (buildDate >= kFirstBuildDateWithBooks) ReadBooks(ini, books);
    settings.lookUpHistory = ReadHistory(ini);
    ReadKeyBindings(ini, settings.keyBindings);
    ReadOptionValues(ini, settings.options);
    // This is assigned even when the key is missing, so a file without BookName clears any earlier
    // choice.
    settings.current.bookName = ini.String(kCurrentSetting, u"BookName");
    // A missing LookUpMode leaves the earlier value. WriteOptions always writes one, using 0 when
    // none was set.
    if (const auto mode = ini.Hex(kCurrentSetting, u"LookUpMode")) {
        settings.current.lookUpMode = static_cast<int32_t>(*mode);
    }
}

Status WriteOptions(const BookContext& books, const ViewerSettings& settings, IniFile& ini) {
    IniWriter out(ini);
    // The build date written here is what lets the next ReadOptions take in the book records.
    out.Text(kApplication, u"Version", kOptionsVersion);
    out.Text(kApplication, u"BuildDate", kOptionsBuildDate);
    WriteWindowPlacement(out, settings.window);
    WriteGroupNames(out, books.groupNames);
    WriteMemberships(out, books.subbooks.titleGroups());
    WriteBooks(out, books.subbooks);
    if (settings.current.bookName) out.Text(kCurrentSetting, u"BookName", *settings.current.bookName);
    WriteHistory(out, settings.lookUpHistory);
    out.Hex(kCurrentSetting, u"LookUpMode", static_cast<uint32_t>(settings.current.lookUpMode.value_or(0)));
    WriteKeyBindings(out, settings.keyBindings);
    WriteOptionValues(out, settings.options);
    // The writer's status covers every write above; nothing reaches the disk here.
    return out.status();
}

void LoadOptions(const SettingsFiles& files) {
    // Bookmarks are loaded first, and their loading does not depend on the options file.
    LoadBookmarks(files.directory / kBookmarksFileName, files.bookmarkTree, files.bookmarks);
    IniFile ini;
    ini.Load(files.directory / kOptionsFileName);  // a missing file leaves every default
    ReadOptions(ini, files.books, files.settings);
    const OptionValues& options = files.settings.options;
    // The size first: the cache file's blocks are kept only when built at it.
    SetGaijiSize(files.books, options.displayFontSize);
    // With FontCache off, the cache file is not read at all.
    if (options.fontCache) files.books.gaiji.ReadGaijiCacheFile(files.directory / kGaijiCacheFileName);
}

Status SaveOptions(const SettingsFiles& files) {
    // Without a bookmark tree, the bookmarks file is left alone and counts as Ok.
    const Status bookmarks = files.bookmarkTree
                                 ? SaveBookmarks(files.directory / kBookmarksFileName, files.bookmarkTree, files.bookmarks)
                                 : Status::Ok;
    IniFile ini;
    Status status = WriteOptions(files.books, files.settings, ini);
    // The options file is saved only when every value was written into memory without failure.
    if (status == Status::Ok) status = ini.Save(files.directory / kOptionsFileName);
    if (status == Status::Ok && files.settings.options.fontCache) {
        status = files.books.gaiji.WriteGaijiCacheFile(files.directory / kGaijiCacheFileName);
    }
    // A bookmarks failure is reported ahead of any later failure, since it happened first.
    return bookmarks != Status::Ok ? bookmarks : status;
}

}  // namespace eb
