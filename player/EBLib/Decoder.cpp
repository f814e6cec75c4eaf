#include "Decoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "ColorChart.h"
#include "GaijiMap.h"
#include "JisTextTable.h"
#include "Notifier.h"
#include "TextCursor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eb {
namespace {

constexpr uint8_t kControlLead = 0x1F;
constexpr uint16_t kFirstJis = 0x2121;
constexpr uint16_t kLastJis = 0x7426;
constexpr uint16_t kIdeographicSpace = 0x2121;
constexpr uint16_t kFirstLowerJis = 0x2361;
constexpr uint16_t kLastLowerJis = 0x237A;
constexpr uint16_t kJisCaseStep = 0x20;
constexpr uint16_t kOpeningLenticular = 0x215A;  // 【
constexpr uint8_t kChartDigitsLead = 0x1E;
constexpr uint8_t kLatinSpace = 0xA0;
constexpr uint8_t kLatinLastGaijiLead = 30;
constexpr size_t kNone = static_cast<size_t>(-1);

// Decoder state kept in the attribute word beside the renderer's bits.
constexpr uint32_t kHidden = 0x20000000;
constexpr uint32_t kGraphicBlock = 0x80000000;
constexpr uint32_t kLinkBits = AttrInLink | AttrLinkKind;

// A stream that jumps (continued references, pages of an image menu) could
// send the decoder round in a circle; past this many jumps it reads straight on.
constexpr int kMaxJumps = 256;
// How far an EB book's paged reference looks for its end code.
constexpr uint32_t kPagedReferenceLookahead = 64 * 1024;
constexpr uint16_t kJpegGraphicKind = 0x1000;
constexpr uint16_t kGraphicKindMask = 0xF000;
constexpr size_t kKeyStretch = 256;

constexpr std::array<uint32_t, 16> kColorTable = {
    0xFFFFFF, 0xDFDF00, 0x00FFFF, 0x00FF00, 0x7F7F7F, 0x3F3F3F, 0x7F7F00, 0xBC3B7A,
    0x007F7F, 0xFF0000, 0x007F00, 0x5E1D3D, 0x7F0000, 0x0000FF, 0x00007F, 0x000000,
};
constexpr uint16_t kFirstColorArgument = 0x1110;

// Codes that carry nothing the viewer shows.
constexpr uint8_t kIgnoredCodes[] = {0x00, 0x02, 0x0B, 0x0C, 0x10, 0x11, 0x21, 0x22, 0x2D,
                                     0x47, 0x55, 0x59, 0x68, 0xA4, 0xA5, 0xAA, 0xFE, 0xFF};

// Codes that switch fixed attribute bits on or off.
struct AttributeCode {
    uint8_t code;
    uint32_t bits;
    bool on;
};
constexpr AttributeCode kAttributeCodes[] = {
    {0x06, AttrSubscript, true},          {0x07, AttrSubscript, false},
    {0x0E, AttrSuperscript, true},        {0x0F, AttrSuperscript, false},
    {0x12, AttrUnderline, true},          {0x13, AttrUnderline, false},
    {0x16, AttrBlue | AttrBold, true},    {0x17, AttrBlue | AttrBold, false},
    {0x18, AttrReverse, true},            {0x19, AttrReverse, false},
    {0x1A, AttrBlue | AttrItalic, true},  {0x1B, AttrBlue | AttrItalic, false},
    {0x25, AttrNarrow, true},             {0x26, AttrNarrow, false},
    {0x27, AttrUnderline, true},          {0x28, AttrUnderline, false},
    {0x29, AttrUnderline, true},          {0x2A, AttrUnderline, false},
    {0x2B, AttrBold, true},               {0x2C, AttrBold, false},
    {0xA0, AttrPatternBack, true},        {0xA1, AttrPatternBack, false},
    {0x61, AttrBlue, false},  // keyword end
};
// The rest of 0x1F12-0x1F2C has no attribute of its own and changes nothing.
constexpr uint8_t kFirstAttributeRange = 0x12;
constexpr uint8_t kLastAttributeRange = 0x2C;

// What a control code's second byte is, looked up once per code: the
// full-text search meets a control code every few characters.
enum class CodeClass : uint8_t { Special, Ignored, Attribute };
struct CodeTable {
    CodeClass kind[256]{};
    AttributeCode attribute[256]{};
    // Codes that only change how text looks, or what records say: a key,
    // which has neither, passes over them and their argument bytes without
    // stopping its run. -1: the code must be acted on.
    int8_t keyPassBytes[256]{};
};
constexpr CodeTable MakeCodeTable() {
    CodeTable table;
    for (unsigned code = kFirstAttributeRange; code <= kLastAttributeRange; ++code) {
        table.kind[code] = CodeClass::Ignored;
    }
    for (const uint8_t code : kIgnoredCodes) table.kind[code] = CodeClass::Ignored;
    for (const AttributeCode& entry : kAttributeCodes) {
        table.kind[entry.code] = CodeClass::Attribute;
        table.attribute[entry.code] = entry;
    }
    // Codes of the attribute range that do something else.
    for (const uint8_t code : {0x14, 0x15, 0x1C, 0x23, 0x24}) table.kind[code] = CodeClass::Special;
    for (unsigned code = 0; code < 256; ++code) {
        table.keyPassBytes[code] = table.kind[code] == CodeClass::Special ? -1 : 0;
    }
    table.keyPassBytes[0x04] = table.keyPassBytes[0x05] = 0;  // half-width spans
    for (const uint8_t code : {0x41, 0xA2, 0xE0}) table.keyPassBytes[code] = 2;  // keyword start, colour, emphasis
    table.keyPassBytes[0x62] = table.keyPassBytes[0x63] = 6;                       // reference ends
    return table;
}
constexpr CodeTable kCodeTable = MakeCodeTable();

constexpr bool IsJisCharacter(uint16_t code) { return unsigned{code} - kFirstJis <= unsigned{kLastJis - kFirstJis}; }

// One code of the stream as read, before it is acted on: what it is and its
// value (a character or gaiji code, or a control code's second byte). Packed
// in one word, as it is read for every code of every entry.
class Code {
public:
    enum Kind : uint32_t { Character, Control, LatinGaiji, End };

    constexpr Code(Kind kind, uint16_t value) : bits_(uint32_t{kind} << 16 | value) {}
    Kind kind() const { return static_cast<Kind>(bits_ >> 16); }
    uint16_t value() const { return static_cast<uint16_t>(bits_); }
    bool IsEnd() const { return kind() == End; }
    bool IsControl(uint8_t which) const { return bits_ == (uint32_t{Control} << 16 | which); }
    bool IsCharacter(uint16_t which) const { return bits_ == (uint32_t{Character} << 16 | which); }

private:
    uint32_t bits_;
};

constexpr Code kEndOfFile(Code::End, 0);

// A code with the argument that the entry-boundary rule looks at.
struct Lookahead {
    Code code = kEndOfFile;
    uint16_t argument = 0;
};

// The most bytes the entry-boundary rule reads ahead: a code and argument,
// a 【, and a code and argument.
constexpr size_t kLookaheadBytes = 10;

uint16_t UnitAt(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

// The code at `at` of `bytes`, moving `at` past it; End when the bytes end
// first. Text is 16-bit units, or single bytes in a Latin book, where 1-30
// start a two-byte gaiji; 0x1F and one byte are a control code in both.
Code ParseCode(const uint8_t* bytes, size_t size, size_t& at, bool latin) {
    if (at >= size) return kEndOfFile;
    const uint8_t lead = bytes[at];
    if (latin && lead != kControlLead && (lead == 0 || lead > kLatinLastGaijiLead)) {
        ++at;
        return Code(Code::Character, lead);
    }
    if (at + 2 > size) return kEndOfFile;
    const uint16_t unit = UnitAt(bytes + at);
    at += 2;
    if (lead == kControlLead) return Code(Code::Control, unit & 0xFF);
    return Code(latin ? Code::LatinGaiji : Code::Character, unit);
}

Lookahead ParseLookahead(const uint8_t* bytes, size_t size, size_t& at, bool latin) {
    Lookahead item{ParseCode(bytes, size, at, latin), 0};
    if (item.code.IsControl(0x09) || item.code.IsControl(0x41) || item.code.IsControl(0x4C)) {
        if (at + 2 > size) return {};
        item.argument = UnitAt(bytes + at);
        at += 2;
    }
    return item;
}

// An entry ends at a line break followed by an indent and a keyword start
// (either order; a 【 may stand before the keyword start), the indent no
// deeper than the first of this decoding, or by 0x1F4C with such a level.
// `bytes` are what follows the line break.
bool EntryBoundaryAhead(const uint8_t* bytes, size_t size, unsigned baseIndent, bool latin) {
    size_t at = 0;
    const Lookahead a = ParseLookahead(bytes, size, at, latin);
    Lookahead b = ParseLookahead(bytes, size, at, latin);
    if (b.code.IsCharacter(kOpeningLenticular)) {
        const Lookahead keyword = ParseLookahead(bytes, size, at, latin);
        if (keyword.code.IsControl(0x41)) b = keyword;
    }
    auto shallowIndent = [&](const Lookahead& item) {
        return item.code.IsControl(0x09) && (item.argument & AttrIndentLevel) <= baseIndent;
    };
    auto keywordStart = [](const Lookahead& item) { return item.code.IsControl(0x41) && item.argument >> 8 <= 1; };
    return (shallowIndent(a) && keywordStart(b)) || (keywordStart(a) && shallowIndent(b)) ||
           (a.code.IsControl(0x4C) && a.argument <= baseIndent);
}

// The indent level an indent code's argument sets.
unsigned IndentLevel(uint16_t argument) { return argument & AttrIndentLevel; }

class TextDecoder {
public:
    TextDecoder(const DecoderSources& sources, const DecodeSettings& settings, DisplayList* list, std::string* key)
        : cursor_(sources.cursor), book_(sources.book), jis_(sources.jisText), notifier_(sources.notifier),
          settings_(settings), list_(list), key_(key) {}

    Status Run();

private:
    // Reading.
    bool AtStop() const;
    Code NextCode();
    void Jump(uint32_t position, bool remember);

    // Characters.
    void JisRun();
    size_t KeyRun(const uint8_t* bytes, size_t count);
    size_t DisplayRun(const uint8_t* bytes, size_t count);
    void Character(const Code& code);
    void JisCharacter(uint16_t code);
    void LatinCharacter(uint8_t byte);
    void Gaiji(uint16_t code);

    // Control codes, by what they do.
    void Control(uint8_t code, uint32_t at);
    void Indent();
    void LineBreak();
    bool EndsEntry();
    void ReferenceStart();
    void ReferenceEnd(uint8_t code);
    void ImageAreaStart(uint32_t linkKind, uint8_t iconFlag);
    void GraphicMenuItem();
    void ImageAreaEnd();
    void XaSoundEnd();
    void PcmSound();
    void PagedReference(uint32_t at);
    bool PagedReferenceIsVoid();
    void MonoGraphic(uint32_t width, uint32_t height);
    void MonoImage(uint32_t position);
    void MonochromeEnd();
    void ColorGraphic();
    void ColorGraphicEnd();
    void GraphicBlock();
    void ColorChart();
    void ColorSwatch();
    std::optional<std::string> ColorChartName(uint32_t number);
    void StartRepeat(int count);
    void SetColor(uint32_t colour);
    void ReportUnknown(uint8_t code);

    // Writing.
    bool Writing() const { return (attributes_ & kHidden) == 0 && !stopped_; }
    bool Enabled(uint32_t option) const;
    bool Room(size_t units);
    void Overflow();
    void PutUnit(char16_t unit);
    void PutText(std::u16string_view text);
    void PutKeyByte(uint8_t byte);
    size_t KeyLimit() const { return settings_.capacity > 0 ? settings_.capacity - 1 : 0; }
    void GrowKey(size_t wanted) {
        if (key_->size() >= wanted) return;
        key_->resize(std::min(std::max(wanted, 2 * key_->size()), std::max(KeyLimit(), key_->size())));
    }
    void InsertText(std::u16string_view text);
    void InsertKeyText(std::u16string_view text);
    size_t Record(RecordType type, uint32_t option);
    void ChangeAttributes(uint32_t mask, uint32_t values, uint32_t option = kOutputAttributes);
    size_t StartLink(RecordType type, uint32_t option, uint32_t kind);
    void EndLink(RecordType type, uint32_t option);
    void EndRepeatGroup();
    void FlushLatinRun();

    TextCursor& cursor_;
    const Book& book_;
    const JisTextTable& jis_;
    Notifier& notifier_;
    const DecodeSettings& settings_;
    DisplayList* list_;
    std::string* key_;

    bool stopped_ = false;
    uint32_t attributes_ = 0;
    bool halfWidth_ = false;
    unsigned baseIndent_ = 0;
    int lineBreaks_ = 0;
    bool skippingGraphicBlocks_ = false;
    bool repeatPending_ = false;
    bool unknownReported_ = false;
    int jumps_ = 0;
    std::optional<uint32_t> returnPosition_;
    size_t referenceRecord_ = kNone;
    size_t imageAreaRecord_ = kNone;
    size_t xaSoundRecord_ = kNone;
    uint32_t colour_ = 0;
    uint32_t swatchColour_ = 0;
    bool monochromePending_ = false;
    uint32_t monochromeWidth_ = 0;
    uint32_t monochromeHeight_ = 0;
    bool colorGraphicPending_ = false;
    uint16_t colorGraphicKind_ = 0;
    uint32_t colorGraphicPosition_ = 0;
    std::string latinRun_;  // Shift_JIS bytes of a Latin book, converted run by run
    // Key bytes written so far; the key string is grown ahead of them and cut
    // to this length at the end.
    size_t keyLength_ = 0;
};

Status TextDecoder::Run() {
    while (!stopped_ && !AtStop()) {
        const uint32_t at = cursor_.Position();
        // 16-bit text straight from the window: a run of characters, or one
        // control code.
        if (!settings_.latin && cursor_.Request(2)) {
            const uint8_t* unit = cursor_.Data();
            if (unit[0] != kControlLead) {
                JisRun();
            } else {
                cursor_.Advance(2);
                Control(unit[1], at);
            }
            continue;
        }
        const Code code = NextCode();
        if (code.IsEnd()) break;  // the end of the file ends the text like an end code
        if (code.kind() == Code::Control) {
            Control(static_cast<uint8_t>(code.value()), at);
        } else {
            Character(code);
        }
    }
    if (settings_.keyMode) {
        key_->resize(keyLength_);
        return keyLength_ == 0 ? Status::NothingDecoded : Status::Ok;
    }
    FlushLatinRun();
    const bool empty = list_->empty();
    list_->push_back(0);
    return empty ? Status::NothingDecoded : Status::Ok;
}

bool TextDecoder::AtStop() const {
    return settings_.stopPosition >= 0 && cursor_.Position() >= static_cast<uint32_t>(settings_.stopPosition);
}

// The next code; End at a clean end of the file. A code cut off by the end
// of the file is a read error.
Code TextDecoder::NextCode() {
    cursor_.Request(2);  // no code takes more
    size_t used = 0;
    const Code code = ParseCode(cursor_.Data(), cursor_.Available(), used, settings_.latin);
    if (code.IsEnd() && cursor_.Available() > 0) throw cursor_.DamageHere("the file ends inside a code");
    cursor_.Advance(used);
    return code;
}

void TextDecoder::Jump(uint32_t position, bool remember) {
    if (jumps_ >= kMaxJumps) return;
    ++jumps_;
    if (remember) returnPosition_ = cursor_.Position();
    cursor_.Seek(position);
}

// A run of plain 16-bit codes straight from the cursor's window, up to the
// next control code or the stop position.
void TextDecoder::JisRun() {
    size_t count = cursor_.Available() & ~size_t{1};
    if (settings_.stopPosition >= 0) {
        const size_t untilStop = static_cast<uint32_t>(settings_.stopPosition) - cursor_.Position();
        count = std::min(count, (untilStop + 1) & ~size_t{1});
    }
    const uint8_t* bytes = cursor_.Data();
    cursor_.Advance(settings_.keyMode ? KeyRun(bytes, count) : DisplayRun(bytes, count));
}

// Key mode keeps JIS characters only, without ideographic spaces, and with
// full-width small letters made capital. The loop is the full-text search's
// inner loop, hence written out by hand.
size_t TextDecoder::KeyRun(const uint8_t* bytes, size_t count) {
    size_t i = 0;
    if (!Writing()) {
        while (i + 2 <= count && bytes[i] != kControlLead) i += 2;
        return i;
    }
    // Room is made a stretch at a time: the run usually ends far sooner than
    // the window, and room beyond it would only be cleared for nothing.
    GrowKey(keyLength_ + std::min(count, kKeyStretch));
    const size_t room = (key_->size() - keyLength_) & ~size_t{1};
    if (room == 0) {
        // The buffer is full: the general way tells the user if a character
        // still wanted room.
        JisCharacter(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
        return stopped_ ? 0 : 2;
    }
    count = std::min(count, room);
    // Every unit is stored; the output moves on only past the ones kept.
    char* out = key_->data() + keyLength_;
    for (; i + 2 <= count; i += 2) {
        if (bytes[i] == kControlLead) {
            const int pass = kCodeTable.keyPassBytes[bytes[i + 1]];
            if (pass < 0 || i + 2 + static_cast<size_t>(pass) > count) break;
            i += static_cast<size_t>(pass);
            continue;
        }
        const uint16_t code = static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        const bool kept = code - (kIdeographicSpace + 1u) <= unsigned{kLastJis - kIdeographicSpace - 1};
        const bool small = code - unsigned{kFirstLowerJis} <= unsigned{kLastLowerJis - kFirstLowerJis};
        const uint16_t key = static_cast<uint16_t>(code - (small ? kJisCaseStep : 0));
        out[0] = static_cast<char>(key >> 8);
        out[1] = static_cast<char>(key & 0xFF);
        out += kept ? 2 : 0;
    }
    keyLength_ = static_cast<size_t>(out - key_->data());
    return i;
}

// The common character, a JIS character outside a repeat group, goes
// straight into the list; everything else takes the general way.
size_t TextDecoder::DisplayRun(const uint8_t* bytes, size_t count) {
    DisplayList& list = *list_;
    const size_t units = settings_.capacity / sizeof(uint16_t);
    const size_t lastTextUnit = units > 0 ? units - 1 : 0;  // one unit ends the list
    size_t i = 0;
    for (; i + 2 <= count && !stopped_; i += 2) {
        if (bytes[i] == kControlLead) break;
        const uint16_t code = static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        if (!Writing()) continue;
        if (IsJisCharacter(code) && !repeatPending_ && list.size() < lastTextUnit) {
            const char16_t character = halfWidth_ ? jis_.Narrow(code) : jis_.Wide(code);
            if (character != 0) {
                list.push_back(character);
                continue;
            }
        }
        JisCharacter(code);
    }
    return i;
}

void TextDecoder::Character(const Code& code) {
    if (!Writing()) return;
    if (code.kind() == Code::LatinGaiji) {
        if (!settings_.keyMode) Gaiji(code.value());
        EndRepeatGroup();
    } else if (settings_.latin) {
        LatinCharacter(static_cast<uint8_t>(code.value()));
    } else {
        JisCharacter(code.value());
    }
}

void TextDecoder::JisCharacter(uint16_t code) {
    if (code == 0) return;
    if (settings_.keyMode) {
        if (!IsJisCharacter(code) || code == kIdeographicSpace) return;
        if (code >= kFirstLowerJis && code <= kLastLowerJis) code -= kJisCaseStep;
        PutKeyByte(static_cast<uint8_t>(code >> 8));
        PutKeyByte(static_cast<uint8_t>(code & 0xFF));
        return;
    }
    if (IsJisCharacter(code)) {
        const char16_t character = halfWidth_ ? jis_.Narrow(code) : jis_.Wide(code);
        if (character == 0) throw InvalidCharacter();
        PutUnit(character);
    } else {
        Gaiji(code);
    }
    EndRepeatGroup();
}

void TextDecoder::LatinCharacter(uint8_t byte) {
    if (byte == 0) return;
    if (settings_.keyMode) {
        if (byte <= ' ' || byte == kLatinSpace || byte == 0x7F) return;
        PutKeyByte(byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - ('a' - 'A')) : byte);
        return;
    }
    if (Room(latinRun_.size() + 1)) latinRun_ += static_cast<char>(byte == kLatinSpace ? ' ' : byte);
    EndRepeatGroup();
}

void TextDecoder::Gaiji(uint16_t code) {
    if (Enabled(kOutputGaiji)) {
        const size_t record = Record(RecordType::GaijiChar, kOutputGaiji);
        if (record == kNone) return;
        PutField(*list_, record, record::GaijiChar::kCode, code);
        PutField(*list_, record, record::GaijiChar::kWidthClass, halfWidth_ ? 1 : 2);
        return;
    }
    PutText(RawGaijiText(code, !halfWidth_));
}

void TextDecoder::Control(uint8_t code, uint32_t at) {
    switch (kCodeTable.kind[code]) {
        case CodeClass::Ignored: return;
        case CodeClass::Attribute: {
            const AttributeCode& entry = kCodeTable.attribute[code];
            ChangeAttributes(entry.bits, entry.on ? entry.bits : 0);
            return;
        }
        case CodeClass::Special: break;
    }
    switch (code) {
        case 0x03:  // end of text: the next entry position stays on it
            cursor_.Seek(at);
            stopped_ = true;
            return;
        case 0x04: halfWidth_ = true; return;
        case 0x05: halfWidth_ = false; return;
        case 0x09: Indent(); return;
        case 0x0A: LineBreak(); return;
        case 0x14:
        case 0x67: ColorChart(); return;
        case 0x15: ColorSwatch(); return;
        case 0x1C: cursor_.Skip(2); return;
        case 0x23: StartRepeat(0); return;
        case 0x24: {
            const uint16_t sign = cursor_.Bcd1();
            const int amount = cursor_.Bcd1();
            StartRepeat(sign == 1 ? amount : -amount);
            return;
        }
        case 0x2E: {
            const uint8_t byte = static_cast<uint8_t>(cursor_.Unit() & 0xFF);
            if (!Writing() || byte == 0) return;
            settings_.keyMode ? PutKeyByte(byte) : PutUnit(byte);
            EndRepeatGroup();
            return;
        }
        case 0x31: {
            const uint16_t argument = cursor_.Unit();
            const uint16_t width = cursor_.Bcd2();
            const uint16_t height = cursor_.Bcd2();
            // A closing unit above 255 is already the next code.
            if (cursor_.Request(2) && (cursor_.Data()[0] << 8 | cursor_.Data()[1]) <= 0xFF) cursor_.Skip(2);
            if (argument == 1) {
                Record(RecordType::GraphicBlockStart, kOutputGraphics);
            } else {
                MonoGraphic(width, height);
            }
            return;
        }
        case 0x32:
        case 0x42:
            if (attributes_ & kGraphicBlock) {
                ImageAreaStart(kLinkImageArea, 1);
            } else {
                ReferenceStart();
            }
            return;
        case 0x33:
            if (attributes_ & kGraphicBlock) {
                ImageAreaStart(kLinkImageAreaSound, 0);
            } else {
                xaSoundRecord_ = StartLink(RecordType::XaSoundStart, kOutputSounds, kLinkXaSound);
            }
            return;
        case 0x35: cursor_.Skip(2 * 2 + 8); return;
        case 0x39: cursor_.Skip(44); return;
        case 0x3B: skippingGraphicBlocks_ = false; return;
        case 0x5B: skippingGraphicBlocks_ = true; return;
        case 0x3C:
        case 0x4D: ColorGraphic(); return;
        case 0x3F:
        case 0x43: ReferenceStart(); return;
        case 0x41:
            if (cursor_.Unit() >> 8 == 0x01) ChangeAttributes(AttrBlue, AttrBlue);
            return;
        case 0x44: {
            cursor_.Unit();
            const uint32_t width = cursor_.Bcd4();
            const uint32_t height = cursor_.Bcd4();
            MonoGraphic(width, height);
            return;
        }
        case 0x45: GraphicBlock(); return;
        case 0x48: cursor_.Skip(10); return;
        case 0x4A: PcmSound(); return;
        case 0x4B: PagedReference(at); return;
        case 0x4C: cursor_.Unit(); return;
        case 0x4F: GraphicMenuItem(); return;
        case 0x51: MonochromeEnd(); return;
        case 0x52:
        case 0x5F:
        case 0x62:
        case 0x63: ReferenceEnd(code); return;
        case 0x53: XaSoundEnd(); return;
        case 0x5C:
        case 0x6D: ColorGraphicEnd(); return;
        case 0x64:
            MonoImage(cursor_.BcdPosition());
            monochromePending_ = false;
            return;
        case 0x65:
            if (attributes_ & kGraphicBlock) {
                attributes_ &= ~kGraphicBlock;
                stopped_ = true;
            }
            return;
        case 0x6A: EndLink(RecordType::PcmLinkEnd, kOutputSounds); return;
        case 0x6B:
            EndLink(RecordType::LinkEnd, kOutputReferences);
            referenceRecord_ = kNone;
            return;
        case 0x6C: stopped_ = true; return;
        case 0x6F: ImageAreaEnd(); return;
        case 0xA2: {
            // An argument outside the table keeps the colour, but still says so.
            const uint16_t argument = cursor_.Unit();
            uint32_t colour = colour_;
            if (argument - unsigned{kFirstColorArgument} < kColorTable.size()) {
                size_t row = argument - kFirstColorArgument;
                if (attributes_ & AttrReverse) row = kColorTable.size() - 1 - row;
                colour = kColorTable[row];
            }
            SetColor(colour);
            return;
        }
        case 0xA3: SetColor(0); return;
        case 0xE0: {
            const uint32_t bits = cursor_.Unit() == 1 ? AttrBlue | AttrItalic : AttrBlue | AttrBold;
            ChangeAttributes(bits | (attributes_ & (AttrSubscript | AttrSuperscript)), bits);
            return;
        }
        case 0xE1: {
            const uint32_t set = attributes_ & (AttrItalic | AttrBold | AttrBlue);
            if (set) ChangeAttributes(set, 0);
            return;
        }
        case 0xFB: attributes_ |= kHidden; return;
        case 0xFC: attributes_ &= ~kHidden; return;
        default: ReportUnknown(code);
    }
}

void TextDecoder::Indent() {
    const unsigned level = IndentLevel(cursor_.Unit());
    if (baseIndent_ == 0) baseIndent_ = level;
    ChangeAttributes(AttrIndent | AttrIndentLevel, level == 0 ? 0 : level - 1);
}

void TextDecoder::LineBreak() {
    ++lineBreaks_;
    if (settings_.newlineBudget > 0) {
        if (lineBreaks_ >= settings_.newlineBudget) {
            stopped_ = true;
            return;
        }
    } else if (EndsEntry()) {
        // Decoding to a stop position runs across entries as one text.
        if (settings_.stopPosition < 0 || settings_.keyMode) stopped_ = true;
        return;
    }
    if (!Writing()) return;
    if (settings_.keyMode) {
        PutKeyByte('\n');
    } else {
        Record(RecordType::LineBreak, 0);
    }
}

bool TextDecoder::EndsEntry() {
    if (attributes_ & kGraphicBlock) return false;
    cursor_.Request(kLookaheadBytes);
    return EntryBoundaryAhead(cursor_.Data(), std::min(cursor_.Available(), kLookaheadBytes), baseIndent_,
                              settings_.latin);
}

void TextDecoder::ReferenceStart() {
    referenceRecord_ = StartLink(RecordType::ReferenceStart, kOutputReferences, kLinkReference);
}

void TextDecoder::ReferenceEnd(uint8_t code) {
    const uint32_t target = cursor_.BcdPosition();
    if (code == 0x62 && (attributes_ & kGraphicBlock)) {
        if (imageAreaRecord_ != kNone) PutField(*list_, imageAreaRecord_, record::ImageArea::kTarget, target);
        ImageAreaEnd();
        return;
    }
    if (referenceRecord_ != kNone) PutField(*list_, referenceRecord_, record::ReferenceStart::kTarget, target);
    referenceRecord_ = kNone;
    EndLink(RecordType::LinkEnd, kOutputReferences);
    // These two continue the text at the position they name, and come back
    // at the next monochrome end code.
    if ((code == 0x52 || code == 0x5F) && !(attributes_ & kGraphicBlock)) Jump(target, true);
}

void TextDecoder::ImageAreaStart(uint32_t linkKind, uint8_t iconFlag) {
    const uint16_t x = cursor_.Bcd2();
    const uint16_t y = cursor_.Bcd2();
    imageAreaRecord_ = StartLink(RecordType::ImageArea, kOutputGraphicMenu, linkKind);
    if (imageAreaRecord_ == kNone) return;
    PutField(*list_, imageAreaRecord_, record::ImageArea::kX, x);
    PutField(*list_, imageAreaRecord_, record::ImageArea::kY, y);
    PutField(*list_, imageAreaRecord_, record::ImageArea::kIconFlag, iconFlag);
}

void TextDecoder::GraphicMenuItem() {
    cursor_.Skip(6);
    const uint16_t x = cursor_.Bcd2();
    const uint16_t y = cursor_.Bcd2();
    const uint16_t width = cursor_.Bcd2();
    const uint16_t height = cursor_.Bcd2();
    cursor_.BcdPosition();
    cursor_.BcdPosition();
    const uint32_t target = cursor_.BcdPosition();
    imageAreaRecord_ = StartLink(RecordType::ImageArea, kOutputGraphicMenu, kLinkImageArea);
    if (imageAreaRecord_ == kNone) return;
    PutField(*list_, imageAreaRecord_, record::ImageArea::kX, x);
    PutField(*list_, imageAreaRecord_, record::ImageArea::kY, y);
    PutField(*list_, imageAreaRecord_, record::ImageArea::kHeight, height);
    PutField(*list_, imageAreaRecord_, record::ImageArea::kWidth, width);
    PutField(*list_, imageAreaRecord_, record::ImageArea::kTarget, target);
}

void TextDecoder::ImageAreaEnd() {
    EndLink(RecordType::ImageAreaEnd, kOutputGraphicMenu);
    imageAreaRecord_ = kNone;
}

// Sound mode, then the start and end of the clip as BCD minute, second and
// frame, written into the record that the start code opened.
void TextDecoder::XaSoundEnd() {
    XaSoundRequest clip;
    clip.soundMode = cursor_.Unit();
    for (SoundTime* time : {&clip.start, &clip.end}) {
        for (uint8_t* part : {&time->minute, &time->second, &time->frame}) *part = static_cast<uint8_t>(cursor_.Bcd1());
    }
    if (attributes_ & kGraphicBlock) {
        if (imageAreaRecord_ != kNone) PutField(*list_, imageAreaRecord_, record::ImageArea::kSound, clip);
        ImageAreaEnd();
    } else {
        if (xaSoundRecord_ != kNone) PutField(*list_, xaSoundRecord_, record::XaSoundStart::kSound, clip);
        EndLink(RecordType::XaLinkEnd, kOutputSounds);
        xaSoundRecord_ = kNone;
    }
}

void TextDecoder::PcmSound() {
    const uint16_t kind = cursor_.Unit();
    const uint16_t format = cursor_.Unit();
    const uint32_t start = cursor_.BcdPosition();
    const uint32_t end = cursor_.BcdPosition();
    const size_t record = StartLink(RecordType::PcmSoundStart, kOutputSounds, kLinkPcmSound);
    if (record == kNone) return;
    PutField(*list_, record, record::PcmSoundStart::kKind, kind);
    PutField(*list_, record, record::PcmSoundStart::kFormat, format);
    PutField(*list_, record, record::PcmSoundStart::kStart, start);
    // An end before the start is damage, not a four-gigabyte sound.
    PutField(*list_, record, record::PcmSoundStart::kLength, end > start ? end - start : 0);
}

void TextDecoder::PagedReference(uint32_t at) {
    const uint32_t target = cursor_.BcdPosition();
    if (settings_.ebBook && PagedReferenceIsVoid()) return;
    if (book_.IndexIdAt(at) == kIndexImageMenu) {
        Jump(target, false);
    } else {
        referenceRecord_ = StartLink(RecordType::ReferenceStart, kOutputReferences, kLinkReference);
        if (referenceRecord_ != kNone) PutField(*list_, referenceRecord_, record::ReferenceStart::kTarget, target);
    }
}

// EB books mark a paged reference as void by a zero top byte in the 32-bit
// value after its end code.
bool TextDecoder::PagedReferenceIsVoid() {
    const uint32_t start = cursor_.Position();
    bool isVoid = false;
    try {
        while (cursor_.Position() - start < kPagedReferenceLookahead) {
            const Code code = NextCode();
            if (code.IsEnd()) break;
            if (code.IsControl(0x6B)) {
                isVoid = cursor_.Unit() >> 8 == 0;
                cursor_.Unit();
                break;
            }
        }
    } catch (const BookDataError&) {
        // The end of the file before the end code: nothing says it is void.
    }
    cursor_.Seek(start);
    return isVoid;
}

void TextDecoder::MonoGraphic(uint32_t width, uint32_t height) {
    Record(RecordType::MonoGraphicStart, kOutputGraphics);
    monochromePending_ = true;
    monochromeWidth_ = width;
    monochromeHeight_ = height;
}

void TextDecoder::MonoImage(uint32_t position) {
    const size_t record = Record(RecordType::MonoImage, kOutputGraphics);
    if (record == kNone) return;
    PutField(*list_, record, record::MonoImage::kPosition, position);
    PutField(*list_, record, record::MonoImage::kWidth, monochromeWidth_);
    PutField(*list_, record, record::MonoImage::kHeight, monochromeHeight_);
}

// Ends a monochrome graphic, or a colour graphic whose end code did not come;
// then returns from where a continued reference had jumped.
void TextDecoder::MonochromeEnd() {
    const uint32_t position = cursor_.BcdPosition();
    if (colorGraphicPending_) {
        ColorGraphicEnd();
    } else if (monochromePending_) {
        MonoImage(position);
        monochromePending_ = false;
    }
    if (returnPosition_) {
        cursor_.Seek(*returnPosition_);
        returnPosition_.reset();
    }
}

void TextDecoder::ColorGraphic() {
    colorGraphicKind_ = cursor_.Unit() & kGraphicKindMask;
    cursor_.Skip(10);
    colorGraphicPosition_ = cursor_.BcdPosition();
    colorGraphicPending_ = true;
    Record(colorGraphicKind_ == kJpegGraphicKind ? RecordType::GraphicBlockStart : RecordType::ColorGraphicStart,
           kOutputGraphics);
}

void TextDecoder::ColorGraphicEnd() {
    if (!colorGraphicPending_) return;
    colorGraphicPending_ = false;
    const bool jpeg = colorGraphicKind_ == kJpegGraphicKind;
    const size_t record = Record(jpeg ? RecordType::JpegImage : RecordType::BmpImage, kOutputGraphics);
    if (record == kNone) return;
    if (jpeg) {
        PutField(*list_, record, record::JpegImage::kPosition, colorGraphicPosition_);
        PutField(*list_, record, record::JpegImage::kGraphicKind, colorGraphicKind_);
    } else {
        PutField(*list_, record, record::BmpImage::kPosition, colorGraphicPosition_);
    }
}

// Entries in the text area lay graphic blocks out inline; elsewhere (menus)
// a graphic block is the whole page, and its end ends the decoding.
void TextDecoder::GraphicBlock() {
    cursor_.Unit();
    if (!skippingGraphicBlocks_) {
        if (!settings_.startedInTextArea) attributes_ |= kGraphicBlock;
        return;
    }
    while (!AtStop()) {
        const Code code = NextCode();
        if (code.IsEnd() || code.IsControl(0x65)) return;
    }
}

// The chart number is held in BCD digits in the low bytes of 0x1Exx units.
void TextDecoder::ColorChart() {
    uint32_t number = 0;
    while (cursor_.Request(2) && cursor_.Data()[0] == kChartDigitsLead) {
        const uint8_t digits = cursor_.Data()[1];
        number = number * 100 + (digits >> 4) * 10 + (digits & 0x0F);
        cursor_.Advance(2);
    }
    const std::optional<std::string> name = ColorChartName(number);
    swatchColour_ = name ? MunsellToRgb(*name) : 0;
    if (!name) return;
    const std::u16string text =
        u"\n色見本（マンセル色票" + std::u16string(name->begin(), name->end()) + u"）\n";
    InsertText(text);
}

std::optional<std::string> TextDecoder::ColorChartName(uint32_t number) {
    const SubbookIndexEntry* chart = book_.FindIndex(kIndexColorChart);
    if (!chart || number == 0) return std::nullopt;
    const uint64_t records = uint64_t{chart->blockCount} * kBlockSize / kColorChartRecordSize;
    if (number > records) return std::nullopt;
    const uint64_t position =
        uint64_t{BlockPosition(chart->startBlock)} + (number - 1) * uint64_t{kColorChartRecordSize};
    if (position + kColorChartRecordSize > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;

    const uint32_t resume = cursor_.Position();
    cursor_.Seek(static_cast<uint32_t>(position));
    std::optional<std::string> name;
    if (cursor_.Request(kColorChartRecordSize)) {
        name = EbcdicName(std::string_view(reinterpret_cast<const char*>(cursor_.Data()), kColorChartRecordSize));
    }
    cursor_.Seek(resume);
    if (name && name->empty()) name.reset();  // an unused record
    return name;
}

void TextDecoder::ColorSwatch() {
    const size_t record = Record(RecordType::ColorSwatch, kOutputAttributes);
    if (record != kNone) {
        PutField(*list_, record, record::ColorSwatch::kRed, swatchColour_ >> 16 & 0xFF);
        PutField(*list_, record, record::ColorSwatch::kGreen, swatchColour_ >> 8 & 0xFF);
        PutField(*list_, record, record::ColorSwatch::kBlue, swatchColour_ & 0xFF);
    }
    InsertText(u"\n");
}

void TextDecoder::StartRepeat(int count) {
    const size_t record = Record(RecordType::RepeatStart, kOutputAttributes);
    if (record == kNone) return;
    PutField(*list_, record, record::RepeatStart::kCount, static_cast<int16_t>(count));
    repeatPending_ = true;
}

void TextDecoder::SetColor(uint32_t colour) {
    colour_ = colour;
    const size_t record = Record(RecordType::SetColor, kOutputAttributes);
    if (record != kNone) PutField(*list_, record, record::SetColor::kColour, colour);
}

// Told once per decoding: a damaged entry would otherwise bring one message
// for every stray byte.
void TextDecoder::ReportUnknown(uint8_t code) {
    if (unknownReported_) return;
    unknownReported_ = true;
    char text[128];
    std::snprintf(text, sizeof text, kUnknownControlCodeFormat, code);
    notifier_.Notify(kErrorCaption, text, NoticeIcon::Error);
}

bool TextDecoder::Enabled(uint32_t option) const {
    if (option == kOutputGraphicMenu) {
        return (settings_.options & kOutputGraphicMenu) && (settings_.options & (kOutputReferences | kOutputSounds));
    }
    return option == 0 || (settings_.options & option) != 0;
}

// Whether `units` more units fit before the end unit.
bool TextDecoder::Room(size_t units) {
    if ((list_->size() + units + 1) * sizeof(uint16_t) <= settings_.capacity) return true;
    Overflow();
    return false;
}

void TextDecoder::Overflow() {
    if (!stopped_) notifier_.Notify(kErrorCaption, kOutOfMemoryText, NoticeIcon::Error);
    stopped_ = true;
}

void TextDecoder::PutUnit(char16_t unit) {
    FlushLatinRun();
    if (Room(1)) list_->push_back(unit);
}

void TextDecoder::PutText(std::u16string_view text) {
    for (const char16_t unit : text) PutUnit(unit);
}

void TextDecoder::PutKeyByte(uint8_t byte) {
    if (keyLength_ >= KeyLimit()) {
        Overflow();
        return;
    }
    GrowKey(keyLength_ + 1);
    (*key_)[keyLength_++] = static_cast<char>(byte);
}

// Text the decoder adds of its own; counts as one character for a repeat group.
void TextDecoder::InsertText(std::u16string_view text) {
    if (!Writing()) return;
    if (settings_.keyMode) {
        InsertKeyText(text);
        return;
    }
    for (const char16_t unit : text) {
        if (unit == u'\n') {
            Record(RecordType::LineBreak, 0);
        } else {
            PutUnit(unit);
        }
    }
    EndRepeatGroup();
}

// Inserted text in the key form of the book's characters.
void TextDecoder::InsertKeyText(std::u16string_view text) {
    std::string sjis = ToSjis(text);
    if (settings_.latin) {
        for (const char byte : sjis) byte == '\n' ? PutKeyByte('\n') : LatinCharacter(static_cast<uint8_t>(byte));
        return;
    }
    const std::optional<std::string> jis = SjisStringToJis(sjis);
    if (!jis) return;
    for (size_t i = 0; i < jis->size();) {
        const auto byte = static_cast<uint8_t>((*jis)[i]);
        if (byte < ' ') {
            if (byte == '\n') PutKeyByte('\n');
            ++i;
            continue;
        }
        if (i + 1 < jis->size()) JisCharacter(static_cast<uint16_t>(byte << 8 | static_cast<uint8_t>((*jis)[i + 1])));
        i += 2;
    }
}

size_t TextDecoder::Record(RecordType type, uint32_t option) {
    if (settings_.keyMode || !Writing() || !Enabled(option)) return kNone;
    FlushLatinRun();
    if (!Room(RecordBytes(type) / 2)) return kNone;
    return AppendRecord(*list_, type);
}

void TextDecoder::ChangeAttributes(uint32_t mask, uint32_t values, uint32_t option) {
    attributes_ = (attributes_ & ~mask) | values;
    if (settings_.keyMode) return;
    const size_t record = Record(RecordType::SetAttributes, option);
    if (record == kNone) return;
    PutField(*list_, record, record::SetAttributes::kMask, mask);
    PutField(*list_, record, record::SetAttributes::kValues, values);
}

// Links open with their record and then the link attributes, and close with
// their end record before the attributes go, so that a renderer closing the
// region still sees its kind.
size_t TextDecoder::StartLink(RecordType type, uint32_t option, uint32_t kind) {
    const size_t record = Record(type, option);
    ChangeAttributes(kLinkBits, AttrInLink | kind << 4, option);
    return record;
}

void TextDecoder::EndLink(RecordType type, uint32_t option) {
    Record(type, option);
    ChangeAttributes(kLinkBits, 0, option);
}

void TextDecoder::EndRepeatGroup() {
    if (!repeatPending_) return;
    repeatPending_ = false;
    Record(RecordType::RepeatEnd, kOutputAttributes);
}

void TextDecoder::FlushLatinRun() {
    if (latinRun_.empty()) return;
    const std::u16string text = ToUtf16(latinRun_);
    latinRun_.clear();
    for (const char16_t unit : text) {
        if (!Room(1)) return;
        list_->push_back(unit);
    }
}

}  // namespace

Status DecodeStream(const DecoderSources& sources, const DecodeSettings& settings, DisplayList* list,
                    std::string* key) {
    if (settings.keyMode) {
        key->clear();
    } else {
        list->clear();
    }
    return TextDecoder(sources, settings, list, key).Run();
}

namespace {

// Finds the control codes among the units of `bytes` (from a unit
// boundary), sixteen bytes at a time: characters, and units key mode drops,
// are passed over without a look at each.
class ControlUnits {
public:
    ControlUnits(std::span<const uint8_t> bytes, size_t limit) : bytes_(bytes), limit_(limit) {}

    // The first control code at or after the unit boundary `at`, or the limit.
    size_t Next(size_t at) {
        while (at + 2 <= limit_) {
            if (at < blockStart_ || at >= blockStart_ + 16) Load(at);
            const unsigned pending = leads_ & (~0u << (at - blockStart_));
            if (pending != 0) return blockStart_ + static_cast<size_t>(__builtin_ctz(pending));
            at = blockStart_ + 16;
        }
        return limit_;
    }

private:
    // The unit starts of the sixteen bytes from `at` that hold 0x1F, and
    // none at or past the limit.
    void Load(size_t at) {
        blockStart_ = at;
        leads_ = 0;
#if defined(__SSE2__)
        if (at + 16 <= bytes_.size()) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bytes_[at]));
            leads_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(kControlLead)))) &
                     0x5555u;
        } else
#endif
        {
            for (size_t i = 0; i < 16 && at + i < bytes_.size(); i += 2)
                if (bytes_[at + i] == kControlLead) leads_ |= 1u << i;
        }
        if (limit_ < at + 16) leads_ &= (1u << (limit_ - at)) - 1;
    }

    std::span<const uint8_t> bytes_;
    size_t limit_;
    size_t blockStart_ = SIZE_MAX / 2;
    unsigned leads_ = 0;
};

}  // namespace

std::optional<SkimmedEntry> SkimEntry(std::span<const uint8_t> bytes, size_t stop) {
    const size_t limit = std::min(stop, bytes.size());
    ControlUnits codes(bytes, limit);
    unsigned baseIndent = 0;
    for (size_t at = codes.Next(0); at + 2 <= limit; at = codes.Next(at)) {
        const uint8_t code = bytes[at + 1];
        const size_t next = at + 2;
        switch (code) {
            case 0x03: return SkimmedEntry{at, true};
            case 0x0A:
                if (next + kLookaheadBytes > bytes.size()) return std::nullopt;
                if (EntryBoundaryAhead(bytes.data() + next, kLookaheadBytes, baseIndent, false))
                    return SkimmedEntry{next, false};
                at = next;
                continue;
            case 0x09:
                if (next + 2 > limit) return std::nullopt;
                if (baseIndent == 0) baseIndent = IndentLevel(UnitAt(&bytes[next]));
                at = next + 2;
                continue;
            case 0x4C: at = next + 2; continue;
            default: {
                const int pass = kCodeTable.keyPassBytes[code];
                if (pass < 0) return std::nullopt;
                at = next + static_cast<size_t>(pass);
            }
        }
    }
    return std::nullopt;
}

}  // namespace eb
