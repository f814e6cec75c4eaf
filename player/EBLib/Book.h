#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "BookContext.h"
#include "BookFile.h"
#include "Decoder.h"
#include "DisplayList.h"
#include "Status.h"
#include "TextCursor.h"

namespace eb {

inline constexpr const char* kWelcomeFormatText = "WELCOMEﾌｧｲﾙのﾌｫｰﾏｯﾄが不明です";

// Index kinds a subbook's index table names.
enum IndexId : uint16_t {
    kIndexText = 0x00,
    kIndexMenu = 0x01,
    kIndexStartPage = 0x02,
    kIndexImageMenu0E = 0x0E,
    kIndexImageMenu = 0x10,
    kIndexMenu20 = 0x20,
    kIndexSuffixA = 0x70,
    kIndexSuffixB = 0x71,
    kIndexSuffixC = 0x72,
    kIndexBodyKeyword = 0x80,
    kIndexHeadingKeyword = 0x81,
    kIndexHeadingA = 0x90,
    kIndexHeadingB = 0x91,
    kIndexHeadingC = 0x92,
    kIndexCompound = 0xA1,
    kIndexColorChart = 0xE0,
    kIndexNarrowGaiji = 0xF1,
    kIndexWideGaiji = 0xF2,
    kIndexMultiSearch = 0xFF,
    kNoIndex = 0xFFFF,
};

// Call modes of display-mode decoding.
enum DecodeMode : unsigned {
    kDecodeDisplay = 1,
    kDecodeHighlight = 2,  // mark the context's keyword list when attribute records are on
};

struct SubbookIndexEntry {
    uint16_t id = 0;
    uint16_t serial = 0;  // multi-search entries: 1 + earlier entries of the same id
    uint32_t startBlock = 0;
    uint32_t blockCount = 0;
};

// An open dictionary: the selected subbook, its open data file and its index
// table. Each view has its own, so reading for display never moves the file
// position a search is using.
class Book {
public:
    explicit Book(BookContext& context);
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    BookContext& context() { return context_; }
    BookFile& file() { return file_; }
    int selectedSubbook() const { return selected_; }
    const std::vector<SubbookIndexEntry>& indexTable() const { return indexTable_; }

    // Selects a subbook (or a group entry) and opens its text file.
    // SubbookNotSelectable for an index outside the table, FileMissing when
    // the text file is missing or cannot be read.
    Status SelectSubbook(int index);
    // Moves the open file to `position`, where decoding is to start. Ok; or
    // FileMissing for a position outside the file, told as damage when the
    // index table places it in the text area (the file was cut short).
    Status SeekText(int32_t position);
    // Opens everything the subbook reads from: selects it (its text file,
    // index table and gaiji fonts) and opens its graphics and sound files.
    // What fails its checks is reported. Ok, the status of a failed
    // selection, or FileMissing when damage was found.
    Status CheckSubbookFiles(int index);
    // Reads the selected subbook's index table from its index page; the file
    // position is kept.
    Status ReadIndexTable();
    // The entry of kind `id` (and multi-search serial), or null when absent.
    const SubbookIndexEntry* FindIndex(uint16_t id, uint16_t serial = 0) const;
    // Id of the index whose blocks hold `position`, or kNoIndex.
    uint16_t IndexIdAt(uint32_t position) const;
    // The index table entry whose blocks hold `position`, or null.
    const SubbookIndexEntry* IndexAt(uint32_t position) const;

    // Opens the selected subbook's book's WELCOME file and checks its header;
    // on success the file stands at the start of the WELCOME text.
    // WelcomeUnreadable when there is none or its form is unknown.
    Status OpenWelcome();

    void CloseFile();

    // Which records display-mode decoding writes (OutputOption bits).
    uint32_t outputOptions() const { return outputOptions_; }
    void SetOutputOptions(uint32_t options) { outputOptions_ = options; }

    // Decodes the text at the file position into a display list, at most
    // `capacity` bytes of it. Newline budget 0 decodes to the end of the
    // entry, n stops at the n-th line break; a stop position ends decoding
    // before the first code at or beyond it, and lets it run across entry
    // boundaries. Ok; NothingDecoded when nothing came out; FileMissing when
    // the text is cut off by the end of the file (the user is told);
    // NotRepresentable for a character without a JIS X 0208 form (told too).
    // The file is left at the position reached.
    Status DecodeText(unsigned mode, DisplayList& list, int newlineBudget = 0,
                      int32_t stopPosition = kNoStopPosition, size_t capacity = kWorkBufferSize);
    // The same in key mode: the entry's characters as JIS pairs (single bytes
    // in a Latin book) without spaces, letters in upper case, and line breaks
    // as 0x0A: what searches compare.
    Status DecodeKeyText(std::string& key, int newlineBudget = 0, int32_t stopPosition = kNoStopPosition,
                         size_t capacity = kWorkBufferSize);
    // The heading at `headingPosition` of `subbook`: its first line, with
    // gaiji as GaijiChar records or as substitute text. NothingFound when
    // there is no heading position.
    Status DecodeHeading(int subbook, int32_t headingPosition, bool withGaiji, DisplayList& heading);
    // The entry at `position` of `subbook`, highlighted; with the context's
    // entry-start flag set, from the start of the line holding the position.
    Status DecodeEntryAt(int subbook, int32_t position, DisplayList& entry);
    // The text from `position` on, `wanted` bytes of it unless the file ends
    // first: the decoder's own window, so that a scan that looks at bytes
    // before it decides to decode them has them read once. Valid until the
    // next decoding or call.
    std::span<const uint8_t> TextAt(uint32_t position, size_t wanted);
    // Where the last decoding stopped, when that is the start of a further
    // entry of the text context; -1 otherwise (outside the text area, or at
    // the context's end code). TextAreaWalk goes on into the next context.
    int32_t NextEntryPosition();
    // Where the last decoding stopped, even beyond the data (a reference
    // may jump anywhere): the file position is then wherever the last read
    // left it, which depends on what the decoder had read before.
    int32_t positionReached() const { return positionReached_; }
    // Count 0: the start of the line holding `position`. Count 1: the start
    // of the nearest earlier line, at least one line break back, that begins
    // with an indent and a keyword start. -1 when there is none or the
    // position is not in the text area.
    int32_t EntryStart(int32_t position, int count);
    // The WELCOME text of the selected subbook's book, highlighted. Leaves
    // the WELCOME file open in place of the subbook's text.
    Status ShowWelcome(DisplayList& text);

private:
    SubbookRecord* SelectedRecord();
    bool StartsWithControlCode(uint32_t block);
    void ReadMultiSearchTable(const SubbookIndexEntry& where, std::vector<SubbookIndexEntry>& table);
    static void AddMultiSearchEntry(SubbookIndexEntry entry, std::vector<SubbookIndexEntry>& table);
    void ReportDataError(const BookDataError& error);
    void ReportPositionOutside(int32_t position);
    bool EndsInsideTextArea();
    Status EnsureSelected(int subbook);
    Status Decode(DecodeSettings settings, DisplayList* list, std::string* key);
    int32_t ScanBackForEntryStart(uint32_t position, int count, uint32_t floor);

    BookContext& context_;
    BookFile file_;
    int selected_ = -1;
    bool textFileOpen_ = false;  // the open file is the selected subbook's text, not WELCOME
    std::vector<SubbookIndexEntry> indexTable_;
    // The decoder's window over file_. It stays valid while the same file is
    // open (reading through file() elsewhere does not disturb it); CloseFile,
    // which every opening goes through, resets it.
    TextCursor cursor_{file_};
    uint32_t outputOptions_ = 0;
    int32_t positionReached_ = -1;  // where the last decoding stopped
};

}  // namespace eb
