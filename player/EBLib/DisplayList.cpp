#include "DisplayList.h"

namespace eb {

std::u16string DisplayItem::Text() const {
    if (!IsText()) return {};
    return std::u16string((*list_).begin() + static_cast<std::ptrdiff_t>(begin_),
                          (*list_).begin() + static_cast<std::ptrdiff_t>(end_));
}

uint16_t DisplayItem::Field16(size_t byteOffset) const { return (*list_)[begin_ + byteOffset / 2]; }

uint32_t DisplayItem::Field32(size_t byteOffset) const {
    return uint32_t{Field16(byteOffset)} << 16 | Field16(byteOffset + 2);
}

uint8_t DisplayItem::FieldByte(size_t byteOffset) const {
    return reinterpret_cast<const uint8_t*>(list_->data() + begin_)[byteOffset];
}

DisplayItem DisplayItems::Iterator::Make(const DisplayList& list, size_t at) {
    const DisplayItem end(list, list.size(), list.size());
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

DisplayItems::Iterator& DisplayItems::Iterator::operator++() {
    item_ = Make(*list_, item_.end());
    return *this;
}

}  // namespace eb
