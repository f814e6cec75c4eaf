#pragma once
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "BookBuilder.h"
#include "EntryText.h"

// A dictionary written by hand as a folder of UTF-8 text files, read into a
// book. Lines starting with "# ", and lines holding "#" alone, are comments
// in every file.
//
//   book.txt          "title TEXT", "directory NAME" (at most 8 of A-Z 0-9 _),
//                     optionally "kind EPWING" (the default) or "kind EB"
//   entries.txt       the entries, each opened by "@NAME HEADING"; straight
//                     after that line, "= WORD" lines add headwords and
//                     "+ WORDS" lines add body keywords (separated by spaces or
//                     commas); every other line is the body, in the text form
//                     of EntryText.h. A heading "READING【FORM・FORM】" is
//                     found by its reading and each form; any other heading by
//                     its plain text.
//   menu.txt          the menu page (optional), in the text form
//   copyright.txt     the copyright page (optional), in the text form
//   gaiji-narrow.txt  external characters 8 dots wide (optional) and
//   gaiji-wide.txt    16 dots wide (optional): "@CODE NOTE" opens a glyph
//                     (codes in hexadecimal, each one more than the last), up
//                     to 16 rows of "#" (ink) and "." follow, each as wide as
//                     the font; blank lines are left out
//
// In the text form a tag never spans lines, so each line can be checked on
// its own. Runs of ASCII text, and the narrow external characters among
// them, are written half-width: English reads as English beside Japanese.
namespace ebmake {

// A malformed source: its what() is "FILE:LINE: MESSAGE" (without ":LINE"
// when the whole file is at fault).
class SourceError : public std::runtime_error {
public:
    SourceError(const std::filesystem::path& file, size_t line, const std::string& message);
};

struct Dictionary {
    BookSpec book;  // one subbook
    TextArea text;  // its entries with their positions, by name
};

// Reads the source folder. Throws SourceError for a malformed source.
Dictionary ReadDictionary(const std::filesystem::path& sourceDirectory);

inline constexpr const char* kGaijiMapSource = "gaiji.map";

// Reads the source folder and writes its book into `bookDirectory`, with the
// folder's gaiji map (gaiji.map, optional) beside the catalog as
// <DIRECTORY>.map.
void BuildDictionary(const std::filesystem::path& sourceDirectory, const std::filesystem::path& bookDirectory);

}  // namespace ebmake
