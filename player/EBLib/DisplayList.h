#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace eb {

// Decoded entry text as the renderer takes it: 16-bit units in machine byte
// order. A unit other than 0xFFFF is UTF-16 text. 0xFFFF opens a record: a
// type unit, a length unit (the whole record in bytes) and the fields; 32-bit
// fields are stored high half first. One zero unit ends the list.
using DisplayList = std::vector<uint16_t>;

inline constexpr uint16_t kRecordEscape = 0xFFFF;
inline constexpr size_t kRecordHeaderBytes = 6;

enum class RecordType : uint16_t {
    LineBreak = 0xFFFF,
    SetAttributes = 0xFFFE,      // +6 mask (32), +10 values (32)
    GaijiChar = 0xFFFD,          // +6 code (16), +8 width class byte (1 narrow, 2 wide)
    ReferenceStart = 0xFFFC,     // +6 target position (32)
    LinkEnd = 0xFFFB,
    ImageArea = 0xFFFA,          // +6 x, +8 y, +10 height, +12 width, +14 target (32), +18 sound mode,
                                 // +20..22 start minute/second/frame, +23..25 end, +26 icon flag byte
    ImageAreaEnd = 0xFFF9,
    PcmSoundStart = 0xFFF8,      // +6 kind, +8 format, +10 start position (32), +14 length (32)
    PcmLinkEnd = 0xFFF7,         // the renderer treats it as LinkEnd
    XaSoundStart = 0xFFF6,       // +6 sound mode, +8..10 start minute/second/frame, +11..13 end
    XaLinkEnd = 0xFFF5,          // the renderer treats it as LinkEnd
    ColorGraphicStart = 0xFFF4,  // skipped by the renderer
    BmpImage = 0xFFF3,           // +6 position in the graphics file (32)
    MonoGraphicStart = 0xFFF2,   // skipped by the renderer
    MonoImage = 0xFFF1,          // +6 position in the text file (32), +10 width (32), +14 height (32)
    GraphicBlockStart = 0xFFF0,  // skipped by the renderer
    JpegImage = 0xFFEF,          // +6 position in the graphics file (32), +10 graphic kind (16)
    SetColor = 0xFFEE,           // +6 colour 0x00RRGGBB (32)
    ColorSwatch = 0xFFED,        // +6 red, +8 green, +10 blue (low byte of each unit)
    RepeatStart = 0xFFEC,        // +6 count (signed 16), +8 pass counter (16)
    RepeatEnd = 0xFFEB,
};

// The whole size of a record of `type` in bytes; 6 for codes outside the
// table, which the renderer steps over as bare records.
constexpr size_t RecordBytes(RecordType type) {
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

// Attribute word bits, as SetAttributes records change them.
inline constexpr uint32_t AttrIndentLevel = 0x0000000F;
inline constexpr uint32_t AttrLinkKind = 0x000000F0;
inline constexpr uint32_t AttrSubscript = 0x00000200;
inline constexpr uint32_t AttrSuperscript = 0x00000800;
inline constexpr uint32_t AttrBold = 0x00002000;
inline constexpr uint32_t AttrItalic = 0x00004000;
inline constexpr uint32_t AttrInLink = 0x00010000;
inline constexpr uint32_t AttrNarrow = 0x00020000;
inline constexpr uint32_t AttrUnderline = 0x00040000;
inline constexpr uint32_t AttrReverse = 0x00080000;
inline constexpr uint32_t AttrPatternBack = 0x00100000;
inline constexpr uint32_t AttrIndent = 0x00200000;
inline constexpr uint32_t AttrHighlight = 0x00400000;
inline constexpr uint32_t AttrBlue = 0x10000000;

// Link kinds carried in AttrLinkKind (shifted down by 4).
enum LinkKind : uint32_t {
    kLinkReference = 1,
    kLinkImageArea = 2,
    kLinkPcmSound = 3,
    kLinkXaSound = 4,
    kLinkImageAreaSound = 5,
};

// Appends a record of `type` with zeroed fields; returns the index of its
// first unit, by which the Put functions fill it in. (Written here to be
// inlined: the decoder writes records every few characters.)
inline size_t AppendRecord(DisplayList& list, RecordType type) {
    const size_t at = list.size();
    const size_t bytes = RecordBytes(type);
    list.push_back(kRecordEscape);
    list.push_back(static_cast<uint16_t>(type));
    list.push_back(static_cast<uint16_t>(bytes));
    for (size_t unit = kRecordHeaderBytes / 2; unit < bytes / 2; ++unit) list.push_back(0);
    return at;
}

inline void PutField16(DisplayList& list, size_t record, size_t byteOffset, uint16_t value) {
    list[record + byteOffset / 2] = value;
}

inline void PutField32(DisplayList& list, size_t record, size_t byteOffset, uint32_t value) {
    PutField16(list, record, byteOffset, static_cast<uint16_t>(value >> 16));
    PutField16(list, record, byteOffset + 2, static_cast<uint16_t>(value));
}

// Byte fields lie in memory order inside the units, as the renderer reads them.
inline void PutFieldByte(DisplayList& list, size_t record, size_t byteOffset, uint8_t value) {
    reinterpret_cast<uint8_t*>(list.data() + record)[byteOffset] = value;
}

inline void AppendSetAttributes(DisplayList& list, uint32_t mask, uint32_t values) {
    const size_t record = AppendRecord(list, RecordType::SetAttributes);
    PutField32(list, record, 6, mask);
    PutField32(list, record, 10, values);
}

// One item of a finished list: a maximal run of text or one record.
class DisplayItem {
public:
    DisplayItem(const DisplayList& list, size_t begin, size_t end) : list_(&list), begin_(begin), end_(end) {}

    bool IsText() const { return (*list_)[begin_] != kRecordEscape; }
    size_t begin() const { return begin_; }  // unit index in the list
    size_t end() const { return end_; }
    std::u16string Text() const;  // the run's text; empty for a record
    RecordType Type() const { return static_cast<RecordType>((*list_)[begin_ + 1]); }
    uint16_t Field16(size_t byteOffset) const;
    uint32_t Field32(size_t byteOffset) const;
    uint8_t FieldByte(size_t byteOffset) const;

    bool operator==(const DisplayItem& other) const { return list_ == other.list_ && begin_ == other.begin_; }

private:
    const DisplayList* list_;
    size_t begin_;
    size_t end_;
};

// The items of a list, up to its end unit, for a range-for. A record cut off
// by the end of the list ends the walk, so damaged lists are safe to walk.
class DisplayItems {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DisplayItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const DisplayItem*;
        using reference = const DisplayItem&;

        Iterator(const DisplayList& list, size_t at) : list_(&list), item_(Make(list, at)) {}
        const DisplayItem& operator*() const { return item_; }
        const DisplayItem* operator->() const { return &item_; }
        Iterator& operator++();
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return item_ == other.item_; }

    private:
        static DisplayItem Make(const DisplayList& list, size_t at);
        const DisplayList* list_;
        DisplayItem item_;
    };

    explicit DisplayItems(const DisplayList& list) : list_(list) {}
    Iterator begin() const { return Iterator(list_, 0); }
    Iterator end() const { return Iterator(list_, list_.size()); }

private:
    const DisplayList& list_;
};

}  // namespace eb
