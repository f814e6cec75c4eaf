/*
 * Keeps the subbook table: real subbooks are appended in scan order, each taking its group mask
 * from the shared title-group list, and group entries follow them, with firstGroupEntry_ marking
 * where they begin. ReplaceGroups cuts the old group entries off, installs new memberships, gives
 * every real subbook its title's mask again and appends fresh entries. Path lookups refuse group
 * entries and build paths from book path, directory and a folder chosen by the book kind.
 */
#include "Subbooks.h"

#include <algorithm>
#include <utility>

#include "Codes.h"

namespace eb {

// A linear search by exact title; an unknown title is recorded with mask 0, so later books of that
// title share the entry.
uint32_t SubbookTable::MaskOf(const std::u16string& title) {
    auto known = std::find_if(titleGroups_.begin(), titleGroups_.end(),
                              [&](const TitleGroup& pair) { return pair.title == title; });
    if (known != titleGroups_.end()) return known->mask;
    titleGroups_.push_back({title, 0});
    return 0;
}

Status SubbookTable::Add(SubbookRecord record) {
    if (Count() >= kCapacity) return Status::SubbookTableFull;
    // A group entry keeps its group number in groupBits, so only real subbooks take a mask.
    if (!record.isGroupEntry()) record.groupBits = MaskOf(record.title);
    records_.push_back(std::move(record));
    return Status::Ok;
}

void SubbookTable::RemoveLast() {
    if (!records_.empty()) records_.pop_back();
}

void SubbookTable::Clear() {
    records_.clear();
    firstGroupEntry_ = -1;
}

void SubbookTable::AppendGroupEntries(const std::array<std::u16string, kGroupSlots>& groupNames) {
    // The size before this call becomes firstGroupEntry_ when the first entry is added, if none
    // was marked before; with no named slots it stays -1.
    const int realCount = Count();
    for (int group = 0; group < kGroupSlots; ++group) {
        if (group == kHiddenBooksGroup || groupNames[group].empty()) continue;
        SubbookRecord entry;
        entry.title = groupNames[group];
        entry.flags = kGroupEntry;
        entry.groupBits = static_cast<uint32_t>(group);
        // A failed Add means the table is full, so the remaining names get no entry.
        if (Add(std::move(entry)) != Status::Ok) break;
        if (firstGroupEntry_ < 0) firstGroupEntry_ = realCount;
    }
}

void SubbookTable::ReplaceGroups(const std::array<std::u16string, kGroupSlots>& groupNames,
                                 std::vector<TitleGroup> memberships) {
    // Truncating at firstGroupEntry_ drops the old group entries and keeps every real subbook
    // before them.
    if (firstGroupEntry_ >= 0) records_.resize(static_cast<size_t>(firstGroupEntry_));
    firstGroupEntry_ = -1;
    titleGroups_ = std::move(memberships);
    // Only real subbooks remain here, so each takes its title's new mask.
    for (SubbookRecord& record : records_) record.groupBits = MaskOf(record.title);
    AppendGroupEntries(groupNames);
}

const SubbookRecord* SubbookTable::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &records_[static_cast<size_t>(index)];
}

SubbookRecord* SubbookTable::Get(int index) {
    return const_cast<SubbookRecord*>(std::as_const(*this).Get(index));
}

int SubbookTable::FindByTitle(std::u16string_view title) const {
    for (int i = 0; i < Count(); ++i) {
        if (records_[static_cast<size_t>(i)].title == title) return i;
    }
    return -1;
}

// With no group entries every in-range index is real; otherwise only those below the first group
// entry are.
bool SubbookTable::IsRealSubbook(int index) const {
    if (index < 0 || index >= Count()) return false;
    return firstGroupEntry_ < 0 || index < firstGroupEntry_;
}

bool SubbookTable::IsInGroup(int subbook, int group) const {
    if (group < 0 || group >= kGroupSlots || !IsRealSubbook(subbook)) return false;
    const std::u16string& title = records_[static_cast<size_t>(subbook)].title;
    for (const TitleGroup& pair : titleGroups_) {
        // Only the first pair with the title counts; mask 0b101 with group 2 gives true.
        if (pair.title == title) return (pair.mask >> group) & 1u;
    }
    return false;
}

std::optional<std::string> SubbookTable::DataFilePath(int index, const std::u16string& fileName) const {
    const SubbookRecord* record = Get(index);
    // A catalog that names a text file but leaves the picture or sound name
    // blank has no such file; its data folder is not one.
    if (!record || !IsRealSubbook(index) || fileName.empty()) return std::nullopt;
    const char* dataFolder = nullptr;
    if (record->isEB()) {
        dataFolder = "/";
    } else if (record->isEPWING()) {
        dataFolder = "/DATA/";
    } else {
        return std::nullopt;
    }
    // bookPath ends in '/', so "/books/X/", directory "DICT", EPWING and "HONMON" give
    // "/books/X/DICT/DATA/HONMON".
    return record->bookPath + Utf16ToUtf8(record->directoryName) + dataFolder + Utf16ToUtf8(fileName);
}

std::optional<std::string> SubbookTable::TextFilePath(int index) const {
    const SubbookRecord* record = Get(index);
    return record ? DataFilePath(index, record->textFileName) : std::nullopt;
}

std::optional<std::string> SubbookTable::GraphicsFilePath(int index) const {
    const SubbookRecord* record = Get(index);
    return record ? DataFilePath(index, record->graphicsFileName) : std::nullopt;
}

std::optional<std::string> SubbookTable::SoundFilePath(int index) const {
    const SubbookRecord* record = Get(index);
    return record ? DataFilePath(index, record->soundFileName) : std::nullopt;
}

}  // namespace eb
