/*
 * Test helpers that let display tests run with no screen: a window whose client size and pixel
 * ratio are plain public fields, a scroll bar that records what the display last set on it, a
 * chainable builder of display lists, and generators of BMP and JPEG bytes for the image decoders.
 * ListBuilder appends UTF-16 units and records to one growing list. Done hands back a terminated
 * copy, so one builder can keep going after it. Tests change FixedWindow's fields between layouts,
 * and the display sees the change because it holds a pointer to the window.
 */
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "DisplayList.h"
#include "EBDisplay.h"

// Failures show texts as text, not as arrays of units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace displaytest {

// A window of a fixed client size for a display that never reaches a screen.
class FixedWindow : public eb::DisplayWindow {
public:
    // Size and ratio are public and read on each call, so a test can resize the window between
    // layouts or draws without making a new one.
    explicit FixedWindow(QSize size, qreal ratio = 1.0) : size(size), ratio(ratio) {}
    QSize ClientSize() const override { return size; }
    qreal DevicePixelRatio() const override { return ratio; }
    QSize size;
    qreal ratio;
};

// A scroll bar that keeps what it was told.
class RecordingScrollBar : public eb::ScrollBar {
public:
    explicit RecordingScrollBar(int thickness = 16) : thickness(thickness) {}
    // Each call overwrites the stored description, so only the last one applied can be checked.
    void Apply(const eb::ScrollDescription& applied) override { description = applied; }
    bool IsShown() const override { return shown; }
    void SetShown(bool show) override { shown = show; }
    int Thickness() const override { return thickness; }

    int thickness;
    bool shown = false;
    eb::ScrollDescription description;
};

// Display lists written the way the decoder writes them.
class ListBuilder {
public:
    // Text units go straight into the list with no record around them, one list element per UTF-16
    // unit.
    ListBuilder& Text(const std::u16string& text) {
        list.insert(list.end(), text.begin(), text.end());
        return *this;
    }
    ListBuilder& Break() { return Record(eb::RecordType::LineBreak); }
    ListBuilder& Attributes(uint32_t mask, uint32_t values) {
        eb::AppendSetAttributes(list, mask, values);
        return *this;
    }
    // The width class is written as 2 whatever the code, so every glyph built here carries the
    // same class.
    ListBuilder& Gaiji(uint16_t code) {
        const size_t at = eb::AppendRecord(list, eb::RecordType::GaijiChar);
        eb::PutField(list, at, eb::record::GaijiChar::kCode, code);
        eb::PutField(list, at, eb::record::GaijiChar::kWidthClass, 2);
        return *this;
    }
    ListBuilder& Reference(uint32_t target) {
        const size_t at = eb::AppendRecord(list, eb::RecordType::ReferenceStart);
        eb::PutField(list, at, eb::record::ReferenceStart::kTarget, target);
        return *this;
    }
    ListBuilder& Swatch(uint8_t red, uint8_t green, uint8_t blue) {
        const size_t at = eb::AppendRecord(list, eb::RecordType::ColorSwatch);
        eb::PutField(list, at, eb::record::ColorSwatch::kRed, red);
        eb::PutField(list, at, eb::record::ColorSwatch::kGreen, green);
        eb::PutField(list, at, eb::record::ColorSwatch::kBlue, blue);
        return *this;
    }
    ListBuilder& Repeat(int16_t count) {
        const size_t at = eb::AppendRecord(list, eb::RecordType::RepeatStart);
        eb::PutField(list, at, eb::record::RepeatStart::kCount, count);
        return *this;
    }
    ListBuilder& Color(uint32_t rrggbb) {
        const size_t at = eb::AppendRecord(list, eb::RecordType::SetColor);
        eb::PutField(list, at, eb::record::SetColor::kColour, rrggbb);
        return *this;
    }
    // Only MonoImage stores width and height. BmpImage stores just the position, and any other
    // type falls through to the JPEG position field, so width and height are ignored for it.
    ListBuilder& Picture(eb::RecordType type, uint32_t offset, uint32_t width = 0, uint32_t height = 0) {
        const size_t at = eb::AppendRecord(list, type);
        switch (type) {
            case eb::RecordType::MonoImage:
                eb::PutField(list, at, eb::record::MonoImage::kPosition, offset);
                eb::PutField(list, at, eb::record::MonoImage::kWidth, width);
                eb::PutField(list, at, eb::record::MonoImage::kHeight, height);
                break;
            case eb::RecordType::BmpImage: eb::PutField(list, at, eb::record::BmpImage::kPosition, offset); break;
            default: eb::PutField(list, at, eb::record::JpegImage::kPosition, offset);
        }
        return *this;
    }
    ListBuilder& Record(eb::RecordType type) {
        eb::AppendRecord(list, type);
        return *this;
    }
    // The terminating 0 goes on a copy, so the builder's own list stays open. A test can pop the 0
    // off a result and keep appending records after it.
    eb::DisplayList Done() {
        eb::DisplayList done = list;
        done.push_back(0);
        return done;
    }
    // Public and unterminated, so a test can seed the builder with a list it built by hand.
    eb::DisplayList list;
};

// A 24-bit Windows bitmap with no colour table, behind the 8 bytes a book
// stores before it. Pixels come as a function of x and y.
inline std::vector<uint8_t> BmpBytes(int width, int height, QRgb (*pixel)(int, int)) {
    // Each row of 3 bytes per pixel is rounded up to a multiple of 4. For example, width 7 gives
    // 21 bytes, padded to 24.
    const int stride = (width * 3 + 3) / 4 * 4;
    // 54 bytes is the 14-byte file header plus the 40-byte info header, so the pixels follow
    // directly with no colour table.
    const uint32_t dataOffset = 54;
    const uint32_t fileSize = dataOffset + uint32_t(stride * height);
    // The whole buffer starts zeroed, which leaves compression, resolution and colour counts at 0
    // and blanks the 8 leading bytes and the row padding.
    std::vector<uint8_t> bytes(8 + fileSize, 0);
    uint8_t* b = bytes.data() + 8;
    // Writes a little-endian 32-bit value, as BMP headers require.
    auto put32 = [](uint8_t* at, uint32_t v) {
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(b + 2, fileSize);
    put32(b + 10, dataOffset);
    put32(b + 14, 40);
    put32(b + 18, uint32_t(width));
    // A positive height marks the rows as stored bottom-up.
    put32(b + 22, uint32_t(height));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Because rows are bottom-up, pixel row y lands in stored row height-1-y. With height
            // 5, y=0 is written last in the file.
            uint8_t* p = b + dataOffset + (height - 1 - y) * stride + x * 3;
            const QRgb c = pixel(x, y);
            // BMP stores each pixel as blue, green, red.
            p[0] = uint8_t(qBlue(c));
            p[1] = uint8_t(qGreen(c));
            p[2] = uint8_t(qRed(c));
        }
    return bytes;
}

// Encodes at quality 95 through an in-memory buffer. The save result is not checked, so a failed
// encode yields an empty vector.
inline std::vector<uint8_t> JpegBytes(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return std::vector<uint8_t>(data.begin(), data.end());
}

}  // namespace displaytest
