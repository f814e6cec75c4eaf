#include "SampleDictionary.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <set>

#include "Codes.h"
#include "Indexes.h"

namespace ebmake {

SourceError::SourceError(const std::filesystem::path& file, size_t line, const std::string& message)
    : std::runtime_error(file.string() + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message) {}

namespace {

constexpr uint8_t kMenuIndex = 0x01;
constexpr uint8_t kCopyrightIndex = 0x02;
constexpr int kGlyphHeight = 16;
constexpr size_t kLongestIndexWord = 127;
constexpr std::string_view kOpeningBracket = "【";
constexpr std::string_view kClosingBracket = "】";
constexpr std::string_view kMiddleDot = "・";

struct SourceLine {
    // The 1-based number in the file as read, kept after comment lines are dropped so messages
    // point at the real line.
    size_t number = 0;
    std::string text;
};

// A source file's lines without its comments, and where to blame a fault.
struct SourceFile {
    std::filesystem::path path;
    std::vector<SourceLine> lines;

    // [[noreturn]] lets callers use Fail in value-returning paths, such as FormWriter::Line's
    // catch, without a return after it.
    [[noreturn]] void Fail(size_t line, const std::string& message) const { throw SourceError(path, line, message); }
};

// "#" and a space, or "#" alone: glyph rows start with "#" too, but never
// hold a space and are never one dot wide.
bool IsComment(std::string_view line) { return line == "#" || line.starts_with("# "); }

std::optional<SourceFile> ReadOptionalSource(const std::filesystem::path& directory, const char* name) {
    SourceFile file{directory / name, {}};
    std::ifstream in(file.path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    for (size_t number = 1; std::getline(in, text); ++number) {
        if (text.ends_with('\r')) text.pop_back();
        if (number == 1 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a byte-order mark
        if (!IsComment(text)) file.lines.push_back({number, text});
    }
    return file;
}

SourceFile ReadSource(const std::filesystem::path& directory, const char* name) {
    std::optional<SourceFile> file = ReadOptionalSource(directory, name);
    if (!file) throw SourceError(directory / name, 0, "cannot be read");
    return std::move(*file);
}

// Trims spaces only, not tabs; an all-space string gives "": "  ab " → "ab".
std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Splits at the first space: "key value".
std::pair<std::string, std::string> KeyAndValue(std::string_view line) {
    // Without a space the key is the whole line and the value is "": "directory" → {"directory",
    // ""}. Extra spaces before the value are trimmed.
    const size_t space = std::min(line.find(' '), line.size());
    return {std::string(line.substr(0, space)), Trimmed(line.substr(space))};
}

// Empty pieces between adjacent separators are skipped: "a,, b" with " ," gives {"a", "b"}. The
// `<=` bound lets a trailing piece ending at text.size() be read.
std::vector<std::string> SplitWords(std::string_view text, std::string_view separators) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// ---- book.txt

struct BookSettings {
    std::string title;
    std::string directory;
    BookKind kind = BookKind::EPWING;
};

bool IsDirectoryName(const std::string& name) {
    // Only upper-case letters, digits and _ are accepted, and at most 8 of them.
    return !name.empty() && name.size() <= 8 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
           });
}

// Catalogs hold titles in JIS X 0208: 40 characters in EPWING books, 15 in EB books.
void CheckTitle(const SourceFile& file, size_t line, const std::string& title, BookKind kind) {
    size_t bytes = 0;
    try {
        // EncodeText throws for text it cannot encode; that becomes a failure at the title's line.
        bytes = EncodeText(title).size();
    } catch (const std::runtime_error& error) {
        file.Fail(line, error.what());
    }
    // Limits are in encoded bytes, two per JIS X 0208 character: 30 bytes is 15 characters, 80 is
    // 40.
    const size_t limit = kind == BookKind::EB ? 30 : 80;
    if (bytes > limit) file.Fail(line, "a title is at most " + std::to_string(limit / 2) + " characters here");
}

BookSettings ReadBookSettings(const SourceFile& file) {
    BookSettings settings;
    size_t titleLine = 0;
    for (const SourceLine& line : file.lines) {
        // Blank lines are skipped. A repeated key replaces the earlier value, and an unknown key,
        // an empty title or another kind fails.
        if (Trimmed(line.text).empty()) continue;
        const auto [key, value] = KeyAndValue(line.text);
        if (key == "title" && !value.empty()) {
            settings.title = value;
            titleLine = line.number;
        } else if (key == "directory") {
            if (!IsDirectoryName(value)) file.Fail(line.number, "a directory is 1 to 8 of A-Z, 0-9 and _");
            settings.directory = value;
        } else if (key == "kind" && (value == "EPWING" || value == "EB")) {
            settings.kind = value == "EB" ? BookKind::EB : BookKind::EPWING;
        } else {
            file.Fail(line.number, "expected \"title TEXT\", \"directory NAME\" or \"kind EPWING|EB\"");
        }
    }
    if (settings.title.empty()) file.Fail(0, "no title");
    // The title is checked after the loop because a "kind" line may follow it and change the
    // limit.
    CheckTitle(file, titleLine, settings.title, settings.kind);
    if (settings.directory.empty()) file.Fail(0, "no directory");
    return settings;
}

// ---- gaiji-narrow.txt, gaiji-wide.txt

std::optional<uint16_t> GaijiCode(std::string_view hex) {
    uint16_t code = 0;
    // from_chars accepts upper- or lower-case hex; exactly four digits are required, so "a121" is
    // 0xA121 but "A12" is rejected.
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
    if (error != std::errc() || end != hex.data() + hex.size() || hex.size() != 4) return std::nullopt;
    const int row = code >> 8, cell = code & 0xFF;
    // The high byte must lie in A1–FE and the low byte in 21–7E, the 94 × 94 range.
    if (row < 0xA1 || row > 0xFE || cell < 0x21 || cell > 0x7E) return std::nullopt;
    return code;
}

// Codes run through the 94 cells of a row, then on to the next row.
uint16_t NextGaijiCode(uint16_t code) {
    // At the last cell the code moves to the first cell of the next row: A17E → A221, while A121 →
    // A122.
    return (code & 0xFF) == 0x7E ? static_cast<uint16_t>(((code >> 8) + 1) << 8 | 0x21) : static_cast<uint16_t>(code + 1);
}

std::string Hex(uint16_t code) {
    char text[8];
    // Codes accepted by GaijiCode always have a high byte of at least A1, so they print as four
    // digits without padding.
    const auto [end, error] = std::to_chars(text, text + sizeof text, code, 16);
    std::string hex(text, end);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return hex;
}

void AddGlyphRow(const SourceFile& file, const SourceLine& line, GaijiFontSpec& font) {
    // Rows belong to the glyph opened by the latest "@CODE" line; a glyph may have fewer than 16
    // rows but not more.
    if (font.glyphs.empty()) file.Fail(line.number, "a glyph row before the first \"@CODE\" line");
    std::vector<std::string>& glyph = font.glyphs.back();
    if (glyph.size() == kGlyphHeight) file.Fail(line.number, "a glyph has at most 16 rows");
    // Every row must be exactly the font's width: 8 dots for narrow, 16 for wide.
    if (line.text.size() != static_cast<size_t>(font.width))
        file.Fail(line.number, "a row of this font is " + std::to_string(font.width) + " dots wide");
    if (line.text.find_first_not_of("#.") != std::string::npos) file.Fail(line.number, "rows hold only # and .");
    glyph.push_back(line.text);
}

std::optional<GaijiFontSpec> ReadFont(const std::optional<SourceFile>& file, int width) {
    if (!file) return std::nullopt;
    GaijiFontSpec font{width, kGlyphHeight, 0, {}};
    uint16_t next = 0;
    for (const SourceLine& line : file->lines) {
        if (line.text.empty()) continue;
        if (!line.text.starts_with('@')) {
            AddGlyphRow(*file, line, font);
            continue;
        }
        // Only the first word after "@" is the code; anything after a space on that line is
        // ignored.
        const std::optional<uint16_t> code = GaijiCode(KeyAndValue(line.text.substr(1)).first);
        if (!code) file->Fail(line.number, "expected \"@CODE\" with a code from A121 to FE7E");
        // The first code sets firstCode; every later "@" line must carry the next code in
        // sequence, so glyphs occupy consecutive codes with no gaps.
        if (font.glyphs.empty()) font.firstCode = next = *code;
        if (*code != next) file->Fail(line.number, "the next code here is " + Hex(next));
        next = NextGaijiCode(next);
        font.glyphs.emplace_back();
    }
    // A file with no glyphs is treated like a missing file.
    if (font.glyphs.empty()) return std::nullopt;
    return font;
}

std::set<uint16_t> FontCodes(const std::optional<GaijiFontSpec>& font) {
    std::set<uint16_t> codes;
    if (!font) return codes;
    uint16_t code = font->firstCode;
    // Rebuilds every code from firstCode and the glyph count, using the same sequence ReadFont
    // enforced.
    for (size_t i = 0; i < font->glyphs.size(); ++i, code = NextGaijiCode(code)) codes.insert(code);
    return codes;
}

// ---- the text form, line by line

struct Fonts {
    std::set<uint16_t> narrow;
    std::set<uint16_t> wide;
};

// The code of a "{gaiji XXXX}" tag (braces left out), or nullopt for other tags.
std::optional<uint16_t> GaijiTagCode(std::string_view tag) {
    const auto [name, value] = KeyAndValue(tag);
    if (name != "gaiji") return std::nullopt;
    const std::optional<uint16_t> code = GaijiCode(value);
    // A "gaiji" tag with a malformed code throws rather than being passed on as an ordinary tag.
    if (!code) throw std::runtime_error("bad external character {" + std::string(tag) + "}");
    return code;
}

// Wraps runs of ASCII (with the narrow external characters among them) in
// half-width spans, outside the spans the line opens itself.
std::string HalfWidthRuns(std::string_view line, const Fonts& fonts) {
    // `run` gathers consecutive narrow pieces and `flush` wraps them in one {half} span. Every
    // other piece ends the run and is copied as it is, so "ab漢c" becomes
    // "{half}ab{/half}漢{half}c{/half}".
    std::string out, run;
    bool explicitHalf = false;
    auto flush = [&] {
        if (!run.empty()) out += "{half}" + run + "{/half}";
        run.clear();
    };
    for (size_t i = 0; i < line.size();) {
        std::string_view piece;
        bool narrow = false;
        if (line.substr(i, 2) == "{{") {
            // "{{" is taken as two characters of narrow text rather than as the opening of a tag.
            piece = line.substr(i, 2), narrow = true;
        } else if (line[i] == '{') {
            const size_t close = line.find('}', i);
            if (close == std::string_view::npos) throw std::runtime_error("unclosed tag");
            piece = line.substr(i, close + 1 - i);
            const std::string_view tag = piece.substr(1, piece.size() - 2);
            // Inside a span the line opens itself, narrow pieces are copied without wrapping, so
            // spans never nest. The {half} and {/half} tags themselves end any pending run.
            if (tag == "half" || tag == "/half") explicitHalf = tag == "half";
            const std::optional<uint16_t> code = GaijiTagCode(tag);
            // Every gaiji tag must have a glyph in one of the two fonts. Only narrow-font gaiji
            // join a run; wide ones end it.
            if (code && !fonts.narrow.contains(*code) && !fonts.wide.contains(*code))
                throw std::runtime_error("no glyph for the external character " + Hex(*code));
            narrow = code && fonts.narrow.contains(*code);
        } else {
            const auto byte = static_cast<uint8_t>(line[i]);
            // The length of a UTF-8 character comes from its lead byte. Only printable ASCII,
            // 0x20–0x7E including the space, counts as narrow.
            const size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            piece = line.substr(i, length);
            narrow = byte >= 0x20 && byte < 0x7F;
        }
        i += piece.size();
        if (narrow && !explicitHalf) {
            run += piece;
        } else {
            flush();
            out += piece;
        }
    }
    flush();
    return out;
}

// Turns each line into its form and checks that it encodes, blaming the line.
class FormWriter {
public:
    // Only references are stored, so a FormWriter must not outlive the file, fonts and names it
    // was given.
    FormWriter(const SourceFile& file, const Fonts& fonts, const EntryPositions& names)
        : file_(file), fonts_(fonts), names_(names) {}

    std::string Line(const SourceLine& line) const {
        try {
            std::string form = HalfWidthRuns(line.text, fonts_);
            // The encoded bytes are discarded. Encoding only proves the form is valid, including
            // that each reference names a known entry, and any error is reported at this line's
            // number.
            EncodeText(form, names_);
            return form;
        } catch (const std::runtime_error& error) {
            file_.Fail(line.number, error.what());
        }
    }
    std::string Lines(const std::vector<SourceLine>& lines) const {
        std::string form;
        // Lines are joined with "\n"; no newline is added after the last one.
        for (size_t i = 0; i < lines.size(); ++i) form += (i > 0 ? "\n" : "") + Line(lines[i]);
        return form;
    }

private:
    const SourceFile& file_;
    const Fonts& fonts_;
    const EntryPositions& names_;
};

// ---- entries.txt

struct EntryLines {
    SourceLine heading;  // the "@NAME HEADING" line
    std::string name;
    std::vector<std::string> headwords;
    std::vector<std::string> keywords;
    std::vector<SourceLine> body;
};

// Drops trailing lines that are empty or spaces only; blank lines inside the text stay.
std::vector<SourceLine> WithoutTrailingBlanks(std::vector<SourceLine> lines) {
    while (!lines.empty() && Trimmed(lines.back().text).empty()) lines.pop_back();
    return lines;
}

// "READING【FORM・FORM】" gives the reading and every form; any other heading
// its plain text.
std::vector<std::string> HeadingWords(const std::string& heading) {
    // Example: "まる【丸・円】" gives {"まる", "丸", "円"}. A heading whose 】 is not at the very end is
    // returned whole.
    const std::string plain = Trimmed(PlainHeading(heading));
    const size_t open = plain.find(kOpeningBracket);
    if (open == std::string::npos || !plain.ends_with(kClosingBracket)) return {plain};
    std::vector<std::string> words{Trimmed(plain.substr(0, open))};
    const size_t formsStart = open + kOpeningBracket.size();
    std::string_view forms = std::string_view(plain).substr(formsStart, plain.size() - formsStart - kClosingBracket.size());
    for (size_t at; (at = forms.find(kMiddleDot)) != std::string_view::npos; forms.remove_prefix(at + kMiddleDot.size()))
        words.push_back(Trimmed(forms.substr(0, at)));
    words.push_back(Trimmed(forms));
    return words;
}

// Index pages hold a key in at most 255 bytes: 127 JIS characters.
void CheckIndexWords(const SourceFile& file, size_t line, const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (eb::Utf8ToUtf16(word).size() > kLongestIndexWord)
            file.Fail(line, "a headword or keyword is at most " + std::to_string(kLongestIndexWord) + " characters");
}

EntryLines OpenEntry(const SourceFile& file, const SourceLine& line, const std::set<std::string>& names) {
    // The "@" is skipped; the first word is the entry name and the rest is the heading.
    const auto [name, heading] = KeyAndValue(std::string_view(line.text).substr(1));
    if (name.empty() || heading.empty()) file.Fail(line.number, "expected \"@NAME HEADING\"");
    // References take a name made of digits for a text position.
    if (name.find_first_not_of("0123456789") == std::string::npos) file.Fail(line.number, "a name is not a number");
    // Names must be unique across the file because references and positions are looked up by name.
    if (names.contains(name)) file.Fail(line.number, "a second entry named \"" + name + "\"");
    // The heading's index words are checked here, at the "@" line, so a fault is blamed on the
    // heading.
    CheckIndexWords(file, line.number, HeadingWords(heading));
    return {{line.number, heading}, name, {}, {}, {}};
}

std::vector<EntryLines> ReadEntryLines(const SourceFile& file) {
    std::vector<EntryLines> entries;
    std::set<std::string> names;
    for (const SourceLine& line : file.lines) {
        if (line.text.starts_with('@')) {
            entries.push_back(OpenEntry(file, line, names));
            names.insert(entries.back().name);
            continue;
        }
        // Blank lines before the first entry are allowed; any other text there fails.
        if (entries.empty()) {
            if (!Trimmed(line.text).empty()) file.Fail(line.number, "text before the first \"@NAME HEADING\" line");
            continue;
        }
        EntryLines& entry = entries.back();
        // "= " (extra headword) and "+ " (keywords) lines are recognised only before the first
        // body line. After that, even a blank line makes them ordinary body text.
        const bool head = entry.body.empty();
        if (head && line.text.starts_with("= ")) {
            entry.headwords.push_back(Trimmed(line.text.substr(2)));
            CheckIndexWords(file, line.number, {entry.headwords.back()});
        } else if (head && line.text.starts_with("+ ")) {
            // Keywords may be separated by spaces, commas or both, and all of them are appended to
            // the entry's list.
            const std::vector<std::string> words = SplitWords(line.text.substr(2), " ,");
            CheckIndexWords(file, line.number, words);
            entry.keywords.insert(entry.keywords.end(), words.begin(), words.end());
        } else {
            entry.body.push_back(line);
        }
    }
    if (entries.empty()) file.Fail(0, "no entries");
    return entries;
}

std::vector<std::string> Headwords(const EntryLines& lines) {
    // Words from the heading come first, followed by the "= " headwords. Empty words are dropped
    // and duplicates keep their first place.
    std::vector<std::string> words = HeadingWords(lines.heading.text);
    words.insert(words.end(), lines.headwords.begin(), lines.headwords.end());
    std::vector<std::string> unique;
    for (std::string& word : words)
        if (!word.empty() && std::find(unique.begin(), unique.end(), word) == unique.end()) unique.push_back(std::move(word));
    return unique;
}

std::vector<SearchableEntry> ReadEntries(const SourceFile& file, const Fonts& fonts) {
    const std::vector<EntryLines> lines = ReadEntryLines(file);
    EntryPositions names;
    // Every name is registered with position 0 before any text is checked, so references to
    // entries further down encode too; real positions are not known until layout.
    for (const EntryLines& entry : lines) names[entry.name] = 0;
    const FormWriter forms(file, fonts, names);
    std::vector<SearchableEntry> entries;
    for (const EntryLines& entry : lines) {
        // The heading and the body go through the same checks and half-width wrapping; trailing
        // blank lines are removed from the body first.
        EntrySource source{entry.name, forms.Line(entry.heading), forms.Lines(WithoutTrailingBlanks(entry.body))};
        entries.push_back({std::move(source), Headwords(entry), entry.keywords});
    }
    return entries;
}

// ---- menu.txt, copyright.txt

// A page of its own: a text start, the text, and the end that stops decoding.
// The menu writer places any such page under the index it is given.
void AddPage(SubbookSpec& subbook, uint8_t id, const std::optional<SourceFile>& file, const Fonts& fonts,
             const EntryPositions& positions, uint32_t& nextBlock) {
    if (!file) return;
    // The page's text is checked against `positions`, which here hold real text positions, so its
    // references resolve.
    const std::string form = FormWriter(*file, fonts, positions).Lines(WithoutTrailingBlanks(file->lines));
    AddMenuIndex(subbook, id, EncodeText("{code 02}" + form + "{code 03}", positions), nextBlock);
}

}  // namespace

Dictionary ReadDictionary(const std::filesystem::path& sourceDirectory) {
    const BookSettings settings = ReadBookSettings(ReadSource(sourceDirectory, "book.txt"));
    Dictionary dictionary;
    // Only the book kind is set; the single subbook below supplies everything else.
    dictionary.book.kind = settings.kind;
    SubbookSpec subbook;
    subbook.title = settings.title;
    subbook.directory = settings.directory;
    // Narrow glyphs are 8 dots wide and wide ones 16, and each font is optional.
    subbook.narrowFont = ReadFont(ReadOptionalSource(sourceDirectory, "gaiji-narrow.txt"), 8);
    subbook.wideFont = ReadFont(ReadOptionalSource(sourceDirectory, "gaiji-wide.txt"), 16);
    // Only EPWING books name gaiji files, and only for fonts that were actually read.
    if (settings.kind == BookKind::EPWING) {
        if (subbook.narrowFont) subbook.narrowGaijiFileName = "GAI16H";
        if (subbook.wideFont) subbook.wideGaijiFileName = "GAI16F";
    }
    // The font code sets are built before entries.txt is read, because checking each line needs
    // them.
    const Fonts fonts{FontCodes(subbook.narrowFont), FontCodes(subbook.wideFont)};

    uint32_t nextBlock = 0;
    const auto entries = ReadEntries(ReadSource(sourceDirectory, "entries.txt"), fonts);
    dictionary.text = AddSearchableEntries(subbook, entries, {}, nextBlock);
    EntryPositions positions;
    for (const LaidOutEntry& entry : dictionary.text.entries) positions[entry.name] = entry.position;
    AddPage(subbook, kMenuIndex, ReadOptionalSource(sourceDirectory, "menu.txt"), fonts, positions, nextBlock);
    AddPage(subbook, kCopyrightIndex, ReadOptionalSource(sourceDirectory, "copyright.txt"), fonts, positions,
            nextBlock);
    dictionary.book.subbooks.push_back(std::move(subbook));
    return dictionary;
}

void BuildDictionary(const std::filesystem::path& sourceDirectory, const std::filesystem::path& bookDirectory) {
    const Dictionary dictionary = ReadDictionary(sourceDirectory);
    WriteBook(bookDirectory, dictionary.book);
    // The gaiji map goes beside the catalog, named after the subbook, where
    // the programs look for it.
    const std::filesystem::path map = sourceDirectory / kGaijiMapSource;
    // The map is optional. It is named after the subbook directory (for example "KOKUGO.map") and
    // replaces an existing file of that name.
    if (std::filesystem::exists(map)) {
        std::filesystem::copy_file(map, bookDirectory / (dictionary.book.subbooks.front().directory + ".map"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace ebmake
