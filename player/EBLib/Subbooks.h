#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Status.h"

namespace eb {

// SubbookRecord::flags
enum SubbookFlag : uint8_t {
    kKindEB = 1,
    kKindEPWING = 2,
    kKindMask = 3,
    kLatinBook = 4,       // LANGUAGE says the book is in a single-byte language
    kHasWelcome = 8,      // the book has a WELCOME file
    kTextFileOpen = 16,   // this subbook's text file is the one open in the Book
    kGroupEntry = 32,     // not a dictionary: a named book group
};

inline constexpr int kGroupSlots = 32;
inline constexpr int kHiddenBooksGroup = 31;
inline constexpr const char* kHiddenBooksGroupName = "非表示にするﾌﾞｯｸ";

// The heights of the larger gaiji fonts an EPWING catalog can name beside
// the 16-dot ones, and the file names it gives for each width (empty: none).
inline constexpr std::array<int, 3> kLargerGaijiHeights{24, 30, 48};
struct LargerGaijiFileNames {
    std::array<std::u16string, kLargerGaijiHeights.size()> wide;
    std::array<std::u16string, kLargerGaijiHeights.size()> narrow;
};

// One dictionary of a book, or one book group appended after the scan.
struct SubbookRecord {
    std::u16string title;
    std::string bookPath;  // the book directory, always ending in '/'
    std::u16string directoryName;
    uint8_t flags = 0;
    // A real subbook: membership mask of the book groups (bit n = group n).
    // A group entry: the group number.
    uint32_t groupBits = 0;
    uint16_t indexPage = 0;
    std::u16string textFileName;
    std::u16string graphicsFileName;
    std::u16string soundFileName;
    std::u16string wideGaijiFileName;
    std::u16string narrowGaijiFileName;
    LargerGaijiFileNames largerGaijiFileNames;

    uint8_t kind() const { return flags & kKindMask; }
    bool isEB() const { return kind() == kKindEB; }
    bool isEPWING() const { return kind() == kKindEPWING; }
    bool isLatin() const { return (flags & kLatinBook) != 0; }
    bool isGroupEntry() const { return (flags & kGroupEntry) != 0; }
};

// The group mask remembered for each title seen; books of the same title share it.
struct TitleGroup {
    std::u16string title;
    uint32_t mask = 0;

    bool operator==(const TitleGroup&) const = default;
};

// The subbooks of every book found, in scan order, then the group entries.
// A subbook's number everywhere is its index in this table.
class SubbookTable {
public:
    static constexpr int kCapacity = 100;

    // Appends a real subbook, taking its group mask from the title-group list
    // (or adding its title there with mask 0). SubbookTableFull when full.
    Status Add(SubbookRecord record);
    void RemoveLast();
    // Empties the table; the title-group list is kept, as the options own it.
    void Clear();
    // One entry per named group slot 0-30 (slot 31, the hidden books, gets none).
    void AppendGroupEntries(const std::array<std::u16string, kGroupSlots>& groupNames);
    // Takes new groups: the memberships replace the title-group list, every
    // real subbook takes its title's mask, and the group entries are made
    // again from the names.
    void ReplaceGroups(const std::array<std::u16string, kGroupSlots>& groupNames, std::vector<TitleGroup> memberships);

    int Count() const { return static_cast<int>(records_.size()); }
    const SubbookRecord* Get(int index) const;
    SubbookRecord* Get(int index);
    int FindByTitle(std::u16string_view title) const;
    // Index of the first group entry (the number of real subbooks), or -1.
    int FirstGroupEntry() const { return firstGroupEntry_; }
    bool IsRealSubbook(int index) const;
    bool IsInGroup(int subbook, int group) const;

    // Paths of the subbook's data files (the reader also tries ".ebz").
    std::optional<std::string> TextFilePath(int index) const;
    std::optional<std::string> GraphicsFilePath(int index) const;
    std::optional<std::string> SoundFilePath(int index) const;

    std::vector<TitleGroup>& titleGroups() { return titleGroups_; }
    const std::vector<TitleGroup>& titleGroups() const { return titleGroups_; }

private:
    std::optional<std::string> DataFilePath(int index, const std::u16string& fileName) const;
    // The mask recorded for a title, adding the title with no groups when it has none.
    uint32_t MaskOf(const std::u16string& title);

    std::vector<SubbookRecord> records_;
    std::vector<TitleGroup> titleGroups_;
    int firstGroupEntry_ = -1;
};

}  // namespace eb
