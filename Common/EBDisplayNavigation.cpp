// Showing positions and hits, and the history of what was shown.
#include "EBDisplay.h"

#include <algorithm>

#include "TextAreaWalk.h"

namespace eb {

// The history moves one slot on unless the current slot already shows this
// place or holds nothing yet. The slot after the current one is always
// emptied, which cuts the forward history; a welcome page leaves its own slot
// empty, so it is never gone back to.
void EBDisplay::RecordTarget(int subbook, int32_t position) {
    const HistorySlot& current = history_[size_t(historyIndex_)];
    const bool same = current.subbook == subbook && current.position == position;
    if (!current.empty() && !same) historyIndex_ = (historyIndex_ + 1) % kHistorySize;
    history_[size_t((historyIndex_ + 1) % kHistorySize)] = HistorySlot{};
    if (position == -1) history_[size_t(historyIndex_)] = HistorySlot{};
}

Status EBDisplay::ShowPosition(int subbook, int32_t position, int vertical, int horizontal) {
    if (!window_) return Status::NoSurface;
    RecordTarget(subbook, position);
    return Show({subbook, position, vertical, horizontal});
}

// The entry at `position` and where the entry after it starts.
Status EBDisplay::DecodeEntry(int subbook, int32_t position, DisplayList& entry, uint32_t& end) {
    end = kNoEntryPosition;
    const Status status = book_.DecodeEntryAt(subbook, position, entry);
    if (status != Status::Ok) return status;
    const int32_t next = TextAreaWalk(book_).Next(position, status);
    if (next >= 0) end = static_cast<uint32_t>(next);
    return status;
}

Status EBDisplay::Show(const HistorySlot& slot) {
    if (!window_) return Status::NoSurface;
    ClearContent();
    DisplayList entry;
    Status status = Status::Ok;
    uint32_t end = kNoEntryPosition;
    if (slot.position == -1) {
        status = book_.SelectSubbook(slot.subbook);
        if (status == Status::Ok) status = book_.ShowWelcome(entry);
    } else {
        status = DecodeEntry(slot.subbook, slot.position, entry, end);
    }
    if (status != Status::Ok) {
        Draw(0, 0);
        return status;
    }
    const uint32_t position = slot.position == -1 ? kNoEntryPosition : static_cast<uint32_t>(slot.position);
    if (const Status laid = LayoutEntry(std::move(entry), position, end); laid != Status::Ok) return laid;
    if (settings_.continuousContentView && slot.position != -1) {
        vertical_ = slot.vertical;
        UpdateScrollBars();
        while (contentHeight_ < vertical_ + pageHeight_ && AppendNext() == Status::Ok) {}
        return ScrollTo(vertical_, slot.horizontal);
    }
    return ScrollTo(slot.vertical, slot.horizontal);
}

Status EBDisplay::AppendNext() {
    if (lines_.empty()) return Status::NothingDecoded;
    const uint32_t next = lines_[EntryStartLine(lines_.size() - 1)].entryEnd;
    if (next == kNoEntryPosition || next == kFurtherLine) return Status::NothingDecoded;
    DisplayList entry;
    uint32_t end = kNoEntryPosition;
    const auto position = static_cast<int32_t>(next);
    if (const Status status = DecodeEntry(book_.selectedSubbook(), position, entry, end); status != Status::Ok)
        return status;
    if (const Status laid = LayoutEntry(std::move(entry), next, end); laid != Status::Ok) return laid;
    if (vertical_ > 0) DropLinesBefore(EntryStartLine(LineAt(vertical_)));
    MeasureWidest();
    UpdateScrollBars();
    return Status::Ok;
}

Status EBDisplay::PrependPrevious() {
    if (lines_.empty() || lines_[0].entryPosition >= kFurtherLine) return Status::NothingDecoded;
    const int32_t start = book_.EntryStart(static_cast<int32_t>(lines_[0].entryPosition), 0);
    const int32_t previous = start >= 0 ? book_.EntryStart(start, 1) : -1;
    if (previous < 0) return Status::NothingDecoded;
    DisplayList entry;
    uint32_t end = kNoEntryPosition;
    if (const Status status = DecodeEntry(book_.selectedSubbook(), previous, entry, end); status != Status::Ok)
        return status;
    // The earlier entry is laid out on its own, starting as the shown content
    // started; the shown content then starts as that entry ends.
    std::vector<LineRecord> shown = std::move(lines_);
    std::vector<HotRegion> shownRegions = std::move(regions_);
    const int shownHeight = contentHeight_;
    const uint32_t endAttributes = endAttributes_, endColour = endColour_;
    lines_.clear();
    regions_.clear();
    contentHeight_ = 0;
    endAttributes_ = shown[0].attributes;
    endColour_ = shown[0].colour;
    const Status laid = LayoutEntry(std::move(entry), static_cast<uint32_t>(previous), end);
    const int height = contentHeight_;
    if (laid != Status::Ok || lines_.empty()) {
        lines_ = std::move(shown);
        regions_ = std::move(shownRegions);
        contentHeight_ = shownHeight;
        endAttributes_ = endAttributes;
        endColour_ = endColour;
        return laid != Status::Ok ? laid : Status::NothingDecoded;
    }
    shown[0].attributes = endAttributes_;
    shown[0].colour = endColour_;
    endAttributes_ = endAttributes;
    endColour_ = endColour;
    for (LineRecord& line : shown) line.top += height;
    for (HotRegion& region : shownRegions) {
        region.top += height;
        region.bottom += height;
    }
    lines_.insert(lines_.end(), std::make_move_iterator(shown.begin()), std::make_move_iterator(shown.end()));
    regions_.insert(regions_.end(), shownRegions.begin(), shownRegions.end());
    contentHeight_ = height + shownHeight;
    vertical_ += height;
    lastVertical_ += height;
    const int bottom = vertical_ + pageHeight_;
    size_t first = lines_.size();
    for (size_t i = 1; i < lines_.size(); ++i)
        if (lines_[i].entryPosition != kFurtherLine && lines_[i].top >= bottom) {
            first = i;
            break;
        }
    DropLinesFrom(first);
    MeasureWidest();
    UpdateScrollBars();
    return Status::Ok;
}

// Entries before `line` scrolled far out of view: everything moves up by
// their height.
void EBDisplay::DropLinesBefore(size_t line) {
    if (line == 0 || line >= lines_.size()) return;
    const int height = lines_[line].top;
    lines_.erase(lines_.begin(), lines_.begin() + ptrdiff_t(line));
    for (LineRecord& record : lines_) record.top -= height;
    std::erase_if(regions_, [&](const HotRegion& region) { return region.bottom <= height; });
    for (HotRegion& region : regions_) {
        region.top -= height;
        region.bottom -= height;
    }
    contentHeight_ -= height;
    vertical_ -= height;
    lastVertical_ -= height;
    layoutChanged_ = true;
}

// Entries from `line` on lie below the window: the content ends before them,
// and a further entry starts as the first of them did.
void EBDisplay::DropLinesFrom(size_t line) {
    if (line >= lines_.size()) return;
    contentHeight_ = lines_[line].top;
    endAttributes_ = lines_[line].attributes;
    endColour_ = lines_[line].colour;
    lines_.erase(lines_.begin() + ptrdiff_t(line), lines_.end());
    std::erase_if(regions_, [&](const HotRegion& region) { return region.top >= contentHeight_; });
    layoutChanged_ = true;
}

void EBDisplay::MeasureWidest() {
    widestLine_ = 0;
    for (const LineRecord& line : lines_) widestLine_ = std::max(widestLine_, std::max(0, line.width - 1));
}

Status EBDisplay::Relayout() {
    if (lines_.empty()) {
        ClearContent();
        return ScrollTo(0, 0);
    }
    const LineRecord& first = lines_[EntryStartLine(LineAt(lastVertical_))];
    // A welcome page has no entry position: -1 shows it again.
    const auto position = static_cast<int32_t>(first.entryPosition);
    const Status status = ShowPosition(book_.selectedSubbook(), position, lastVertical_ - first.top, 0);
    if (!settings_.continuousContentView) {
        const HistorySlot current = history_[size_t(historyIndex_)];
        history_[0] = history_[2] = HistorySlot{};
        history_[1] = current;
        historyIndex_ = 1;
    }
    return status;
}

Status EBDisplay::ScrollTo(int vertical, int horizontal) {
    if (!window_ || vertical > contentHeight_) return Status::NoSurface;
    vertical_ = vertical;
    horizontal_ = horizontal;
    UpdateScrollBars();
    return Draw(vertical_, horizontal_);
}

// The bars are unbound while entries come and go, so that they only ever
// show the final position.
Status EBDisplay::ScrollBy(int delta) {
    Status loaded = Status::Ok;
    const int page = pageHeight_;
    ScrollBar* const vertical = verticalBar_;
    ScrollBar* const horizontal = horizontalBar_;
    SetScrollBars(nullptr, nullptr);
    const bool continuous = settings_.continuousContentView;
    if (continuous && delta > 0)
        while (vertical_ + delta + page > contentHeight_ && (loaded = AppendNext()) == Status::Ok) {}
    else if (continuous && delta < 0)
        while (vertical_ + delta < 0 && (loaded = PrependPrevious()) == Status::Ok) {}
    SetScrollBars(vertical, horizontal);
    const int end = std::max(0, contentHeight_ - pageHeight_);
    const Status scrolled = ScrollTo(std::clamp(vertical_ + delta, 0, end), horizontal_);
    return scrolled != Status::Ok ? scrolled : loaded;
}

void EBDisplay::SetScrollBars(ScrollBar* vertical, ScrollBar* horizontal) {
    verticalBar_ = vertical;
    horizontalBar_ = horizontal;
    UpdateScrollBars();
}

// The vertical bar is always shown; the horizontal one only while a line is
// wider than the page. Each bar's visibility changes the other's page.
void EBDisplay::UpdateScrollBars() {
    if (!window_) return;
    const QSize client = window_->ClientSize();
    const auto pageWidth = [&] { return client.width() - (verticalBar_ ? verticalBar_->Thickness() : 0) + 1; };
    pageWidth_ = pageWidth();
    if (!verticalBar_ || !horizontalBar_) {
        pageHeight_ = client.height();
        return;
    }
    if (!verticalBar_->IsShown()) {
        verticalBar_->SetShown(true);
        pageWidth_ = pageWidth();
        if (verticalBarShown) verticalBarShown();
    }
    const bool wide = widestLine_ > pageWidth_;
    if (wide != horizontalBar_->IsShown()) ShowHorizontalBar(wide);
    pageHeight_ = client.height() - (wide ? horizontalBar_->Thickness() : 0);
    verticalBar_->Apply({0, contentHeight_, pageHeight_, vertical_});
    horizontalBar_->Apply({0, widestLine_, pageWidth_, horizontal_});
}

void EBDisplay::ShowHorizontalBar(bool shown) {
    horizontalBar_->SetShown(shown);
    if (!shown) horizontal_ = 0;
    if (horizontalBarShown) horizontalBarShown(shown);
}

Status EBDisplay::ShowHit(size_t index) {
    if (index >= context_.hits.Count()) return Status::IndexOutOfRange;
    const Hit& hit = context_.hits.Get(index);
    const Status status = ShowPosition(hit.subbook, static_cast<int32_t>(hit.textPosition));
    currentHit_ = index;
    return status;
}

Status EBDisplay::Step(int direction) {
    const int to = (historyIndex_ + direction + kHistorySize) % kHistorySize;
    if (history_[size_t(to)].empty()) return Status::Ok;
    currentHit_.reset();
    historyIndex_ = to;
    return Show(history_[size_t(to)]);
}

Status EBDisplay::Back() { return Step(-1); }
Status EBDisplay::Forward() { return Step(1); }

unsigned EBDisplay::HistoryState() const {
    const auto filled = [&](int step) {
        return !history_[size_t((historyIndex_ + step + kHistorySize) % kHistorySize)].empty();
    };
    unsigned state = 0;
    if (filled(-1)) state |= kHasPrevious;
    if (filled(1)) state |= kHasNext;
    if (currentHit_) state |= kHasCurrentHit;
    return state;
}

// The line holding content row `y` (the last line for rows below the end).
size_t EBDisplay::LineAt(int y) const {
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), y,
                                        [](int row, const LineRecord& line) { return row < line.top; });
    return after == lines_.begin() ? 0 : size_t(after - lines_.begin()) - 1;
}

// The first line of the entry that holds `line`.
size_t EBDisplay::EntryStartLine(size_t line) const {
    while (line > 0 && lines_[line].entryPosition == kFurtherLine) --line;
    return line;
}

// After a draw the current slot says which entry is at the top of the window
// and how far into it the window starts, so that going back returns there.
void EBDisplay::RecordTop() {
    if (lines_.empty() || book_.selectedSubbook() < 0) return;
    const LineRecord& first = lines_[EntryStartLine(LineAt(lastVertical_))];
    if (first.entryPosition == kNoEntryPosition || first.entryPosition == kFurtherLine) return;
    history_[size_t(historyIndex_)] = {book_.selectedSubbook(), static_cast<int32_t>(first.entryPosition),
                                       lastVertical_ - first.top, 0};
}

}  // namespace eb
