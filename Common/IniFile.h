#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Status.h"
#include "TextCompare.h"

namespace eb {

// Statuses of the text file layer that a failed load passes on.
inline constexpr Status kTextFileCannotOpen = static_cast<Status>(162);
inline constexpr Status kTextFileNoSize = static_cast<Status>(163);
inline constexpr Status kTextFileReadError = static_cast<Status>(164);
inline constexpr Status kTextFileCannotClose = static_cast<Status>(166);

// Keys of one section, and the sections of a file, both in the order of
// their names ignoring case. A key is held under its latest spelling; a
// section keeps the spelling it was first given.
using IniEntries = std::map<std::u16string, std::u16string, LessIgnoringCase>;
using IniSections = std::map<std::u16string, IniEntries, LessIgnoringCase>;

// The section/key/value store behind the settings files. A file is read in
// Shift_JIS or UTF-16 and always written whole, in Shift_JIS with CR LF.
class IniFile {
public:
    // Merges the file into the store. On failure the store is left as it was.
    Status Load(const std::filesystem::path& file);
    // Merges the text of a file already in memory.
    void Merge(std::string_view fileBytes);
    // Writes the whole store under a temporary name and renames it into
    // place, so a failed save leaves the old file whole: CannotOpen when the
    // file cannot be created, WriteError, CannotClose when it cannot be
    // completed.
    Status Save(const std::filesystem::path& file) const;
    // The bytes Save writes.
    std::string Bytes() const;

    // IniAbsent when the section or the key is absent.
    Status GetString(std::u16string_view section, std::u16string_view key, std::u16string& value) const;
    // Adds the section and the key as needed; the key takes this spelling.
    Status SetString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    // Integers are held as eight upper-case hexadecimal digits. IniAbsent
    // also when the text holds no hexadecimal digit.
    Status GetHex(std::u16string_view section, std::u16string_view key, uint32_t& value) const;
    Status SetHex(std::u16string_view section, std::u16string_view key, uint32_t value);

    std::optional<std::u16string> String(std::u16string_view section, std::u16string_view key) const;
    std::optional<uint32_t> Hex(std::u16string_view section, std::u16string_view key) const;

    const IniSections& sections() const { return sections_; }

private:
    IniSections sections_;
};

// Fills a store value after value; once one fails, the rest are skipped and
// status() tells the first failure.
class IniWriter {
public:
    explicit IniWriter(IniFile& ini) : ini_(ini) {}
    void Text(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    void Hex(std::u16string_view section, std::u16string_view key, uint32_t value);
    Status status() const { return status_; }

private:
    IniFile& ini_;
    Status status_ = Status::Ok;
};

// "%s%d" of a name and a number, the numbered sections of the settings files.
std::u16string NumberedName(std::u16string_view name, int number);

}  // namespace eb
