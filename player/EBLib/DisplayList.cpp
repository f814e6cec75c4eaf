#include "DisplayList.h"

namespace eb {

size_t RecordBytes(RecordType type) {
    switch (type) {
        case RecordType::SetAttributes: return 14;
        case RecordType::GaijiChar:
        case RecordType::ReferenceStart:
        case RecordType::BmpImage:
        case RecordType::SetColor:
        case RecordType::RepeatStart: return 10;
        case RecordType::ImageArea: return 28;
        case RecordType::PcmSoundStart:
        case RecordType::MonoImage: return 18;
        case RecordType::XaSoundStart: return 14;
        case RecordType::JpegImage: return 22;
        case RecordType::ColorSwatch: return 12;
        default: return kRecordHeaderBytes;
    }
}

size_t AppendRecord(DisplayList& list, RecordType type) {
    const size_t at = list.size();
    const size_t bytes = RecordBytes(type);
    list.resize(at + bytes / 2, 0);
    list[at] = kRecordEscape;
    list[at + 1] = static_cast<uint16_t>(type);
    list[at + 2] = static_cast<uint16_t>(bytes);
    return at;
}

void PutField16(DisplayList& list, size_t record, size_t byteOffset, uint16_t value) {
    list[record + byteOffset / 2] = value;
}

void PutField32(DisplayList& list, size_t record, size_t byteOffset, uint32_t value) {
    PutField16(list, record, byteOffset, static_cast<uint16_t>(value >> 16));
    PutField16(list, record, byteOffset + 2, static_cast<uint16_t>(value));
}

void PutFieldByte(DisplayList& list, size_t record, size_t byteOffset, uint8_t value) {
    reinterpret_cast<uint8_t*>(list.data() + record)[byteOffset] = value;
}

void AppendSetAttributes(DisplayList& list, uint32_t mask, uint32_t values) {
    const size_t record = AppendRecord(list, RecordType::SetAttributes);
    PutField32(list, record, 6, mask);
    PutField32(list, record, 10, values);
}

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
