#include "Book.h"

#include <algorithm>

#include "Catalog.h"
#include "FileNames.h"

namespace eb {

namespace {

constexpr uint32_t kIndexEntrySize = 16;
constexpr uint32_t kIndexHeaderRest = 14;
constexpr uint8_t kControlCodeLead = 0x1F;
constexpr uint16_t kWelcomeFormat = 12;

bool DropsDuplicateStart(uint16_t id) {
    switch (id) {
        case kIndexSuffixA: case kIndexSuffixB: case kIndexSuffixC:
        case kIndexHeadingA: case kIndexHeadingB: case kIndexHeadingC:
        case kIndexCompound:
            return true;
        default:
            return false;
    }
}

void Skip(BookFile& file, int32_t bytes) {
    if (file.Seek(bytes, SeekOrigin::Current) < 0) throw BookDataError();
}

}  // namespace

Book::Book(BookContext& context) : context_(context) {}

SubbookRecord* Book::SelectedRecord() { return context_.subbooks.Get(selected_); }

void Book::CloseFile() {
    if (file_.IsOpen()) file_.Close();
    textFileOpen_ = false;
    if (SubbookRecord* record = SelectedRecord()) record->flags &= static_cast<uint8_t>(~kTextFileOpen);
}

void Book::ReportDataError(const BookDataError& error) {
    context_.notifier.Notify("Error", error.what(), NoticeIcon::Error);
}

Status Book::SelectSubbook(int index) {
    SubbookTable& table = context_.subbooks;
    SubbookRecord* record = table.Get(index);
    if (!record) return Status::SubbookNotSelectable;

    if (record->isGroupEntry()) {
        CloseFile();
        selected_ = index;
        indexTable_.clear();
        return Status::Ok;
    }

    const auto path = table.TextFilePath(index);
    if (!path || !DataFileExists(*path)) return Status::FileMissing;
    if (selected_ == index && textFileOpen_ && (record->flags & kTextFileOpen)) return Status::Ok;

    CloseFile();
    selected_ = -1;
    indexTable_.clear();
    const Status opened = file_.Open(*path);
    if (opened == Status::OutOfMemory) context_.notifier.Notify("Error", kInflateMemoryText, NoticeIcon::Error);
    if (opened != Status::Ok) return opened;

    selected_ = index;
    textFileOpen_ = true;
    record->flags |= kTextFileOpen;
    const Status read = ReadIndexTable();
    if (read != Status::Ok) {
        CloseFile();
        selected_ = -1;
        indexTable_.clear();
    }
    return read;
}

Status Book::ReadIndexTable() {
    const SubbookRecord* record = SelectedRecord();
    if (!record || !file_.IsOpen()) return Status::NoBookSelected;
    const int32_t saved = file_.Tell();
    std::vector<SubbookIndexEntry> table;
    try {
        file_.SeekBlock(record->indexPage);
        const uint16_t count = file_.ReadUInt16() & 0x7FFF;
        Skip(file_, kIndexHeaderRest);
        for (uint16_t i = 0; i < count; ++i) {
            SubbookIndexEntry entry;
            entry.id = file_.ReadUInt8();
            Skip(file_, 1);
            entry.startBlock = file_.ReadUInt32();
            entry.blockCount = file_.ReadUInt32();
            Skip(file_, 6);
            if (entry.id == kIndexImageMenu && !StartsWithControlCode(entry.startBlock)) continue;
            table.push_back(entry);
        }
        for (size_t i = 0, mainCount = table.size(); i < mainCount; ++i) {
            if (table[i].id == kIndexMultiSearch && table[i].startBlock != 0) {
                ReadMultiSearchTable(table[i], table);
            }
        }
    } catch (const BookDataError& error) {
        ReportDataError(error);
        file_.Seek(saved);
        indexTable_.clear();
        return Status::FileMissing;
    }
    indexTable_ = std::move(table);
    file_.Seek(saved);
    return Status::Ok;
}

bool Book::StartsWithControlCode(uint32_t block) {
    if (block == 0) return false;
    const int32_t saved = file_.Tell();
    uint8_t first = 0;
    const bool found = file_.Seek(static_cast<int32_t>(BlockPosition(block))) >= 0 && file_.Read(&first, 1) == 1 &&
                       first == kControlCodeLead;
    file_.Seek(saved);
    return found;
}

// The multi-search table lists further indexes in labelled groups; each
// becomes an entry whose serial tells it from earlier ones of the same kind.
void Book::ReadMultiSearchTable(const SubbookIndexEntry& where, std::vector<SubbookIndexEntry>& table) {
    const int32_t saved = file_.Tell();
    file_.SeekBlock(where.startBlock);
    // A table that claims more members than its blocks hold is damaged.
    const uint64_t end = where.blockCount == 0
                             ? UINT64_MAX
                             : uint64_t{BlockPosition(where.startBlock)} + uint64_t{where.blockCount} * kBlockSize;
    const uint16_t groups = file_.ReadUInt16();
    Skip(file_, kIndexHeaderRest);
    for (uint16_t g = 0; g < groups; ++g) {
        const uint8_t members = file_.ReadUInt8();
        Skip(file_, 1 + 30);
        for (uint8_t m = 0; m < members; ++m) {
            if (static_cast<uint64_t>(file_.Tell()) + kIndexEntrySize > end) throw BookDataError();
            SubbookIndexEntry entry;
            entry.id = file_.ReadUInt8();
            Skip(file_, 1);
            entry.startBlock = file_.ReadUInt32();
            entry.blockCount = file_.ReadUInt32();
            Skip(file_, 6);
            AddMultiSearchEntry(entry, table);
        }
    }
    file_.Seek(saved);
}

void Book::AddMultiSearchEntry(SubbookIndexEntry entry, std::vector<SubbookIndexEntry>& table) {
    if (DropsDuplicateStart(entry.id) &&
        std::any_of(table.begin(), table.end(),
                    [&](const SubbookIndexEntry& earlier) { return earlier.startBlock == entry.startBlock; })) {
        return;
    }
    entry.serial = static_cast<uint16_t>(1 + std::count_if(table.begin(), table.end(), [&](const SubbookIndexEntry& e) {
                                             return e.serial != 0 && e.id == entry.id;
                                         }));
    table.push_back(entry);
}

const SubbookIndexEntry* Book::FindIndex(uint16_t id, uint16_t serial) const {
    for (const SubbookIndexEntry& entry : indexTable_) {
        if (entry.id == id && entry.serial == serial && entry.startBlock != 0) return &entry;
    }
    return nullptr;
}

uint16_t Book::IndexIdAt(uint32_t position) const {
    const uint64_t block = position / kBlockSize + 1;
    for (const SubbookIndexEntry& entry : indexTable_) {
        if (entry.startBlock <= block && block < uint64_t{entry.startBlock} + entry.blockCount) return entry.id;
    }
    return kNoIndex;
}

Status Book::OpenWelcome() {
    const SubbookRecord* record = SelectedRecord();
    if (!record || !(record->flags & kHasWelcome)) return Status::WelcomeUnreadable;
    CloseFile();
    if (file_.Open(record->bookPath + "WELCOME") != Status::Ok) return Status::WelcomeUnreadable;
    try {
        file_.ReadUInt16();
        const uint16_t format = file_.ReadUInt16();
        if (format != kWelcomeFormat) {
            context_.notifier.Notify(kErrorCaption, kWelcomeFormatText, NoticeIcon::Error);
            file_.Close();
            return Status::WelcomeUnreadable;
        }
        for (int i = 0; i < 3; ++i) file_.ReadUInt32();
    } catch (const BookDataError&) {
        context_.notifier.Notify(kErrorCaption, kWelcomeFormatText, NoticeIcon::Error);
        file_.Close();
        return Status::WelcomeUnreadable;
    }
    return Status::Ok;
}

}  // namespace eb
