/*
 * Selects a subbook from the shared context, opens its text file and reads its index table, then
 * decodes text from the file position into display lists or search keys. SelectSubbook (or
 * EnsureSelected) must come first: it sets selected_, textFileOpen_ and the record's kTextFileOpen
 * flag, and CloseFile clears them and resets cursor_. Decoding reads through cursor_ and leaves
 * positionReached_ behind for NextEntryPosition and EndsInsideTextArea. Damage found on the way
 * goes to the context's damage reports and becomes FileMissing. EntryStart scans backwards through
 * the text area for the start of a line or entry.
 */
#include "Book.h"

#include <algorithm>
#include <array>
#include <optional>

#include "Catalog.h"
#include "Codes.h"
#include "FileNames.h"
#include "Gaiji.h"
#include "Highlighter.h"

namespace eb {

namespace {

// One index entry: id byte, a skipped byte, 4-byte start block, 4-byte block count and 6 skipped
// bytes, 1+1+4+4+6 = 16.
constexpr uint32_t kIndexEntrySize = 16;
// The header is 16 bytes: a 2-byte count, then these 14.
constexpr uint32_t kIndexHeaderRest = 14;
constexpr uint8_t kControlCodeLead = 0x1F;
constexpr uint16_t kWelcomeFormat = 12;

constexpr const char* kTextCutShort = "the file ends inside the text area";

// Multi-search entries of these kinds are dropped when an earlier entry already starts at the same
// block.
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

// The damage names the position before the skip; Seek fails for a target past the end of the data.
void Skip(BookFile& file, int32_t bytes) {
    const int32_t at = file.Tell();
    if (file.Seek(bytes, SeekOrigin::Current) < 0) throw file.DamageAt(at, "the data ends inside the index table");
}

}  // namespace

// Sharing the context's slice cache lets every Book reuse slices another one inflated.
Book::Book(BookContext& context) : context_(context) { file_.ShareSlices(context.slices); }

Book::~Book() { CloseFile(); }

SubbookRecord* Book::SelectedRecord() { return context_.subbooks.Get(selected_); }

void Book::CloseFile() {
    if (file_.IsOpen()) file_.Close();
    cursor_.Reset();
    positionReached_ = -1;
    textFileOpen_ = false;
    // Only the selected record's flag is cleared; selected_ itself is left as it is.
    if (SubbookRecord* record = SelectedRecord()) record->flags &= static_cast<uint8_t>(~kTextFileOpen);
}

void Book::ReportDataError(const BookDataError& error) { context_.damage.Report(error.damage()); }

// A position from a hit or a reference that the open file does not hold.
void Book::ReportPositionOutside(int32_t position) {
    ReportDataError(file_.DamageAt(position, "the position lies outside the data"));
}

Status Book::SelectSubbook(int index) {
    SubbookTable& table = context_.subbooks;
    SubbookRecord* record = table.Get(index);
    if (!record) return Status::SubbookNotSelectable;

    // A group entry has no text file: the file is closed and the index table emptied, but gaiji
    // are still loaded for it.
    if (record->isGroupEntry()) {
        CloseFile();
        selected_ = index;
        indexTable_.clear();
        LoadGaiji(*this);
        return Status::Ok;
    }

    // Every search selects its subbook: one already open is kept without
    // looking its file up again on disk.
    if (selected_ == index && textFileOpen_ && (record->flags & kTextFileOpen)) return Status::Ok;
    const auto path = table.TextFilePath(index);
    if (!path || !DataFileExists(*path)) return Status::FileMissing;

    CloseFile();
    // Nothing stays selected if the open below fails.
    selected_ = -1;
    indexTable_.clear();
    const Status opened = file_.Open(*path);
    if (opened == Status::OutOfMemory) context_.notifier.Notify("Error", kInflateMemoryText, NoticeIcon::Error);
    // A plain missing file leaves no open failure, so only a file that stands there but cannot be
    // used is reported.
    if (file_.openFailure()) context_.damage.Report(*file_.openFailure());
    if (opened != Status::Ok) return opened;

    // Set before ReadIndexTable, which finds the record through selected_.
    selected_ = index;
    textFileOpen_ = true;
    record->flags |= kTextFileOpen;
    const Status read = ReadIndexTable();
    // A subbook whose index table cannot be read is left closed and unselected.
    if (read != Status::Ok) {
        CloseFile();
        selected_ = -1;
        indexTable_.clear();
        return read;
    }
    LoadGaiji(*this);
    return Status::Ok;
}

Status Book::SeekText(int32_t position) {
    // A negative position, or one past the end, fails; it is reported only when the index table
    // places it in the text area.
    if (position >= 0 && file_.Seek(position) >= 0) return Status::Ok;
    if (position >= 0 && textFileOpen_ && IndexIdAt(static_cast<uint32_t>(position)) == kIndexText) {
        ReportDataError(file_.DamageAt(position, kTextCutShort));
    }
    return Status::FileMissing;
}

Status Book::CheckSubbookFiles(int index) {
    // Any damage reported by selection or by the checks below turns an otherwise Ok result into
    // FileMissing.
    const unsigned before = context_.damage.count();
    if (const Status selected = SelectSubbook(index); selected != Status::Ok) return selected;
    const SubbookTable& table = context_.subbooks;
    for (const std::optional<std::string>& path : {table.GraphicsFilePath(index), table.SoundFilePath(index)}) {
        // A book without pictures or sounds has no such file; one that stands
        // there but cannot be opened is damage.
        BookFile other;
        // An absent path is skipped, and a file that is merely missing sets no openFailure, so
        // neither counts as damage.
        if (path && other.Open(*path) != Status::Ok && other.openFailure()) context_.damage.Report(*other.openFailure());
    }
    return context_.damage.count() == before ? Status::Ok : Status::FileMissing;
}

Status Book::ReadIndexTable() {
    const SubbookRecord* record = SelectedRecord();
    if (!record || !file_.IsOpen()) return Status::NoBookSelected;
    const int32_t saved = file_.Tell();
    std::vector<SubbookIndexEntry> table;
    try {
        file_.SeekBlock(record->indexPage);
        // The top bit is masked off, so at most 32767 entries are read.
        const uint16_t count = file_.ReadUInt16() & 0x7FFF;
        Skip(file_, kIndexHeaderRest);
        for (uint16_t i = 0; i < count; ++i) {
            SubbookIndexEntry entry;
            entry.id = file_.ReadUInt8();
            Skip(file_, 1);
            entry.startBlock = file_.ReadUInt32();
            entry.blockCount = file_.ReadUInt32();
            Skip(file_, 6);
            // An image-menu entry is kept only when its first block starts with 0x1F; start block
            // 0 also drops it.
            if (entry.id == kIndexImageMenu && !StartsWithControlCode(entry.startBlock)) continue;
            table.push_back(entry);
        }
        // mainCount is fixed first, so entries that multi-search tables append are not themselves
        // scanned for further multi-search tables.
        for (size_t i = 0, mainCount = table.size(); i < mainCount; ++i) {
            if (table[i].id == kIndexMultiSearch && table[i].startBlock != 0) {
                ReadMultiSearchTable(table[i], table);
            }
        }
    } catch (const BookDataError& error) {
        // The local table is discarded, so a partly read table never replaces indexTable_.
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
    // Block 0 is no block; the file position is restored whether the byte could be read or not.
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
        // After each group's member count come 31 skipped bytes.
        Skip(file_, 1 + 30);
        for (uint8_t m = 0; m < members; ++m) {
            // The check comes before every 16-byte entry, so an entry that would cross the end
            // throws before any of it is read.
            if (static_cast<uint64_t>(file_.Tell()) + kIndexEntrySize > end) {
                throw file_.DamageAt(file_.Tell(), "the multi-search table lists more entries than its " +
                                                       std::to_string(where.blockCount) + " blocks hold");
            }
            SubbookIndexEntry entry;
            entry.id = file_.ReadUInt8();
            Skip(file_, 1);
            entry.startBlock = file_.ReadUInt32();
            entry.blockCount = file_.ReadUInt32();
            Skip(file_, 6);
            AddMultiSearchEntry(entry, table);
        }
    }
    // Not reached when a read throws; ReadIndexTable then restores its own saved position.
    file_.Seek(saved);
}

void Book::AddMultiSearchEntry(SubbookIndexEntry entry, std::vector<SubbookIndexEntry>& table) {
    if (DropsDuplicateStart(entry.id) &&
        std::any_of(table.begin(), table.end(),
                    [&](const SubbookIndexEntry& earlier) { return earlier.startBlock == entry.startBlock; })) {
        return;
    }
    // Serials count only earlier entries of the same id with a nonzero serial: main entries keep
    // 0, the first multi-search 0x90 gets 1, the next 0x90 gets 2. FindIndex(id) with the default
    // serial 0 therefore finds main entries only.
    entry.serial = static_cast<uint16_t>(1 + std::count_if(table.begin(), table.end(), [&](const SubbookIndexEntry& e) {
                                             return e.serial != 0 && e.id == entry.id;
                                         }));
    table.push_back(entry);
}

const SubbookIndexEntry* Book::FindIndex(uint16_t id, uint16_t serial) const {
    for (const SubbookIndexEntry& entry : indexTable_) {
        // An entry with start block 0 is never found.
        if (entry.id == id && entry.serial == serial && entry.startBlock != 0) return &entry;
    }
    return nullptr;
}

const SubbookIndexEntry* Book::IndexAt(uint32_t position) const {
    // Block numbers start at 1, so position 0 lies in block 1; an entry covers
    // start..start+count-1.
    const uint64_t block = position / kBlockSize + 1;
    for (const SubbookIndexEntry& entry : indexTable_) {
        if (entry.startBlock <= block && block < uint64_t{entry.startBlock} + entry.blockCount) return &entry;
    }
    return nullptr;
}

uint16_t Book::IndexIdAt(uint32_t position) const {
    const SubbookIndexEntry* entry = IndexAt(position);
    return entry ? entry->id : static_cast<uint16_t>(kNoIndex);
}

Status Book::OpenWelcome() {
    const SubbookRecord* record = SelectedRecord();
    if (!record || !(record->flags & kHasWelcome)) return Status::WelcomeUnreadable;
    // Clears textFileOpen_, so positions in WELCOME are never taken for text-area positions.
    CloseFile();
    if (file_.Open(record->bookPath + "WELCOME") != Status::Ok) return Status::WelcomeUnreadable;
    try {
        // The first 16 bytes are a header: an unchecked 2-byte field, the format (must be 12),
        // then three 4-byte fields, after which the text starts.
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

Status Book::Decode(DecodeSettings settings, DisplayList* list, std::string* key) {
    const SubbookRecord* record = SelectedRecord();
    const int32_t start = file_.Tell();
    // A negative Tell means no file is open.
    if (!record || start < 0) return Status::NoBookSelected;
    settings.latin = record->isLatin();
    settings.ebBook = record->isEB();
    settings.startedInTextArea = textFileOpen_ && IndexIdAt(static_cast<uint32_t>(start)) == kIndexText;

    cursor_.Seek(static_cast<uint32_t>(start));
    Status status;
    try {
        status = DecodeStream({cursor_, *this, context_.jisText(), context_.notifier}, settings, list, key);
    } catch (const BookDataError& error) {
        ReportDataError(error);
        status = Status::FileMissing;
    } catch (const InvalidCharacter&) {
        context_.notifier.Notify("Error", kInvalidCharacterText, NoticeIcon::Error);
        status = Status::NotRepresentable;
    }
    // Recorded on failure too, and before the cut-short check reads past it.
    positionReached_ = static_cast<int32_t>(cursor_.Position());
    // Only a decoding that ended normally is checked for a file cut short inside the text area.
    if ((status == Status::Ok || status == Status::NothingDecoded) && EndsInsideTextArea()) {
        ReportDataError(file_.DamageAt(positionReached_, kTextCutShort));
        status = Status::FileMissing;
    }
    // May fail when the position lies beyond the data; the file position then stays where the last
    // read left it.
    file_.Seek(positionReached_);
    if (status != Status::Ok && status != Status::NothingDecoded) {
        // On failure the caller gets a list holding a single 0 and an empty key, not partial
        // output.
        if (list) list->assign(1, 0);
        if (key) key->clear();
    }
    return status;
}

Status Book::DecodeText(unsigned mode, DisplayList& list, int newlineBudget, int32_t stopPosition, size_t capacity) {
    DecodeSettings settings;
    settings.options = outputOptions_;
    settings.newlineBudget = newlineBudget;
    settings.stopPosition = stopPosition;
    settings.capacity = capacity;
    const Status status = Decode(settings, &list, nullptr);
    // Highlighting needs all four: success, the highlight mode, attribute records on and a
    // nonempty keyword list.
    if (status == Status::Ok && (mode & kDecodeHighlight) && (outputOptions_ & kOutputAttributes) &&
        !context_.keywordList.empty()) {
        HighlightKeywords(list, context_.keywordList, capacity, context_.notifier);
    }
    return status;
}

Status Book::DecodeKeyText(std::string& key, int newlineBudget, int32_t stopPosition, size_t capacity) {
    DecodeSettings settings;
    settings.keyMode = true;
    settings.newlineBudget = newlineBudget;
    settings.stopPosition = stopPosition;
    settings.capacity = capacity;
    return Decode(settings, nullptr, &key);
}

// Headings of a candidate list come one after the other from one subbook:
// selecting it again each time would look for its text file each time.
Status Book::EnsureSelected(int subbook) {
    // Unlike SelectSubbook, the record's flag is not checked, which saves a lookup per heading.
    if (selected_ == subbook && textFileOpen_) return Status::Ok;
    return SelectSubbook(subbook);
}

Status Book::DecodeHeading(int subbook, int32_t headingPosition, bool withGaiji, DisplayList& heading) {
    heading.assign(1, 0);
    // A position of 0 or below means the candidate has no heading.
    if (headingPosition <= 0) return Status::NothingFound;
    if (const Status selected = EnsureSelected(subbook); selected != Status::Ok) return selected;
    if (file_.Seek(headingPosition) < 0) {
        ReportPositionOutside(headingPosition);
        return Status::FileMissing;
    }
    const uint32_t options = outputOptions_;
    // The options are swapped for this one call and restored; a newline budget of 1 stops at the
    // first line break.
    outputOptions_ = withGaiji ? uint32_t{kOutputGaiji} : 0;
    const Status status = DecodeText(kDecodeDisplay, heading, 1);
    outputOptions_ = options;
    return status;
}

Status Book::DecodeEntryAt(int subbook, int32_t position, DisplayList& entry) {
    entry.assign(1, 0);
    if (const Status selected = EnsureSelected(subbook); selected != Status::Ok) return selected;
    if (context_.entryStartFlag) {
        // Count 0 asks for the start of the line; -1 (not found) keeps the given position.
        const int32_t start = EntryStart(position, 0);
        if (start >= 0) position = start;
    }
    if (position < 0 || file_.Seek(position) < 0) {
        ReportPositionOutside(position);
        return Status::FileMissing;
    }
    return DecodeText(kDecodeHighlight, entry);
}

// Text stops at a code: the end of the file inside the text area, which the
// index table says goes on, means the file was cut short.
bool Book::EndsInsideTextArea() {
    // No byte after where decoding stopped, although the index table says the text area goes on.
    return textFileOpen_ && IndexIdAt(static_cast<uint32_t>(positionReached_)) == kIndexText && !cursor_.Request(1);
}

std::span<const uint8_t> Book::TextAt(uint32_t position, size_t wanted) {
    // Request may deliver fewer than `wanted` bytes at the end of the file; Available tells how
    // many.
    cursor_.Seek(position);
    cursor_.Request(wanted);
    return {cursor_.Data(), cursor_.Available()};
}

int32_t Book::NextEntryPosition() {
    if (positionReached_ < 0 || !textFileOpen_) return -1;
    const auto position = static_cast<uint32_t>(positionReached_);
    if (IndexIdAt(position) != kIndexText) return -1;
    cursor_.Seek(position);
    if (!cursor_.Request(2)) return -1;
    // The code 0x1F 0x03 ends the text context, so no further entry starts there.
    const bool endOfText = cursor_.Data()[0] == kControlCodeLead && cursor_.Data()[1] == 0x03;
    return endOfText ? -1 : positionReached_;
}

int32_t Book::EntryStart(int32_t position, int count) {
    if (position < 0 || !textFileOpen_) return -1;
    const SubbookIndexEntry* area = IndexAt(static_cast<uint32_t>(position));
    if (!area || area->id != kIndexText) return -1;
    const int32_t saved = file_.Tell();
    int32_t start = -1;
    try {
        // The scan never goes below the start of the text area.
        start = ScanBackForEntryStart(static_cast<uint32_t>(position), count, BlockPosition(area->startBlock));
    } catch (const BookDataError& error) {
        ReportDataError(error);
    }
    file_.Seek(saved);
    return start;
}

namespace {

// The backward scan for an entry start: every 0x1F byte met is looked at
// with the byte after it. An indent and a keyword start four bytes apart (in
// either order) make a line an entry's first line.
class EntryStartScan {
public:
    explicit EntryStartScan(int count) : count_(count) {}

    // The result, once the code at `at` decides it.
    std::optional<int64_t> Step(uint8_t code, int64_t at) {
        // `code` is the byte after the 0x1F found at `at`. Offsets shrink as the scan goes back,
        // so an indent at 100 and a keyword at 104 pair when the indent is met: 104 == 100 + 4.
        switch (code) {
            case 0x09:
                if (lastKeyword_ == at + 4) pairFound_ = true;
                lastIndent_ = at;
                break;
            case 0x41:
                if (lastIndent_ == at + 4) pairFound_ = true;
                lastKeyword_ = at;
                break;
            case 0x0A:
                // With count 0 the first line break met ends the scan; the line starts after its
                // two code bytes. With count 1, the first break only raises lineBreaks_ to 1, and
                // a later break with a pair seen returns.
                if (count_ == 0 || (pairFound_ && lineBreaks_ >= count_)) return at + 2;
                ++lineBreaks_;
                break;
            case 0x02:
                // A start-of-text code ends the scan: its following byte is the result when enough
                // breaks were passed, otherwise -1.
                return lineBreaks_ >= count_ ? at + 2 : -1;
            default:
                break;
        }
        return std::nullopt;
    }

private:
    int count_;
    bool pairFound_ = false;
    int64_t lastIndent_ = -1;
    int64_t lastKeyword_ = -1;
    int lineBreaks_ = 0;
};

}  // namespace

// Scans back from `position` to `floor` (the start of the text area) one
// block at a time.
int32_t Book::ScanBackForEntryStart(uint32_t position, int count, uint32_t floor) {
    std::array<uint8_t, kBlockSize> block{};
    file_.Seek(static_cast<int32_t>(position));
    const uint32_t here = file_.Read(block.data(), 2);
    // Standing on a 0x1F 0x02 code itself: the line starts here for count 0, and nothing earlier
    // exists for count 1.
    if (here == 2 && block[0] == kControlCodeLead && block[1] == 0x02) {
        return count == 0 ? static_cast<int32_t>(position) : -1;
    }

    EntryStartScan scan(count);
    // Holds the byte after the one being looked at, so a 0x1F just before `position` pairs with
    // the byte at `position`.
    uint8_t after = here > 0 ? block[0] : 0;
    for (uint32_t end = position; end > floor;) {
        // end - 1 is rounded down to a block boundary, so the first read takes the partial block
        // before `position` and later ones whole blocks, never below the floor.
        const uint32_t begin = std::max(floor, (end - 1) / kBlockSize * kBlockSize);
        file_.Seek(static_cast<int32_t>(begin));
        // A short read throws BookDataError, which EntryStart reports before returning -1.
        file_.ReadExactly(block.data(), end - begin);
        // Bytes are walked from the end of the read stretch down to its beginning.
        for (uint32_t at = end; at-- > begin;) {
            const uint8_t byte = block[at - begin];
            if (byte == kControlCodeLead) {
                if (const std::optional<int64_t> start = scan.Step(after, at)) return static_cast<int32_t>(*start);
            }
            after = byte;
        }
        end = begin;
    }
    return -1;
}

Status Book::ShowWelcome(DisplayList& text) {
    // The output starts as a single 0 so that a failed opening still leaves a valid list.
    text.assign(1, 0);
    if (const Status opened = OpenWelcome(); opened != Status::Ok) return opened;
    return DecodeText(kDecodeHighlight, text);
}

}  // namespace eb
