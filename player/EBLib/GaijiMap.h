#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eb {

class Notifier;
class SubbookTable;
struct SubbookRecord;

inline constexpr const char* kGaijiMapFolder = "gaiji";
inline constexpr const char* kGaijiMapExtension = ".map";
inline constexpr const char* kGaijiMapWarningCaption = "Warning";

// What a map file says of one external character: the Unicode characters it
// stands for (empty for "-") and a plain text to show where those cannot be.
struct GaijiMapping {
    std::u16string text;
    std::u16string fallback;
};

// A gaiji code found at the start of a text by its mapped characters.
struct GaijiMatch {
    uint16_t code = 0;
    bool wide = false;
    size_t length = 0;  // UTF-16 units of the text it stands for
};

// The map of one subbook's external characters: per font (half-width,
// full-width) and code, the characters the map file gives.
class GaijiMap {
public:
    bool empty() const { return mappings_.empty(); }
    size_t size() const { return mappings_.size(); }

    // False when the code is mapped already: the first line for a code holds.
    bool Add(uint16_t code, bool wide, GaijiMapping mapping);
    // What the map says of the code, or null when the map does not name it.
    const GaijiMapping* Find(uint16_t code, bool wide) const;
    // The text that stands for the code wherever text leaves the book: its
    // characters, else its fallback; nullopt when the map has neither.
    std::optional<std::u16string_view> Text(uint16_t code, bool wide) const;
    // The code whose characters `text` starts with, the longest such, so a
    // search word can be turned back into the book's own spelling. A text
    // mapped from several codes finds the one listed first.
    std::optional<GaijiMatch> MatchAt(std::u16string_view text) const;

private:
    static uint32_t Key(uint16_t code, bool wide) { return (wide ? 0x10000u : 0u) | code; }

    std::unordered_map<uint32_t, GaijiMapping> mappings_;
    std::map<std::u16string, uint32_t, std::less<>> codesByText_;
    size_t longestText_ = 0;
};

// How an external character shows in plain text without a map: "[H…]" for
// the half-width font, "[F…]" for the full-width one, with the code in hex.
std::u16string RawGaijiText(uint16_t code, bool wide);
// The text an external character leaves the book as: the characters (or the
// fallback) `map` gives it, else `unmapped`.
std::u16string GaijiText(const GaijiMap* map, uint16_t code, bool wide, std::u16string_view unmapped);

// Reads a map file's bytes: UTF-8 (with or without a byte order mark) or,
// when they are not UTF-8, Shift_JIS. Each line is `h` or `z` and four
// hexadecimal digits, a tab, then `u` and a hexadecimal code point, or several
// joined by commas, or `-`; an optional third field is the fallback text.
// `#` at the start of a line or after a blank starts a comment. A malformed
// line is skipped and told in `warnings` as "FILE:LINE: what is wrong".
GaijiMap ParseGaijiMap(std::span<const uint8_t> bytes, std::string_view fileName, std::vector<std::string>& warnings);

// The map file of `record`: "gaiji/<SUBBOOK DIRECTORY>.map" in the settings
// directory (when one is given), else "<SUBBOOK DIRECTORY>.map" beside the
// book's catalog; names are compared without regard to case.
std::optional<std::filesystem::path> FindGaijiMapFile(const std::filesystem::path& settingsDirectory,
                                                      const SubbookRecord& record);

// Reads and parses a map file. A file that cannot be read, or is too large to
// be a map, gives an empty map and a warning.
GaijiMap ReadGaijiMapFile(const std::filesystem::path& path, std::vector<std::string>& warnings);

// The maps of every subbook, by subbook number, shared by every Book of a
// context. A subbook without a map file has an empty map.
class GaijiMaps {
public:
    // The settings directory, whose "gaiji" folder comes before the books'
    // own folders; empty: only the books' folders are looked in.
    void SetSettingsDirectory(std::filesystem::path directory) { settingsDirectory_ = std::move(directory); }
    // Reads the map of every real subbook of `table`; the malformed lines of
    // each file are told through `notifier` as one warning. A damaged map
    // never keeps a book from opening: its good lines are used.
    void Load(const SubbookTable& table, Notifier& notifier);
    void Clear() { maps_.clear(); }
    // The subbook's map, or null when it has none (or for a group entry).
    const GaijiMap* For(int subbook) const;

private:
    std::filesystem::path settingsDirectory_;
    std::vector<GaijiMap> maps_;
};

}  // namespace eb
