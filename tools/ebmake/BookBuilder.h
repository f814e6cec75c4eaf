#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GaijiFont.h"

// Writes EB and EPWING books for tests, benchmarks and the sample books:
// catalogs, LANGUAGE and WELCOME files, and each subbook's text file with its
// index page. Everything is written from the book formats, byte by byte.
namespace ebmake {

enum class BookKind { EB, EPWING };

// One entry of an index page or of a multi-search table.
struct IndexSpec {
    uint8_t id = 0;
    uint32_t startBlock = 0;
    uint32_t blockCount = 0;
};

// A labelled group of a multi-search table.
struct MultiSearchGroup {
    std::string label;  // UTF-8, stored as JIS X 0208 (30 bytes)
    std::vector<IndexSpec> entries;
};

struct SubbookSpec {
    std::string title;                         // UTF-8; JIS X 0208 in the catalog (single bytes in Latin books)
    std::optional<std::vector<uint8_t>> rawTitle;  // exact catalog bytes instead of `title`
    std::string directory = "SUB";             // subbook directory, at most 8 ASCII characters
    uint16_t indexPage = 1;                    // block of the index page (EPWING catalogs say where)
    std::vector<IndexSpec> indexes;            // the index page's entries, in order
    // When not empty, written at `multiSearchBlock` and named by a 0xFF entry
    // appended to the index page.
    std::vector<MultiSearchGroup> multiSearch;
    uint32_t multiSearchBlock = 0;             // 0: the block after the index page
    // Raw bytes placed at the given blocks (each may run over several blocks).
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    std::string narrowGaijiFileName;           // EPWING catalog font names
    std::string wideGaijiFileName;
    // External character fonts. EPWING: written as GAIJI/<file name> (either
    // font may name a file of the other width, as some books do); EB: placed
    // after the text file's other blocks and named by index entries 0xF1/0xF2.
    std::optional<GaijiFontSpec> narrowFont;
    std::optional<GaijiFontSpec> wideFont;
    // EPWING: fonts 24, 30 or 48 dots high, written as GAIJI/<file name> and
    // named in the catalog's slot of their height and width (wide when the
    // font is at least as wide as high).
    std::vector<std::pair<std::string, GaijiFontSpec>> largerFonts;
    bool writeTextFile = true;                 // false: the catalog names a text file that is not there
    int ebzipLevel = -1;                       // 0-3: the text file is written as ".ebz" only
};

struct BookSpec {
    BookKind kind = BookKind::EPWING;
    bool latin = false;                        // writes LANGUAGE with language code 1
    std::optional<std::vector<uint8_t>> welcome;  // the WELCOME file's whole contents
    // EPWING: an extended record area naming the data files of every subbook.
    std::optional<std::string> extendedTextFileName;
    std::string extendedGraphicsFileName;
    std::string extendedSoundFileName;
    bool lowerCaseNames = false;               // "catalogs", "data", "honmon" instead of upper case
    std::vector<SubbookSpec> subbooks;
};

struct BuiltSubbook {
    std::filesystem::path textFile;  // as written (with ".ebz" when compressed); empty when not written
};

struct BuiltBook {
    std::filesystem::path catalogFile;
    std::vector<BuiltSubbook> subbooks;
};

// Writes the book into `directory` (created when missing). Throws
// std::runtime_error when a file cannot be written or a title has no JIS form.
BuiltBook WriteBook(const std::filesystem::path& directory, const BookSpec& plan);

// The bytes of a subbook's text file: index page, multi-search table, blocks
// (and an EB book's fonts).
std::vector<uint8_t> TextFileBytes(const SubbookSpec& subbook, bool fontsInText = false);

// A WELCOME file: its 16-byte header (format 12) followed by `text`.
std::vector<uint8_t> WelcomeFile(const std::vector<uint8_t>& text, uint16_t format = 12);

// Writes `bytes` to `path`, creating its directory.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace ebmake
