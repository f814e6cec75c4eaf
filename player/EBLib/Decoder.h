#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "DisplayList.h"
#include "Status.h"

namespace eb {

class Book;
class JisTextTable;
class Notifier;
class TextCursor;

// The output-option word: which records display-mode decoding writes.
// Line breaks are part of the text and always written.
enum OutputOption : uint32_t {
    kOutputAttributes = 1,    // SetAttributes, SetColor, ColorSwatch, RepeatStart/End
    kOutputReferences = 2,    // ReferenceStart, LinkEnd
    kOutputSounds = 8,        // PcmSoundStart, XaSoundStart and their ends
    kOutputGaiji = 16,        // GaijiChar records instead of "[H…]"/"[F…]" text
    kOutputGraphics = 32,     // graphic starts, MonoImage, BmpImage, JpegImage
    kOutputGraphicMenu = 64,  // ImageArea and ImageAreaEnd, with references or sounds
};
inline constexpr uint32_t kOutputAll =
    kOutputAttributes | kOutputReferences | kOutputSounds | kOutputGaiji | kOutputGraphics | kOutputGraphicMenu;

// The most a decoding may produce, in bytes (display lists count their end unit).
inline constexpr size_t kWorkBufferSize = 0x60000;
inline constexpr int32_t kNoStopPosition = -1;

inline constexpr const char* kUnknownControlCodeFormat = "未知の制御ｺｰﾄﾞが検出されました:0x1F%02X";
inline constexpr const char* kOutOfMemoryText = "ﾒﾓﾘが足りません";

// How one decoding runs.
struct DecodeSettings {
    bool keyMode = false;       // key bytes instead of a display list
    uint32_t options = 0;       // OutputOption bits (display mode)
    int newlineBudget = 0;      // 0: to the end of the entry; n: stop at the n-th line break
    int32_t stopPosition = kNoStopPosition;
    size_t capacity = kWorkBufferSize;
    bool latin = false;         // single-byte text
    bool ebBook = false;
    bool startedInTextArea = false;
};

// What the decoder reads from and reports to.
struct DecoderSources {
    TextCursor& cursor;  // stands at the first code; left where decoding ended
    const Book& book;    // index table: the image menu and the colour chart
    const JisTextTable& jisText;
    Notifier& notifier;
};

// Thrown for a character code that has no JIS X 0208 form.
struct InvalidCharacter {};

// Decodes from the cursor into `list` (display mode, ended by its zero unit)
// or `key` (key mode). Ok, or NothingDecoded when nothing was produced.
// Throws BookDataError when the file ends inside a code or its arguments,
// and InvalidCharacter for an unconvertible character.
Status DecodeStream(const DecoderSources& sources, const DecodeSettings& settings, DisplayList* list,
                    std::string* key);

// Where key-mode decoding of a text-area entry would stop, told from the
// entry's 16-bit code stream alone (`bytes` from the entry's start, not a
// Latin book), for the common entry whose decoding acts on nothing but
// indents, line breaks and the context's end code: its characters and the
// codes that key mode passes over decide nothing else.
struct SkimmedEntry {
    size_t end;         // past the line break that ends the entry, or at the end code
    bool contextEnded;  // stopped at the end code 0x1F03
};
// Nothing when the entry holds a code that the decoder must act on (a
// reference that continues elsewhere, hidden text, a graphic, ...), or it
// does not end before `stop` (where its decoding would be cut off), or
// `bytes` end before the entry-boundary rule has read what it looks at.
// Decoding it is then the only way to know.
std::optional<SkimmedEntry> SkimEntry(std::span<const uint8_t> bytes, size_t stop);

}  // namespace eb
