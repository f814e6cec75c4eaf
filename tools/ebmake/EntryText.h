#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "BookBuilder.h"

// Entry text for books: a small text form that says what an entry holds,
// turned into the book's stream of characters and 0x1Fxx control codes, and
// entries laid out in a text area the way real books lay them out.
//
// The text form is UTF-8 text with tags in braces; a line break is "\n":
//   {indent N}                 indent level N
//   {key} … {/key}             keyword (heading) span
//   {ref NAME} … {/ref}        reference to the entry NAME (or to a decimal position)
//   {half} … {/half}           half-width span
//   {gaiji XXXX}               the gaiji code XXXX (hexadecimal)
//   {b} … {/b}                 bold;  {em} … {/em} emphasis;  {u} … {/u} underline
//   {sub} … {/sub}, {sup} … {/sup}, {hide} … {/hide}
//   {color XXXX} … {/color}    colour by table argument (hexadecimal, 1110-111F)
//   {chart N}, {swatch}        colour-chart sample N and its swatch
//   {repeat N}                 repeat the next character (N may be negative);
//                              {repeat} alone fills the line
//   {pcm KIND FORMAT START END} … {/pcm}      PCM sound, positions in the sound file
//   {xa} … {/xa MODE M S F M S F}             CD-ROM XA sound with its start and end time
//   {mono WIDTH HEIGHT} … {/mono POSITION}    monochrome graphic
//   {bmp POSITION} … {/bmp}, {jpeg POSITION} … {/jpeg}   inline colour graphic
//   {area X Y WIDTH HEIGHT TARGET} … {/area}  graphic menu item
//   {code XX}, {unit XXXX}, {byte XX}   a bare control code 0x1FXX, 16-bit unit, byte
//   {{                         a literal "{"
// Numbers are decimal unless said otherwise.
namespace ebmake {

// An entry as a test or a sample source writes it.
struct EntrySource {
    std::string name;     // what references call it
    std::string heading;  // text form
    std::string body;     // text form
};

// Entry names to text positions, for references.
using EntryPositions = std::map<std::string, uint32_t>;

// The code stream of a text form; single bytes for a Latin book. Throws
// std::runtime_error for a malformed tag, an unknown entry name or text that
// has no JIS X 0208 (or code page 932) form.
std::vector<uint8_t> EncodeText(std::string_view form, const EntryPositions& positions = {}, bool latin = false);

struct LaidOutEntry {
    std::string name;
    uint32_t position = 0;         // the entry's first code
    uint32_t headingPosition = 0;  // its heading text
};

struct TextArea {
    uint32_t startBlock = 0;
    uint32_t blockCount = 0;
    std::vector<uint8_t> bytes;  // whole blocks
    std::vector<LaidOutEntry> entries;

    uint32_t Position(const std::string& name) const;  // throws for an unknown name
    uint32_t End() const { return (startBlock - 1 + blockCount) * 2048; }
};

// Lays the entries out from `startBlock` on: 0x1F02, then every entry as an
// indent of level 1, a keyword start, its heading, the keyword end and a line
// break, then its body and a line break; 0x1F03 ends the area.
TextArea LayOutTextArea(const std::vector<EntrySource>& entries, uint32_t startBlock, bool latin = false);

// Puts the area into the subbook, with its index entry (kind 0x00).
void AddTextArea(SubbookSpec& subbook, const TextArea& area);

// Writes into `directory` an EPWING book of one subbook that holds just `area`.
BuiltBook WriteTextBook(const std::filesystem::path& directory, const std::string& title,
                        const std::string& subbookDirectory, const TextArea& area);

// A colour-chart table: records of 16 bytes, numbered from 1, each holding a
// Munsell name in EBCDIC.
std::vector<uint8_t> ColorChartBytes(const std::vector<std::string>& names);

// Entries of a source file: a line "@NAME HEADING" opens an entry, the lines
// after it are its body; lines starting with "#" before the first entry are
// comments.
std::vector<EntrySource> ParseEntrySource(std::string_view source);

}  // namespace ebmake
