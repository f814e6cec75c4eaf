/*
 * Turns map files of external characters into per-subbook lookup tables and answers queries on
 * them. ReadGaijiMapFile checks the size, reads the bytes and hands them to ParseGaijiMap.
 * ParseGaijiMap decodes the text, strips comments and blanks line by line, and passes each
 * remaining line to ParseLine, which validates its fields and calls GaijiMap::Add. Add keeps two
 * indexes in step: mappings_ by font-and-code key for Find and Text, and codesByText_ with
 * longestText_ for the reverse search MatchAt. GaijiMaps::Load runs this for each real subbook and
 * joins each file's warnings into one notice.
 */
#include "GaijiMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "Codes.h"
#include "FileNames.h"
#include "Notifier.h"
#include "Subbooks.h"

namespace eb {
namespace fs = std::filesystem;

namespace {

// Maps list a few thousand codes; anything far larger is no map.
constexpr uintmax_t kLargestMapFile = 8 * 1024 * 1024;
// A notice names this many malformed lines and counts the rest.
constexpr size_t kWarningsTold = 10;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// U+3000 counts as blank too, so full-width padding around fields is trimmed like ASCII blanks.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\u3000'; }

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A `#` opens a comment at the start of a line or after a blank, so that a
// fallback text such as "C#" keeps its sign.
std::u16string_view WithoutComment(std::u16string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // For "C# x" the sign stays, since a letter precedes it; "h2121\tu41 # note" is cut at the
        // blank before the "#".
        if (line[i] == u'#' && (i == 0 || IsBlank(line[i - 1]))) return line.substr(0, i);
    }
    return line;
}

std::u16string DecodeMapText(std::span<const uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // With a mark, the rest is converted as UTF-8 unchecked; without one, bytes that are not valid
    // UTF-8 go through ToUtf16 as Shift_JIS.
    if (text.starts_with(kByteOrderMark)) return Utf8ToUtf16(text.substr(kByteOrderMark.size()));
    return IsValidUtf8(text) ? Utf8ToUtf16(text) : ToUtf16(text);
}

std::optional<uint32_t> ParseHex(std::u16string_view digits, size_t most) {
    // Capping the digit count keeps the value within 32 bits: 4 digits fit 16 bits, 6 fit 24.
    if (digits.empty() || digits.size() > most) return std::nullopt;
    uint32_t value = 0;
    for (const char16_t c : digits) {
        int digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return std::nullopt;
        }
        // Each digit shifts in one nibble: "3042" gives 0x3, 0x30, 0x304, then 0x3042.
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

struct CodeField {
    uint16_t code;
    bool wide;
};

// `h` (half-width font) or `z` (full-width font) and four hexadecimal digits.
std::optional<CodeField> ParseCodeField(std::u16string_view field) {
    // Exactly five characters: "z2121" gives code 0x2121 and wide true; "h12" and "z12345" are
    // rejected.
    if (field.size() != 5) return std::nullopt;
    const char16_t font = field[0];
    if (font != u'h' && font != u'H' && font != u'z' && font != u'Z') return std::nullopt;
    const std::optional<uint32_t> code = ParseHex(field.substr(1), 4);
    if (!code) return std::nullopt;
    // Four hex digits never exceed 0xFFFF, so the cast loses nothing.
    return CodeField{static_cast<uint16_t>(*code), font == u'z' || font == u'Z'};
}

void AppendCodePoint(std::u16string& text, uint32_t point) {
    if (point < 0x10000) {
        text += static_cast<char16_t>(point);
        return;
    }
    // U+1F600 leaves 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    point -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (point >> 10));
    text += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
}

// `u` and hexadecimal code points joined by commas; `-` is no characters.
std::optional<std::u16string> ParseCharacters(std::u16string_view field) {
    std::u16string text;
    if (field == u"-") return text;
    for (;;) {
        const size_t comma = field.find(u',');
        const std::u16string_view item = field.substr(0, comma);
        // An item needs "u" or "U" and at least one digit; an empty item, as from a trailing
        // comma, fails the whole field.
        if (item.size() < 2 || (item[0] != u'u' && item[0] != u'U')) return std::nullopt;
        const std::optional<uint32_t> point = ParseHex(item.substr(1), 6);
        // Zero, values above U+10FFFF and surrogate halves are refused, so AppendCodePoint only
        // gets encodable characters.
        const bool character = point && *point != 0 && *point <= 0x10FFFF && (*point < 0xD800 || *point > 0xDFFF);
        if (!character) return std::nullopt;
        AppendCodePoint(text, *point);
        if (comma == std::u16string_view::npos) return text;
        field.remove_prefix(comma + 1);
    }
}

// The tab-separated fields; a run of tabs parts two fields once.
std::vector<std::u16string_view> Fields(std::u16string_view line) {
    std::vector<std::u16string_view> fields;
    // Running up to start == size takes the text after the last tab; "h2121\t\tu41" gives two
    // fields.
    for (size_t start = 0; start <= line.size();) {
        const size_t tab = std::min(line.find(u'\t', start), line.size());
        if (tab > start) fields.push_back(Trim(line.substr(start, tab - start)));
        start = tab + 1;
    }
    return fields;
}

// Empty when the line is good; otherwise what is wrong with it.
std::string ParseLine(std::u16string_view line, GaijiMap& map) {
    const std::vector<std::u16string_view> fields = Fields(line);
    // The line arrives trimmed of tabs and non-empty, so fields[0] always exists.
    const std::optional<CodeField> code = ParseCodeField(fields[0]);
    if (!code) return "the code is not h or z and four hexadecimal digits";
    if (fields.size() < 2) return "no tab and mapping follow the code";
    if (fields.size() > 3) return "more than three tab-separated fields";
    std::optional<std::u16string> characters = ParseCharacters(fields[1]);
    if (!characters) return "the mapping is not u and hexadecimal code points joined by commas, nor -";
    GaijiMapping mapping{std::move(*characters), fields.size() == 3 ? std::u16string(fields[2]) : std::u16string()};
    // "-" without a fallback is accepted but stores nothing, so a later line may still map that
    // code.
    if (mapping.text.empty() && mapping.fallback.empty()) return {};
    if (!map.Add(code->code, code->wide, std::move(mapping))) return "the code is mapped on an earlier line";
    return {};
}

}  // namespace

bool GaijiMap::Add(uint16_t code, bool wide, GaijiMapping mapping) {
    // The font sets bit 16: h2121 keys as 0x2121, z2121 as 0x12121.
    const uint32_t key = Key(code, wide);
    if (mappings_.contains(key)) return false;
    if (!mapping.text.empty()) {
        // try_emplace keeps the first code for a text, so MatchAt answers the earliest listed one.
        codesByText_.try_emplace(mapping.text, key);
        longestText_ = std::max(longestText_, mapping.text.size());
    }
    mappings_.emplace(key, std::move(mapping));
    return true;
}

const GaijiMapping* GaijiMap::Find(uint16_t code, bool wide) const {
    const auto found = mappings_.find(Key(code, wide));
    return found == mappings_.end() ? nullptr : &found->second;
}

std::optional<std::u16string_view> GaijiMap::Text(uint16_t code, bool wide) const {
    const GaijiMapping* mapping = Find(code, wide);
    if (!mapping) return std::nullopt;
    return mapping->text.empty() ? mapping->fallback : mapping->text;
}

std::optional<GaijiMatch> GaijiMap::MatchAt(std::u16string_view text) const {
    // Prefixes are tried from the longest mapped length down to one unit, so the first hit is the
    // longest; with "ab" and "abc" mapped, "abcd" matches "abc".
    for (size_t length = std::min(longestText_, text.size()); length > 0; --length) {
        const auto found = codesByText_.find(text.substr(0, length));
        if (found != codesByText_.end()) {
            // The low 16 bits give the code and bit 16 the font, undoing Key.
            return GaijiMatch{static_cast<uint16_t>(found->second & 0xFFFF), found->second > 0xFFFF, length};
        }
    }
    return std::nullopt;
}

std::u16string RawGaijiText(uint16_t code, bool wide) {
    char text[8];
    // Seven characters and the terminator fit the buffer: code 0xA121, wide, gives "[FA121]".
    std::snprintf(text, sizeof text, "[%c%04X]", wide ? 'F' : 'H', code);
    return std::u16string(text, text + std::strlen(text));
}

std::u16string GaijiText(const GaijiMap* map, uint16_t code, bool wide, std::u16string_view unmapped) {
    // A null map and an unmapped code both give `unmapped`.
    const std::optional<std::u16string_view> mapped = map ? map->Text(code, wide) : std::nullopt;
    return std::u16string(mapped ? *mapped : unmapped);
}

GaijiMap ParseGaijiMap(std::span<const uint8_t> bytes, std::string_view fileName, std::vector<std::string>& warnings) {
    GaijiMap map;
    const std::u16string text = DecodeMapText(bytes);
    std::u16string_view rest = text;
    // Blank and comment lines are counted too, so warnings name the file's own line numbers.
    for (size_t number = 1; !rest.empty(); ++number) {
        const size_t end = std::min(rest.find(u'\n'), rest.size());
        const std::u16string_view line = Trim(WithoutComment(rest.substr(0, end)));
        // The last line may lack a newline; the min keeps remove_prefix within the view.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.empty()) continue;
        const std::string wrong = ParseLine(line, map);
        if (!wrong.empty()) warnings.push_back(std::string(fileName) + ":" + std::to_string(number) + ": " + wrong);
    }
    return map;
}

std::optional<fs::path> FindGaijiMapFile(const fs::path& settingsDirectory, const SubbookRecord& record) {
    const fs::path name = fs::path(Utf16ToUtf8(record.directoryName)).concat(kGaijiMapExtension);
    std::error_code error;
    // The settings folder is looked in first, so its file is used before one beside the book.
    if (!settingsDirectory.empty()) {
        const auto found = FindIgnoringCase(settingsDirectory / kGaijiMapFolder / name);
        // The error_code overload returns false instead of throwing, so a failed check counts as
        // not found.
        if (found && fs::is_regular_file(*found, error)) return found;
    }
    const auto found = FindIgnoringCase(fs::path(record.bookPath) / name);
    if (found && fs::is_regular_file(*found, error)) return found;
    return std::nullopt;
}

GaijiMap ReadGaijiMapFile(const fs::path& path, std::vector<std::string>& warnings) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    // An unreadable size or one over 8 MiB gives an empty map and one warning, without reading.
    if (error || size > kLargestMapFile) {
        warnings.push_back(path.string() + ": " + (error ? "cannot be read" : "too large for a map file"));
        return {};
    }
    // The size limit above keeps this cast in range.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        warnings.push_back(path.string() + ": cannot be read");
        return {};
    }
    return ParseGaijiMap(bytes, path.string(), warnings);
}

void GaijiMaps::Load(const SubbookTable& table, Notifier& notifier) {
    // Every slot is reset first, so no map of an earlier table survives and indexes match subbook
    // numbers; skipped subbooks keep empty maps.
    maps_.assign(static_cast<size_t>(table.Count()), GaijiMap());
    for (int subbook = 0; subbook < table.Count(); ++subbook) {
        if (!table.IsRealSubbook(subbook)) continue;
        const std::optional<fs::path> path = FindGaijiMapFile(settingsDirectory_, *table.Get(subbook));
        if (!path) continue;
        std::vector<std::string> warnings;
        // A file with warnings still keeps its good lines.
        maps_[static_cast<size_t>(subbook)] = ReadGaijiMapFile(*path, warnings);
        if (warnings.empty()) continue;
        std::string text;
        // With 13 warnings the notice lists 10 and ends "(3 more lines skipped)".
        for (size_t i = 0; i < std::min(warnings.size(), kWarningsTold); ++i) text += (i ? "\n" : "") + warnings[i];
        if (warnings.size() > kWarningsTold) {
            text += "\n(" + std::to_string(warnings.size() - kWarningsTold) + " more lines skipped)";
        }
        notifier.Notify(kGaijiMapWarningCaption, text, NoticeIcon::Warning);
    }
}

const GaijiMap* GaijiMaps::For(int subbook) const {
    // Out-of-range numbers and empty maps both give null, so callers test only for null.
    if (subbook < 0 || static_cast<size_t>(subbook) >= maps_.size()) return nullptr;
    const GaijiMap& map = maps_[static_cast<size_t>(subbook)];
    return map.empty() ? nullptr : &map;
}

}  // namespace eb
