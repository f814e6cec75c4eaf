#pragma once
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace eb {

// Decoded entry text as the renderer takes it: 16-bit units in machine byte
// order. A unit other than 0xFFFF is UTF-16 text. 0xFFFF opens a record: a
// type unit, a length unit (the whole record in bytes) and the fields. One
// zero unit ends the list.
using DisplayList = std::vector<uint16_t>;

inline constexpr uint16_t kRecordEscape = 0xFFFF;
inline constexpr size_t kRecordHeaderBytes = 6;

enum class RecordType : uint16_t {
    LineBreak = 0xFFFF,
    SetAttributes = 0xFFFE,
    GaijiChar = 0xFFFD,
    ReferenceStart = 0xFFFC,
    LinkEnd = 0xFFFB,
    ImageArea = 0xFFFA,
    ImageAreaEnd = 0xFFF9,
    PcmSoundStart = 0xFFF8,
    PcmLinkEnd = 0xFFF7,         // the renderer treats it as LinkEnd
    XaSoundStart = 0xFFF6,
    XaLinkEnd = 0xFFF5,          // the renderer treats it as LinkEnd
    ColorGraphicStart = 0xFFF4,  // skipped by the renderer
    BmpImage = 0xFFF3,
    MonoGraphicStart = 0xFFF2,   // skipped by the renderer
    MonoImage = 0xFFF1,
    GraphicBlockStart = 0xFFF0,  // skipped by the renderer
    JpegImage = 0xFFEF,
    SetColor = 0xFFEE,
    ColorSwatch = 0xFFED,
    RepeatStart = 0xFFEC,
    RepeatEnd = 0xFFEB,
};

// A point of an XA clip as the text gives it: minute, second, frame (75 a second).
struct SoundTime {
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t frame = 0;
    bool operator==(const SoundTime&) const = default;
};

// An XA clip: its sound mode, where it starts and where it ends.
struct XaSoundRequest {
    uint16_t soundMode = 0;  // 0: two channels, anything else: one
    SoundTime start;
    SoundTime end;
    bool operator==(const XaSoundRequest&) const = default;
};

// A field of records of type `Kind`: its byte offset from the record's start,
// and by `Value` how it is stored. uint16_t and int16_t take one unit,
// uint32_t two units, high half first; uint8_t is one byte in memory order
// inside its unit; SoundTime three such bytes; XaSoundRequest a unit and two
// SoundTimes.
template <RecordType Kind, typename Value>
struct Field {
    size_t byteOffset;
};

// The layout of every record that has fields: its whole size and where each
// field lies. The decoder writes records, the renderer and the tools read
// them, all through these.
namespace record {

template <RecordType Type, size_t Bytes>
struct RecordLayout {
    static constexpr RecordType kType = Type;
    static constexpr size_t kBytes = Bytes;
};

struct SetAttributes : RecordLayout<RecordType::SetAttributes, 14> {
    static constexpr Field<kType, uint32_t> kMask{6};
    static constexpr Field<kType, uint32_t> kValues{10};
};

struct GaijiChar : RecordLayout<RecordType::GaijiChar, 10> {
    static constexpr Field<kType, uint16_t> kCode{6};
    static constexpr Field<kType, uint8_t> kWidthClass{8};  // 1 narrow, 2 wide
};

struct ReferenceStart : RecordLayout<RecordType::ReferenceStart, 10> {
    static constexpr Field<kType, uint32_t> kTarget{6};
};

// The x, y, height and width are in image pixels.
struct ImageArea : RecordLayout<RecordType::ImageArea, 28> {
    static constexpr Field<kType, uint16_t> kX{6};
    static constexpr Field<kType, uint16_t> kY{8};
    static constexpr Field<kType, uint16_t> kHeight{10};
    static constexpr Field<kType, uint16_t> kWidth{12};
    static constexpr Field<kType, uint32_t> kTarget{14};
    static constexpr Field<kType, XaSoundRequest> kSound{18};
    static constexpr Field<kType, uint8_t> kIconFlag{26};
};

struct PcmSoundStart : RecordLayout<RecordType::PcmSoundStart, 18> {
    static constexpr Field<kType, uint16_t> kKind{6};
    static constexpr Field<kType, uint16_t> kFormat{8};
    static constexpr Field<kType, uint32_t> kStart{10};
    static constexpr Field<kType, uint32_t> kLength{14};
};

struct XaSoundStart : RecordLayout<RecordType::XaSoundStart, 14> {
    static constexpr Field<kType, XaSoundRequest> kSound{6};
};

// A position in the graphics file.
struct BmpImage : RecordLayout<RecordType::BmpImage, 10> {
    static constexpr Field<kType, uint32_t> kPosition{6};
};

// A position in the text file.
struct MonoImage : RecordLayout<RecordType::MonoImage, 18> {
    static constexpr Field<kType, uint32_t> kPosition{6};
    static constexpr Field<kType, uint32_t> kWidth{10};
    static constexpr Field<kType, uint32_t> kHeight{14};
};

// A position in the graphics file; the renderer reads nothing else.
struct JpegImage : RecordLayout<RecordType::JpegImage, 22> {
    static constexpr Field<kType, uint32_t> kPosition{6};
    static constexpr Field<kType, uint16_t> kGraphicKind{10};
};

struct SetColor : RecordLayout<RecordType::SetColor, 10> {
    static constexpr Field<kType, uint32_t> kColour{6};  // 0x00RRGGBB
};

// Each component is the low byte of its unit.
struct ColorSwatch : RecordLayout<RecordType::ColorSwatch, 12> {
    static constexpr Field<kType, uint16_t> kRed{6};
    static constexpr Field<kType, uint16_t> kGreen{8};
    static constexpr Field<kType, uint16_t> kBlue{10};
};

struct RepeatStart : RecordLayout<RecordType::RepeatStart, 10> {
    static constexpr Field<kType, int16_t> kCount{6};
    static constexpr Field<kType, uint16_t> kPass{8};
};

}  // namespace record

// The whole size of a record of `type` in bytes; 6 for codes outside the
// table, which the renderer steps over as bare records.
constexpr size_t RecordBytes(RecordType type) {
    switch (type) {
        case RecordType::SetAttributes: return record::SetAttributes::kBytes;
        case RecordType::GaijiChar: return record::GaijiChar::kBytes;
        case RecordType::ReferenceStart: return record::ReferenceStart::kBytes;
        case RecordType::ImageArea: return record::ImageArea::kBytes;
        case RecordType::PcmSoundStart: return record::PcmSoundStart::kBytes;
        case RecordType::XaSoundStart: return record::XaSoundStart::kBytes;
        case RecordType::BmpImage: return record::BmpImage::kBytes;
        case RecordType::MonoImage: return record::MonoImage::kBytes;
        case RecordType::JpegImage: return record::JpegImage::kBytes;
        case RecordType::SetColor: return record::SetColor::kBytes;
        case RecordType::ColorSwatch: return record::ColorSwatch::kBytes;
        case RecordType::RepeatStart: return record::RepeatStart::kBytes;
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

namespace detail {

// A field's value from the units of its record, and back.
template <typename Value>
Value ReadField(const uint16_t* units, size_t byteOffset) {
    const size_t unit = byteOffset / 2;
    if constexpr (std::is_same_v<Value, uint8_t>) {
        return reinterpret_cast<const uint8_t*>(units)[byteOffset];
    } else if constexpr (std::is_same_v<Value, uint16_t> || std::is_same_v<Value, int16_t>) {
        return static_cast<Value>(units[unit]);
    } else if constexpr (std::is_same_v<Value, uint32_t>) {
        return uint32_t{units[unit]} << 16 | units[unit + 1];
    } else if constexpr (std::is_same_v<Value, SoundTime>) {
        return {ReadField<uint8_t>(units, byteOffset), ReadField<uint8_t>(units, byteOffset + 1),
                ReadField<uint8_t>(units, byteOffset + 2)};
    } else {
        static_assert(std::is_same_v<Value, XaSoundRequest>);
        return {ReadField<uint16_t>(units, byteOffset), ReadField<SoundTime>(units, byteOffset + 2),
                ReadField<SoundTime>(units, byteOffset + 5)};
    }
}

template <typename Value>
void WriteField(uint16_t* units, size_t byteOffset, const Value& value) {
    const size_t unit = byteOffset / 2;
    if constexpr (std::is_same_v<Value, uint8_t>) {
        reinterpret_cast<uint8_t*>(units)[byteOffset] = value;
    } else if constexpr (std::is_same_v<Value, uint16_t> || std::is_same_v<Value, int16_t>) {
        units[unit] = static_cast<uint16_t>(value);
    } else if constexpr (std::is_same_v<Value, uint32_t>) {
        units[unit] = static_cast<uint16_t>(value >> 16);
        units[unit + 1] = static_cast<uint16_t>(value);
    } else if constexpr (std::is_same_v<Value, SoundTime>) {
        WriteField(units, byteOffset, value.minute);
        WriteField(units, byteOffset + 1, value.second);
        WriteField(units, byteOffset + 2, value.frame);
    } else {
        static_assert(std::is_same_v<Value, XaSoundRequest>);
        WriteField(units, byteOffset, value.soundMode);
        WriteField(units, byteOffset + 2, value.start);
        WriteField(units, byteOffset + 5, value.end);
    }
}

}  // namespace detail

// Appends a record of `type` with zeroed fields; returns the index of its
// first unit, by which PutField fills it in. (Written here to be inlined: the
// decoder writes records every few characters.)
inline size_t AppendRecord(DisplayList& list, RecordType type) {
    const size_t at = list.size();
    const size_t bytes = RecordBytes(type);
    list.push_back(kRecordEscape);
    list.push_back(static_cast<uint16_t>(type));
    list.push_back(static_cast<uint16_t>(bytes));
    for (size_t unit = kRecordHeaderBytes / 2; unit < bytes / 2; ++unit) list.push_back(0);
    return at;
}

// Sets `field` of the record that starts at unit `record`.
template <RecordType Kind, typename Value>
void PutField(DisplayList& list, size_t record, Field<Kind, Value> field, std::type_identity_t<Value> value) {
    detail::WriteField(list.data() + record, field.byteOffset, value);
}

inline void AppendSetAttributes(DisplayList& list, uint32_t mask, uint32_t values) {
    const size_t at = AppendRecord(list, RecordType::SetAttributes);
    PutField(list, at, record::SetAttributes::kMask, mask);
    PutField(list, at, record::SetAttributes::kValues, values);
}

// One item of a finished list: a maximal run of text or one record.
class DisplayItem {
public:
    DisplayItem(const DisplayList& list, size_t begin, size_t end) : list_(&list), begin_(begin), end_(end) {}
    // The item that starts at unit `at`; an empty item at the end unit, past
    // the list, or where a record is cut off by the end of the list.
    static DisplayItem At(const DisplayList& list, size_t at);

    bool empty() const { return begin_ == end_; }
    bool IsText() const { return (*list_)[begin_] != kRecordEscape; }
    size_t begin() const { return begin_; }  // unit index in the list
    size_t end() const { return end_; }
    std::u16string Text() const;  // the run's text; empty for a record
    RecordType Type() const { return static_cast<RecordType>((*list_)[begin_ + 1]); }

    // A field of this record, which must be of the field's type.
    template <RecordType Kind, typename Value>
    Value Get(Field<Kind, Value> field) const {
        assert(!IsText() && Type() == Kind);
        return detail::ReadField<Value>(list_->data() + begin_, field.byteOffset);
    }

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

        Iterator(const DisplayList& list, size_t at) : list_(&list), item_(DisplayItem::At(list, at)) {}
        const DisplayItem& operator*() const { return item_; }
        const DisplayItem* operator->() const { return &item_; }
        Iterator& operator++() {
            item_ = DisplayItem::At(*list_, item_.end());
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return item_ == other.item_; }

    private:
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
