/*
 * Turns decoder output into comparable text and builds the books the decoder tests read.
 * StreamBook lays each form into its own block, followed by an end code, under one index entry.
 * BookOnDisk writes such a spec to a temporary directory, scans it and selects subbook 0. Display
 * and Key then seek to a position, decode and keep the status for lastStatus(). Describe walks a
 * display list with DisplayItems and formats each record from its raw units at fixed byte offsets,
 * checking every record length and the end unit. KeyOf builds expected key bytes from UTF-8
 * through Shift JIS and JIS.
 */
#include "DecoderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "Catalog.h"
#include "Codes.h"

namespace dectest {
namespace {

using eb::RecordType;

// Record sizes as the renderer steps over them, written out independently of
// the library's own table.
size_t ExpectedBytes(RecordType type) {
    // Sizes are in bytes and include the three-unit header of marker, type and length, so the
    // default of 6 is a header with no fields. SetAttributes is 14: the header plus the two 32-bit
    // words DescribeRecord reads at bytes 6 and 10.
    switch (type) {
        case RecordType::SetAttributes: return 14;
        case RecordType::GaijiChar: return 10;
        case RecordType::ReferenceStart: return 10;
        case RecordType::ImageArea: return 28;
        case RecordType::PcmSoundStart: return 18;
        case RecordType::XaSoundStart: return 14;
        case RecordType::BmpImage: return 10;
        case RecordType::MonoImage: return 18;
        case RecordType::JpegImage: return 22;
        case RecordType::SetColor: return 10;
        case RecordType::ColorSwatch: return 12;
        case RecordType::RepeatStart: return 10;
        default: return 6;
    }
}

// Uppercase hex with no prefix or leading zeros, so 0 gives "0"; 16 chars hold any 32-bit value.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// A record's fields read straight from its units at their byte offsets,
// independently of the library's own field table.
struct RawRecord {
    // Borrowed list, so a RawRecord must not outlive the list it reads.
    const eb::DisplayList& list;
    // Unit index of the record's first unit, the marker; Type() reads the unit after it.
    size_t begin;

    RecordType Type() const { return static_cast<RecordType>(list[begin + 1]); }
    // Byte offset from the record start, in memory order within each unit, as the XA times and
    // icon flag are stored.
    uint8_t Byte(size_t at) const { return reinterpret_cast<const uint8_t*>(list.data() + begin)[at]; }
    // Byte offset halved to a unit index, so fields are read at even offsets.
    uint16_t Unit(size_t at) const { return list[begin + at / 2]; }
    // High half first: units 0x89AB and 0xCDEF give 0x89ABCDEF.
    uint32_t Word(size_t at) const { return uint32_t{Unit(at)} << 16 | Unit(at + 2); }
};

// Three consecutive bytes as "a:b:c", as in the XA time "0:2:30".
std::string Time(const RawRecord& item, size_t at) {
    return std::to_string(item.Byte(at)) + ":" + std::to_string(item.Byte(at + 1)) + ":" +
           std::to_string(item.Byte(at + 2));
}

// Field offsets are bytes from the record start, past the 6-byte header. Numbers print in decimal
// unless they go through Hex, which the attributes, gaiji codes, colours and swatches use.
std::string DescribeRecord(const RawRecord& item) {
    const auto n = [&](size_t at) { return std::to_string(item.Unit(at)); };
    const auto n32 = [&](size_t at) { return std::to_string(item.Word(at)); };
    switch (item.Type()) {
        case RecordType::LineBreak: return "<br>";
        case RecordType::SetAttributes: return "<attr " + Hex(item.Word(6)) + ":" + Hex(item.Word(10)) + ">";
        case RecordType::GaijiChar:
            return "<gaiji " + Hex(item.Unit(6)) + " w" + std::to_string(item.Byte(8)) + ">";
        case RecordType::ReferenceStart: return "<ref " + n32(6) + ">";
        case RecordType::LinkEnd: return "</ref>";
        // Width is read from byte 12 and height from byte 10: {area 10 20 30 40 6144} shows w=30
        // h=40.
        case RecordType::ImageArea:
            return "<area x=" + n(6) + " y=" + n(8) + " w=" + n(12) + " h=" + n(10) + " target=" + n32(14) +
                   " mode=" + n(18) + " " + Time(item, 20) + "-" + Time(item, 23) +
                   " icon=" + std::to_string(item.Byte(26)) + ">";
        case RecordType::ImageAreaEnd: return "</area>";
        case RecordType::PcmSoundStart:
            return "<pcm kind=" + n(6) + " format=" + n(8) + " start=" + n32(10) + " length=" + n32(14) + ">";
        case RecordType::PcmLinkEnd: return "</pcm>";
        case RecordType::XaSoundStart: return "<xa mode=" + n(6) + " " + Time(item, 8) + "-" + Time(item, 11) + ">";
        case RecordType::XaLinkEnd: return "</xa>";
        case RecordType::ColorGraphicStart: return "<colorgraphic>";
        case RecordType::BmpImage: return "<bmp " + n32(6) + ">";
        case RecordType::MonoGraphicStart: return "<monographic>";
        case RecordType::MonoImage: return "<mono " + n32(6) + " " + n32(10) + "x" + n32(14) + ">";
        case RecordType::GraphicBlockStart: return "<graphicblock>";
        case RecordType::JpegImage: return "<jpeg " + n32(6) + ">";
        case RecordType::SetColor: return "<color " + Hex(item.Word(6)) + ">";
        case RecordType::ColorSwatch:
            return "<swatch " + Hex(item.Unit(6)) + "," + Hex(item.Unit(8)) + "," + Hex(item.Unit(10)) + ">";
        case RecordType::RepeatStart:
            // The count is signed 16-bit, so a stored -2 prints as -2, not 65534.
            return "<repeat " + std::to_string(static_cast<int16_t>(item.Unit(6))) + " pass=" + n(8) + ">";
        case RecordType::RepeatEnd: return "</repeat>";
    }
    // A type the switch does not name still shows with its hex type, so it cannot slip through a
    // comparison.
    return "<record " + Hex(static_cast<uint16_t>(item.Type())) + ">";
}

}  // namespace

// Text runs are converted to UTF-8 as they stand. Every record is checked against ExpectedBytes
// twice, through its stored length unit and through the span the walk gave it. end tracks the unit
// after the last item, where the single zero end unit must sit. An empty decoding must still be
// exactly {0}, which shows as "".
std::string Describe(const eb::DisplayList& list) {
    std::string text;
    size_t end = 0;
    for (const eb::DisplayItem& item : eb::DisplayItems(list)) {
        if (item.IsText()) {
            text += eb::Utf16ToUtf8(item.Text());
        } else {
            text += DescribeRecord(RawRecord{list, item.begin()});
            // Unit 2 is the record's byte count; the item span is in units, hence the halving.
            if (list[item.begin() + 2] != ExpectedBytes(item.Type()) ||
                item.end() - item.begin() != ExpectedBytes(item.Type()) / 2) {
                text += "<bad length>";
            }
        }
        end = item.end();
    }
    // Exactly one unit may follow the last item, and it must be zero. An empty list fails this
    // check too, since end stays 0 and size is not 1.
    if (list.size() != end + 1 || list.back() != 0) text += "<bad end>";
    return text;
}

// Splits at each '\n' so the break is never passed to the conversion, then converts each line from
// UTF-8 to UTF-16 to Shift JIS to JIS. A failed line is flagged through EXPECT and adds nothing.
// Since start may equal the size, a final empty line is still visited. "a\n" gives the key of "a",
// then '\n', then nothing; "" gives an empty key.
std::string KeyOf(std::string_view utf8) {
    std::string key;
    for (size_t start = 0; start <= utf8.size();) {
        const size_t end = std::min(utf8.find('\n', start), utf8.size());
        const auto jis = eb::SjisStringToJis(eb::ToSjis(eb::Utf8ToUtf16(utf8.substr(start, end - start))));
        EXPECT_TRUE(jis.has_value()) << utf8;
        key += jis.value_or("");
        if (end < utf8.size()) key += '\n';
        start = end + 1;
    }
    return key;
}

// Every form gets its own block from kFirstStreamBlock on, so its position is StreamPosition(i).
ebmake::BookSpec StreamBook(const std::vector<std::string>& forms, ebmake::BookKind kind, bool latin) {
    ebmake::BookSpec plan;
    plan.kind = kind;
    plan.latin = latin;
    ebmake::SubbookSpec subbook;
    subbook.title = "decoder";
    subbook.directory = "DEC";
    for (size_t i = 0; i < forms.size(); ++i) {
        // Each stream ends with an end code, so that decoding stays in its block.
        subbook.blocks[kFirstStreamBlock + static_cast<uint32_t>(i)] = ebmake::EncodeText(forms[i] + "{code 03}", {}, latin);
    }
    // One index entry covers all the stream blocks; the max keeps a one-block text area even for
    // an empty form list.
    subbook.indexes.push_back({0x00, kFirstStreamBlock, static_cast<uint32_t>(std::max<size_t>(forms.size(), 1))});
    plan.subbooks.push_back(subbook);
    return plan;
}

// Members are built in declaration order before this body runs, so dir, notifier, context and book
// already exist. Write, scan and select failures count as test failures, but construction goes on.
BookOnDisk::BookOnDisk(const ebmake::BookSpec& plan) {
    ebmake::WriteBook(dir.path(), plan);
    EXPECT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    EXPECT_EQ(book.SelectSubbook(0), eb::Status::Ok);
}

// Sets the options and seeks before decoding into a fresh list. The status is kept, and the list
// is described even after a failure, when it shows as "".
std::string BookOnDisk::Display(uint32_t position, uint32_t options, int newlineBudget, int32_t stopPosition) {
    book.SetOutputOptions(options);
    book.file().Seek(static_cast<int32_t>(position));
    eb::DisplayList list;
    lastStatus_ = book.DecodeText(eb::kDecodeDisplay, list, newlineBudget, stopPosition);
    return Describe(list);
}

// Key decoding takes no output options, so none are set. The key bytes are returned unchanged.
std::string BookOnDisk::Key(uint32_t position, int newlineBudget, int32_t stopPosition) {
    book.file().Seek(static_cast<int32_t>(position));
    std::string key;
    lastStatus_ = book.DecodeKeyText(key, newlineBudget, stopPosition);
    return key;
}

// Each notice as "caption: text" in the order posted. Notices from every decoding so far
// accumulate here, since nothing clears them.
std::vector<std::string> BookOnDisk::NoticeTexts() const {
    std::vector<std::string> texts;
    for (const auto& notice : notifier.notices) texts.push_back(notice.caption + ": " + notice.text);
    return texts;
}

}  // namespace dectest
