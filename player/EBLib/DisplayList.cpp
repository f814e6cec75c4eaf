/*
 * Splits a finished display list into items, each either a run of text units or one record, and
 * copies a run's units out as UTF-16 text.
 */
#include "DisplayList.h"

namespace eb {

DisplayItem DisplayItem::At(const DisplayList& list, size_t at) {
    const DisplayItem end(list, list.size(), list.size());
    // Every end case returns the same item at size(), so it compares equal to DisplayItems::end().
    if (at >= list.size() || list[at] == 0) return end;
    if (list[at] != kRecordEscape) {
        size_t stop = at;
        while (stop < list.size() && list[stop] != 0 && list[stop] != kRecordEscape) ++stop;
        return DisplayItem(list, at, stop);
    }
    if (at + 1 >= list.size()) return end;
    // Stepped over by the fixed size of its type, as the renderer does.
    const size_t stop = at + RecordBytes(static_cast<RecordType>(list[at + 1])) / 2;
    if (stop > list.size()) return end;
    return DisplayItem(list, at, stop);
}

std::u16string DisplayItem::Text() const {
    if (!IsText()) return {};
    return std::u16string(list_->begin() + static_cast<std::ptrdiff_t>(begin_),
                          list_->begin() + static_cast<std::ptrdiff_t>(end_));
}

}  // namespace eb
