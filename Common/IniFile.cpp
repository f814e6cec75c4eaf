/*
 * Reads and writes an INI-style settings file. The whole file is read, decoded as UTF-16LE (with
 * or without a mark) or through ToUtf16, split into `[section]` headers and `key=value` lines, and
 * merged into sections_. Bytes writes every section back in map order with CR LF line ends,
 * converted by ToSjis. Numbers are stored as eight upper-case hex digits. IniWriter keeps the
 * first failed status and ignores later calls.
 */
#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "BookFile.h"
#include "Codes.h"

namespace eb {

namespace {

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

std::u16string_view StripBlanks(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Each pair is read low byte first, so bytes 41 00 become u'A'; an odd trailing byte is dropped.
std::u16string FromUtf16le(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    }
    return text;
}

// A file without a byte-order mark is taken for UTF-16 when any of its
// 16-bit units has a zero high byte: Shift_JIS text holds no zero bytes.
bool LooksLikeUtf16(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return false;
    // Only the odd offsets are looked at, because those hold the high bytes.
    for (size_t i = 1; i < bytes.size(); i += 2) {
        if (bytes[i] == '\0') return true;
    }
    return false;
}

std::u16string DecodeText(std::string_view bytes) {
    std::u16string text;
    // The FF FE mark is skipped rather than decoded as a character.
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
        text = FromUtf16le(bytes.substr(2));
    } else if (LooksLikeUtf16(bytes)) {
        text = FromUtf16le(bytes);
    } else {
        text = ToUtf16(bytes);
    }
    // A zero character cannot be kept: written back in Shift_JIS it would
    // make the file look like UTF-16 to the next load.
    std::erase(text, u'\0');
    return text;
}

bool IsHexDigit(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F') || (unit >= u'a' && unit <= u'f');
}

uint32_t HexDigitValue(char16_t unit) {
    if (unit <= u'9') return unit - u'0';
    // `| 0x20` lowers A–F to a–f, so one subtraction serves both cases.
    return (unit | 0x20) - u'a' + 10;
}

bool IsSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

// Reads a number the way the format "%08X" scans one: white space skipped,
// then at most eight characters of optional sign, optional 0x and digits.
std::optional<uint32_t> ParseHex(std::u16string_view text) {
    size_t at = 0;
    while (at < text.size() && IsSpace(text[at])) ++at;
    // The eight-character limit counts the sign and the 0x too. "0x1234ABCD" stops after
    // "0x1234AB" and yields 0x1234AB.
    const size_t end = std::min(text.size(), at + 8);
    bool negative = false;
    if (at < end && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    // The prefix is skipped only when a hex digit follows it inside the limit. "0xg" therefore
    // reads the '0' and returns 0.
    if (at + 2 < end && text[at] == u'0' && (text[at + 1] | 0x20) == u'x' && IsHexDigit(text[at + 2])) at += 2;
    if (at >= end || !IsHexDigit(text[at])) return std::nullopt;
    uint32_t value = 0;
    for (; at < end && IsHexDigit(text[at]); ++at) value = value << 4 | HexDigitValue(text[at]);
    // Negation wraps modulo 2^32, so "-1" gives 0xFFFFFFFF.
    return negative ? 0u - value : value;
}

std::u16string FormatHex(uint32_t value) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text(8, u'0');
    // The digits are filled from the right with zero padding, so 255 becomes "000000FF".
    for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    return text;
}

Status ReadWholeFile(const std::filesystem::path& file, std::string& bytes) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kTextFileCannotOpen;
    struct stat info {};
    // A failed fstat only sets the status; the descriptor is still closed below.
    Status status = fstat(fd, &info) == 0 ? Status::Ok : kTextFileNoSize;
    try {
        char chunk[65536];
        while (status == Status::Ok) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            // A read of zero bytes is end of file, and a read interrupted by a signal is retried.
            if (got == 0) break;
            if (got > 0) {
                bytes.append(chunk, static_cast<size_t>(got));
            } else if (errno != EINTR) {
                status = kTextFileReadError;
            }
        }
    } catch (const std::bad_alloc&) {
        status = Status::NotRepresentable;
    }
    // A close error is reported only when nothing failed earlier, so the first failure wins.
    if (close(fd) != 0 && status == Status::Ok) status = kTextFileCannotClose;
    return status;
}

}  // namespace

std::u16string NumberedName(std::u16string_view name, int number) {
    std::u16string text(name);
    // The number is written in decimal, so "Book" and 12 give "Book12".
    for (char digit : std::to_string(number)) text += static_cast<char16_t>(digit);
    return text;
}

Status IniFile::Load(const std::filesystem::path& file) {
    std::string bytes;
    const Status status = ReadWholeFile(file, bytes);
    // Bytes read before a failure are not merged. A successful load adds to the current sections,
    // and its keys overwrite existing ones.
    if (status == Status::Ok) Merge(bytes);
    return status;
}

void IniFile::Merge(std::string_view fileBytes) {
    const std::u16string text = DecodeText(fileBytes);
    std::optional<std::u16string> section;  // key lines before the first header have none and are dropped
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string_view line(text.data() + start, end - start);
        // The next line starts past the '\n'.
        start = end + 1;
        // A CR is dropped only from lines ended by LF.
        if (end < text.size() && !line.empty() && line.back() == u'\r') line.remove_suffix(1);  // CR LF
        // Everything from the first ';' on is a comment, even inside a value: "a = b;c" sets a to
        // "b".
        line = StripBlanks(line.substr(0, line.find(u';')));
        // A header needs at least "[]", so an empty section name is possible. A line with neither
        // a header nor an '=' is ignored.
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            section = std::u16string(line.substr(1, line.size() - 2));
        } else if (const size_t equals = line.find(u'='); equals != line.npos && section) {
            // The split is at the first '=', so a value may itself contain '='.
            SetString(*section, StripBlanks(line.substr(0, equals)), StripBlanks(line.substr(equals + 1)));
        }
    }
}

std::string IniFile::Bytes() const {
    std::u16string text;
    for (const auto& [name, entries] : sections_) {
        // Each section is followed by a blank line.
        text.append(u"[").append(name).append(u"]\r\n");
        for (const auto& [key, value] : entries) text.append(key).append(u"=").append(value).append(u"\r\n");
        text.append(u"\r\n");
    }
    // Zero characters are removed for the same reason as on loading.
    std::erase(text, u'\0');
    return ToSjis(text);
}

Status IniFile::Save(const std::filesystem::path& file) const {
    std::string bytes;
    try {
        // The text is built before the file is opened, so a failed conversion leaves the file
        // untouched.
        bytes = Bytes();
    } catch (const std::bad_alloc&) {
        return Status::NotRepresentable;
    }
    BookFile output;
    if (output.OpenForWriting(file) != Status::Ok) return Status::CannotOpen;
    if (output.Write(bytes.data(), bytes.size()) != Status::Ok) {
        // On a failed write the output is discarded rather than closed.
        output.Discard();
        return Status::WriteError;
    }
    return output.Close() == Status::Ok ? Status::Ok : Status::CannotClose;
}

Status IniFile::GetString(std::u16string_view section, std::u16string_view key, std::u16string& value) const {
    const auto found = sections_.find(section);
    if (found == sections_.end()) return Status::IniAbsent;
    const auto entry = found->second.find(key);
    if (entry == found->second.end()) return Status::IniAbsent;
    value = entry->second;
    return Status::Ok;
}

Status IniFile::SetString(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    try {
        auto found = sections_.find(section);
        // A missing section is created on first write.
        if (found == sections_.end()) found = sections_.emplace(section, IniEntries{}).first;
        IniEntries& entries = found->second;
        // The map's lookup may find an entry whose key is spelt differently; that case is handled
        // below.
        auto entry = entries.find(key);
        if (entry == entries.end()) {
            entry = entries.emplace(key, std::u16string()).first;
        } else if (entry->first != key) {
            // Same place in the order, new spelling.
            auto node = entries.extract(entry);
            node.key() = key;
            entry = entries.insert(std::move(node)).position;
        }
        entry->second = value;
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        return Status::NotRepresentable;
    }
}

Status IniFile::GetHex(std::u16string_view section, std::u16string_view key, uint32_t& value) const {
    std::u16string text;
    // Any failure to find the entry is reported as IniAbsent.
    if (GetString(section, key, text) != Status::Ok) return Status::IniAbsent;
    const auto parsed = ParseHex(text);
    // A value that does not scan as hex also counts as absent.
    if (!parsed) return Status::IniAbsent;
    value = *parsed;
    return Status::Ok;
}

Status IniFile::SetHex(std::u16string_view section, std::u16string_view key, uint32_t value) {
    return SetString(section, key, FormatHex(value));
}

std::optional<std::u16string> IniFile::String(std::u16string_view section, std::u16string_view key) const {
    std::u16string value;
    if (GetString(section, key, value) != Status::Ok) return std::nullopt;
    return value;
}

std::optional<uint32_t> IniFile::Hex(std::u16string_view section, std::u16string_view key) const {
    uint32_t value = 0;
    if (GetHex(section, key, value) != Status::Ok) return std::nullopt;
    return value;
}

void IniWriter::Text(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    // After one failure every later call does nothing, and status_ keeps that first failure.
    if (status_ == Status::Ok) status_ = ini_.SetString(section, key, value);
}

void IniWriter::Hex(std::u16string_view section, std::u16string_view key, uint32_t value) {
    if (status_ == Status::Ok) status_ = ini_.SetHex(section, key, value);
}

}  // namespace eb
