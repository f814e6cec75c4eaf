/*
 * Turns the brace-tagged text form into a book's code stream and lays entries out in a text area.
 * WriteForm scans a form, gathers plain text into runs that StreamWriter::Text converts, and hands
 * each tag to WriteTag, which finds its writer in the Tags table by name and argument count.
 * Reference starts are kept on a stack so the matching end tag can write the target's position.
 * LayOut frames every entry and records where the entry and its heading begin; LayOutTextArea runs
 * it twice so references get real positions, then pads the bytes to whole blocks. ParseEntrySource
 * reads entries from the "@NAME HEADING" source form.
 */
#include "EntryText.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <stdexcept>

#include "Codes.h"
#include "ColorChart.h"

namespace ebmake {
namespace {

// Block size in bytes; a position is a byte offset counted from the start of block 1, so block b
// starts at (b - 1) * kBlock.
constexpr uint32_t kBlock = 2048;
constexpr uint8_t kControlLead = 0x1F;
constexpr uint8_t kLatinLastGaijiLead = 30;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("entry text: " + what); }

// Takes the whole of `text` as one unsigned number in `base`. An empty string, a leading minus,
// trailing characters or a value past 32 bits all fail rather than being cut short.
uint32_t Number(std::string_view text, int base = 10) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        Fail("bad number \"" + std::string(text) + "\"");
    }
    return value;
}

// Splits on runs of spaces and drops leading and trailing ones, so "  a  b " gives {"a", "b"}. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        // The last word has no space after it, so find gives npos and min clamps it to the word's
        // end.
        const size_t end = std::min(text.find(' '), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

// Writes codes, arguments and text in the stream's own forms.
class StreamWriter {
public:
    // Only a reference to `positions` is kept, so the map must outlive the writer.
    StreamWriter(const EntryPositions& positions, bool latin) : positions_(positions), latin_(latin) {}

    std::vector<uint8_t>& bytes() { return bytes_; }

    // Each control code is the lead byte 0x1F followed by the code, so Control(0x0A) writes 1F 0A.
    void Control(uint8_t code) { Bytes({kControlLead, code}); }
    // A 16-bit unit, high byte first: 0x0100 gives 01 00.
    void Unit(uint32_t unit) {
        if (unit > 0xFFFF) Fail("unit out of range");
        Bytes({static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit)});
    }
    void Byte(uint32_t byte) {
        if (byte > 0xFF) Fail("byte out of range");
        bytes_.push_back(static_cast<uint8_t>(byte));
    }
    void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    // `digits` decimal digits (an even number), two a byte.
    void Bcd(uint32_t value, int digits) {
        std::vector<uint8_t> packed(static_cast<size_t>(digits / 2));
        for (auto at = packed.rbegin(); at != packed.rend(); ++at) {
            *at = static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10);
            value /= 100;
        }
        if (value != 0) Fail("number too large for its BCD digits");
        bytes_.insert(bytes_.end(), packed.begin(), packed.end());
    }
    // A position as three 4-digit BCD fields: block number (from 1) high and low four digits, then
    // the offset in the block. Position 5000 is block 5000 / 2048 + 1 = 3, offset 904, giving 00
    // 00 00 03 09 04.
    void BcdPosition(uint32_t position) {
        const uint32_t block = position / kBlock + 1;
        Bcd(block / 10000, 4);
        Bcd(block % 10000, 4);
        Bcd(position % kBlock, 4);
    }
    // An all-digit name is used directly as a position; any other name, the empty one included,
    // must be in the map.
    uint32_t Resolve(std::string_view name) const {
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return Number(name);
        }
        const auto found = positions_.find(std::string(name));
        if (found == positions_.end()) Fail("no entry named \"" + std::string(name) + "\"");
        return found->second;
    }
    // UTF-8 goes through UTF-16 to code page 932; a character with no form there fails. Any byte
    // below 0x20 fails too, which keeps the control lead 0x1F out of text. Latin books take those
    // bytes as they are; other books need two-byte JIS X 0208 codes.
    void Text(std::string_view utf8) {
        bool lossy = false;
        const std::string sjis = eb::ToSjis(eb::Utf8ToUtf16(utf8), &lossy);
        if (lossy) Fail("no code page 932 form for \"" + std::string(utf8) + "\"");
        if (std::any_of(sjis.begin(), sjis.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; })) {
            Fail("control character in text \"" + std::string(utf8) + "\"");
        }
        if (latin_) {
            bytes_.insert(bytes_.end(), sjis.begin(), sjis.end());
            return;
        }
        const std::optional<std::string> jis = eb::SjisStringToJis(sjis);
        if (!jis) Fail("no JIS X 0208 form for \"" + std::string(utf8) + "\"");
        bytes_.insert(bytes_.end(), jis->begin(), jis->end());
    }
    // For Latin books the high byte must be 1 to 30, one below kControlLead: 0x1E41 passes, 0x1F41
    // and 0x0041 fail. Other books accept any 16-bit code.
    void Gaiji(uint32_t code) {
        if (latin_ && ((code >> 8) < 1 || (code >> 8) > kLatinLastGaijiLead)) Fail("Latin gaiji must start with 1-30");
        Unit(code);
    }

private:
    void Bytes(std::initializer_list<uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes); }

    const EntryPositions& positions_;
    bool latin_;
    std::vector<uint8_t> bytes_;
};

using Arguments = std::vector<std::string_view>;

// A tag is chosen by both name and argument count, so one name can appear with different counts,
// as "repeat" does.
struct Tag {
    std::string_view name;
    size_t arguments;
    std::function<void(StreamWriter&, const Arguments&)> write;
};

uint32_t Hex(std::string_view text) { return Number(text, 16); }

// Writes the decimal digits in pairs, each pair as one unit 0x1Exx holding the two digits as BCD.
// An odd count gets a leading zero: 7 gives 1E 07, 123 gives "0123" and so 1E 01 1E 23.
void ChartNumber(StreamWriter& out, uint32_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() % 2) digits.insert(0, "0");
    for (size_t i = 0; i < digits.size(); i += 2) {
        out.Unit(0x1E00u | static_cast<uint32_t>((digits[i] - '0') << 4 | (digits[i + 1] - '0')));
    }
}

// Writes 1F 24, a sign field of 0 for negative and 1 otherwise, then the count as two BCD digits:
// "-3" gives 1F 24 00 03. A count above 99 fails in Bcd.
void Repeat(StreamWriter& out, std::string_view count) {
    const bool negative = count.starts_with('-');
    out.Control(0x24);
    out.Bcd(negative ? 0 : 1, 2);
    out.Bcd(Number(negative ? count.substr(1) : count), 2);
}

// The table is built once on first use. WriteTag takes the first entry whose name and count match,
// so each lambda can index its arguments without checking their number.
const std::vector<Tag>& Tags() {
    static const std::vector<Tag> tags = {
        {"indent", 1, [](StreamWriter& o, const Arguments& a) { o.Control(0x09), o.Unit(Number(a[0])); }},
        {"key", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x41), o.Unit(0x0100); }},
        {"/key", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x61); }},
        {"ref", 1, [](StreamWriter& o, const Arguments&) { o.Control(0x42); }},
        {"half", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x04); }},
        {"/half", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x05); }},
        {"gaiji", 1, [](StreamWriter& o, const Arguments& a) { o.Gaiji(Hex(a[0])); }},
        {"b", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x2B); }},
        {"/b", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x2C); }},
        {"em", 0, [](StreamWriter& o, const Arguments&) { o.Control(0xE0), o.Unit(0); }},
        {"/em", 0, [](StreamWriter& o, const Arguments&) { o.Control(0xE1); }},
        {"u", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x12); }},
        {"/u", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x13); }},
        {"sub", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x06); }},
        {"/sub", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x07); }},
        {"sup", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x0E); }},
        {"/sup", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x0F); }},
        {"hide", 0, [](StreamWriter& o, const Arguments&) { o.Control(0xFB); }},
        {"/hide", 0, [](StreamWriter& o, const Arguments&) { o.Control(0xFC); }},
        {"color", 1, [](StreamWriter& o, const Arguments& a) { o.Control(0xA2), o.Unit(Hex(a[0])); }},
        {"/color", 0, [](StreamWriter& o, const Arguments&) { o.Control(0xA3); }},
        {"chart", 1, [](StreamWriter& o, const Arguments& a) { o.Control(0x14), ChartNumber(o, Number(a[0])); }},
        {"swatch", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x15); }},
        {"repeat", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x23); }},
        {"repeat", 1, [](StreamWriter& o, const Arguments& a) { Repeat(o, a[0]); }},
        {"pcm", 4,
         [](StreamWriter& o, const Arguments& a) {
             // KIND and FORMAT are 16-bit units; START and END are positions in the sound file,
             // written as BCD block and offset.
             o.Control(0x4A), o.Unit(Number(a[0])), o.Unit(Number(a[1]));
             o.BcdPosition(Number(a[2])), o.BcdPosition(Number(a[3]));
         }},
        {"/pcm", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x6A); }},
        {"xa", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x33); }},
        {"/xa", 7,
         [](StreamWriter& o, const Arguments& a) {
             // MODE is a unit; the six times that follow are each two BCD digits.
             o.Control(0x53), o.Unit(Number(a[0]));
             for (size_t i = 1; i < 7; ++i) o.Bcd(Number(a[i]), 2);
         }},
        {"mono", 2,
         [](StreamWriter& o, const Arguments& a) {
             // A zero unit, then WIDTH and HEIGHT as eight BCD digits each.
             o.Control(0x44), o.Unit(0), o.Bcd(Number(a[0]), 8), o.Bcd(Number(a[1]), 8);
         }},
        {"/mono", 1, [](StreamWriter& o, const Arguments& a) { o.Control(0x51), o.BcdPosition(Number(a[0])); }},
        {"bmp", 1,
         [](StreamWriter& o, const Arguments& a) {
             // The same code as jpeg; only the unit after it, 0 here and 0x1000 there, tells the
             // two apart.
             o.Control(0x4D), o.Unit(0), o.Zeros(10), o.BcdPosition(Number(a[0]));
         }},
        {"/bmp", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x6D); }},
        {"jpeg", 1,
         [](StreamWriter& o, const Arguments& a) {
             o.Control(0x4D), o.Unit(0x1000), o.Zeros(10), o.BcdPosition(Number(a[0]));
         }},
        {"/jpeg", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x6D); }},
        {"area", 5,
         [](StreamWriter& o, const Arguments& a) {
             // Six zero bytes, X, Y, WIDTH and HEIGHT as four BCD digits each, two zero positions,
             // then TARGET's position.
             o.Control(0x4F), o.Zeros(6);
             for (size_t i = 0; i < 4; ++i) o.Bcd(Number(a[i]), 4);
             o.BcdPosition(0), o.BcdPosition(0), o.BcdPosition(Number(a[4]));
         }},
        {"/area", 0, [](StreamWriter& o, const Arguments&) { o.Control(0x6F); }},
        {"code", 1, [](StreamWriter& o, const Arguments& a) { o.Control(static_cast<uint8_t>(Hex(a[0]))); }},
        {"unit", 1, [](StreamWriter& o, const Arguments& a) { o.Unit(Hex(a[0])); }},
        {"byte", 1, [](StreamWriter& o, const Arguments& a) { o.Byte(Hex(a[0])); }},
    };
    return tags;
}

// One tag: its name and arguments. References are matched here, since their
// end names the entry that their start gave.
void WriteTag(StreamWriter& out, std::string_view content, std::vector<std::string>& openReferences) {
    const Arguments words = Words(content);
    if (words.empty()) Fail("empty tag");
    const std::string_view name = words.front();
    const Arguments arguments(words.begin() + 1, words.end());
    // The end of a reference is handled before the table: it takes no arguments and writes 1F 62
    // with the position of the most recently opened reference, so nested references close
    // innermost first.
    if (name == "/ref") {
        if (openReferences.empty() || !arguments.empty()) Fail("{/ref} without {ref NAME}");
        out.Control(0x62);
        // The name is resolved only here, so an unknown name fails at the end tag, not at {ref
        // NAME}.
        out.BcdPosition(out.Resolve(openReferences.back()));
        openReferences.pop_back();
        return;
    }
    for (const Tag& tag : Tags()) {
        // A known name with the wrong number of arguments matches nothing and so fails as an
        // unknown tag.
        if (tag.name != name || tag.arguments != arguments.size()) continue;
        tag.write(out, arguments);
        // The name is copied into a string, since it must stay on the stack until the end tag.
        if (name == "ref") openReferences.emplace_back(arguments[0]);
        return;
    }
    Fail("unknown tag {" + std::string(content) + "}");
}

// Text is flushed before every line break and tag, so it is converted in runs between codes. The
// reference stack is local, so each form must close its own references.
void WriteForm(StreamWriter& out, std::string_view form) {
    std::vector<std::string> openReferences;
    std::string text;
    auto flush = [&] {
        if (!text.empty()) out.Text(text);
        text.clear();
    };
    for (size_t i = 0; i < form.size();) {
        if (form[i] == '\n') {
            flush();
            out.Control(0x0A);
            ++i;
        } else if (form.substr(i, 2) == "{{") {
            text += '{';
            i += 2;
        } else if (form[i] == '{') {
            flush();
            // A tag ends at the first "}", so no argument can hold one.
            const size_t close = form.find('}', i);
            if (close == std::string_view::npos) Fail("unclosed tag");
            WriteTag(out, form.substr(i + 1, close - i - 1), openReferences);
            i = close + 1;
        } else {
            text += form[i++];
        }
    }
    flush();
    if (!openReferences.empty()) Fail("{ref} without {/ref}");
}

struct Layout {
    std::vector<uint8_t> bytes;
    std::vector<LaidOutEntry> entries;
};

// Writes 1F 02, then per entry 1F 09 00 01, 1F 41 01 00, the heading, 1F 61 and 1F 0A, then the
// body and 1F 0A when there is a body, and 1F 03 at the end. With startBlock 3 the base is 4096,
// so the first entry is at 4098 and its heading at 4106, after the eight framing bytes.
Layout LayOut(const std::vector<EntrySource>& entries, uint32_t base, const EntryPositions& positions, bool latin) {
    StreamWriter out(positions, latin);
    Layout layout;
    out.Control(0x02);
    for (const EntrySource& entry : entries) {
        // The position is taken before the indent code, so it points at the entry's first code;
        // the heading position is filled in once the framing is written.
        LaidOutEntry placed{entry.name, base + static_cast<uint32_t>(out.bytes().size()), 0};
        out.Control(0x09), out.Unit(1);
        out.Control(0x41), out.Unit(0x0100);
        placed.headingPosition = base + static_cast<uint32_t>(out.bytes().size());
        WriteForm(out, entry.heading);
        out.Control(0x61);
        out.Control(0x0A);
        if (!entry.body.empty()) {
            WriteForm(out, entry.body);
            out.Control(0x0A);
        }
        layout.entries.push_back(placed);
    }
    out.Control(0x03);
    layout.bytes = std::move(out.bytes());
    return layout;
}

}  // namespace

// A single form without entry framing; with the default empty map only numeric references resolve.
std::vector<uint8_t> EncodeText(std::string_view form, const EntryPositions& positions, bool latin) {
    StreamWriter out(positions, latin);
    WriteForm(out, form);
    return std::move(out.bytes());
}

// A linear search; with duplicate names the first entry wins.
uint32_t TextArea::Position(const std::string& name) const {
    for (const LaidOutEntry& entry : entries) {
        if (entry.name == name) return entry.position;
    }
    Fail("no entry named \"" + name + "\"");
}

TextArea LayOutTextArea(const std::vector<EntrySource>& entries, uint32_t startBlock, bool latin) {
    // Without this, startBlock - 1 would wrap and the base would be wrong.
    if (startBlock == 0) Fail("blocks are numbered from 1");
    const uint32_t base = (startBlock - 1) * kBlock;
    // References need the positions that laying out gives; their codes have a
    // fixed size, so a first pass with stand-in positions finds them.
    EntryPositions positions;
    // Every name goes into the map first so that the first pass can resolve each reference.
    for (const EntrySource& entry : entries) positions[entry.name] = 0;
    for (const LaidOutEntry& placed : LayOut(entries, base, positions, latin).entries) {
        // With duplicate names the last entry's position overwrites the earlier ones.
        positions[placed.name] = placed.position;
    }
    Layout layout = LayOut(entries, base, positions, latin);

    TextArea area;
    area.startBlock = startBlock;
    area.bytes = std::move(layout.bytes);
    // Rounds up to whole blocks: 5000 bytes become 6144 and blockCount 3. The frame codes alone
    // take four bytes, so there is always at least one block.
    area.bytes.resize((area.bytes.size() + kBlock - 1) / kBlock * kBlock, 0);
    area.blockCount = static_cast<uint32_t>(area.bytes.size() / kBlock);
    area.entries = std::move(layout.entries);
    return area;
}

// Each call adds an index entry of kind 0x00 that covers the area's blocks.
void AddTextArea(SubbookSpec& subbook, const TextArea& area) {
    subbook.blocks[area.startBlock] = area.bytes;
    subbook.indexes.push_back({0x00, area.startBlock, area.blockCount});
}

// The subbook holds only the text area and its index entry, with no search indexes.
BuiltBook WriteTextBook(const std::filesystem::path& directory, const std::string& title,
                        const std::string& subbookDirectory, const TextArea& area) {
    SubbookSpec subbook;
    subbook.title = title;
    subbook.directory = subbookDirectory;
    AddTextArea(subbook, area);
    BookSpec plan;
    plan.subbooks.push_back(subbook);
    return WriteBook(directory, plan);
}

// Each name is converted to EBCDIC and padded with the EBCDIC space to one record, so record n
// begins at (n - 1) times the record size.
std::vector<uint8_t> ColorChartBytes(const std::vector<std::string>& names) {
    std::vector<uint8_t> bytes;
    for (const std::string& name : names) {
        if (name.size() > eb::kColorChartRecordSize) Fail("chart name too long: " + name);
        std::string record = eb::AsciiToEbcdic(name);
        record.resize(eb::kColorChartRecordSize, eb::AsciiToEbcdic(" ")[0]);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// Reads line by line, taking LF or CRLF endings. The name runs from after "@" to the first space
// and the heading is the rest; "@NAME" alone gives an empty heading. After the first entry every
// line, "#" lines included, is body text.
std::vector<EntrySource> ParseEntrySource(std::string_view source) {
    std::vector<EntrySource> entries;
    std::vector<std::string> bodyLines;
    auto finish = [&] {
        // Before any entry there is nothing to finish. Trailing blank body lines are dropped and
        // the rest are joined with "\n"; leading blank lines are kept.
        if (entries.empty()) return;
        while (!bodyLines.empty() && bodyLines.back().empty()) bodyLines.pop_back();
        std::string body;
        for (size_t i = 0; i < bodyLines.size(); ++i) body += (i > 0 ? "\n" : "") + bodyLines[i];
        entries.back().body = body;
        bodyLines.clear();
    };
    while (!source.empty()) {
        const size_t end = std::min(source.find('\n'), source.size());
        std::string_view line = source.substr(0, end);
        // On a last line without a newline, end + 1 would go past the end, so min clamps it.
        source.remove_prefix(std::min(end + 1, source.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('@')) {
            finish();
            const size_t space = std::min(line.find(' '), line.size());
            // "@cat Cat {b}x{/b}" gives name "cat" and heading "Cat {b}x{/b}"; a lone "@" gives an
            // empty name.
            entries.push_back({std::string(line.substr(1, space - 1)),
                               std::string(line.substr(std::min(space + 1, line.size()))), ""});
        } else if (!entries.empty()) {
            bodyLines.emplace_back(line);
        } else if (!line.empty() && !line.starts_with('#')) {
            Fail("text before the first entry");
        }
    }
    finish();
    return entries;
}

}  // namespace ebmake
