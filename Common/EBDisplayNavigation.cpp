// Showing positions and hits, and the history of what was shown.
#include "EBDisplay.h"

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
        status = book_.DecodeEntryAt(slot.subbook, slot.position, entry);
        if (status == Status::Ok) {
            const int32_t next = TextAreaWalk(book_).Next(slot.position, status);
            if (next >= 0) end = static_cast<uint32_t>(next);
        }
    }
    if (status != Status::Ok) {
        Draw(0, 0);
        return status;
    }
    const uint32_t position = slot.position == -1 ? kNoEntryPosition : static_cast<uint32_t>(slot.position);
    if (const Status laid = LayoutEntry(std::move(entry), position, end); laid != Status::Ok) return laid;
    return ScrollTo(slot.vertical, slot.horizontal);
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
