#pragma once
#include <cstdint>
#include <vector>

#include "BookContext.h"
#include "BookFile.h"
#include "Status.h"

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

    BookContext& context() { return context_; }
    BookFile& file() { return file_; }
    int selectedSubbook() const { return selected_; }
    const std::vector<SubbookIndexEntry>& indexTable() const { return indexTable_; }

    // Selects a subbook (or a group entry) and opens its text file.
    // SubbookNotSelectable for an index outside the table, FileMissing when
    // the text file is missing or cannot be read.
    Status SelectSubbook(int index);
    // Reads the selected subbook's index table from its index page; the file
    // position is kept.
    Status ReadIndexTable();
    // The entry of kind `id` (and multi-search serial), or null when absent.
    const SubbookIndexEntry* FindIndex(uint16_t id, uint16_t serial = 0) const;
    // Id of the index whose blocks hold `position`, or kNoIndex.
    uint16_t IndexIdAt(uint32_t position) const;

    // Opens the selected subbook's book's WELCOME file and checks its header;
    // on success the file stands at the start of the WELCOME text.
    // WelcomeUnreadable when there is none or its form is unknown.
    Status OpenWelcome();

    void CloseFile();

private:
    SubbookRecord* SelectedRecord();
    bool StartsWithControlCode(uint32_t block);
    void ReadMultiSearchTable(const SubbookIndexEntry& where, std::vector<SubbookIndexEntry>& table);
    static void AddMultiSearchEntry(SubbookIndexEntry entry, std::vector<SubbookIndexEntry>& table);
    void ReportDataError(const BookDataError& error);

    BookContext& context_;
    BookFile file_;
    int selected_ = -1;
    bool textFileOpen_ = false;  // the open file is the selected subbook's text, not WELCOME
    std::vector<SubbookIndexEntry> indexTable_;
};

}  // namespace eb
