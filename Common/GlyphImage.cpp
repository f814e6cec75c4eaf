/*
 * Turns a gaiji glyph's packed one-bit rows into Qt images. GlyphImage copies the rows into a mono
 * image with a two-entry colour table. ProportionalGlyphImage builds on it, scaling
 * black-on-transparent dots to a layout height at a device ratio, and InkedGlyph recolours such an
 * image.
 */
#include "GlyphImage.h"

#include <algorithm>
#include <cstring>

#include <QPainter>

namespace eb {

QImage GlyphImage(const GaijiGlyph& glyph, QRgb ink, QRgb paper) {
    QImage image(glyph.advance, glyph.height, QImage::Format_Mono);
    // Each row must cover `advance` bits and the buffer must hold `height` full rows; an advance
    // of 17, for instance, needs at least 3 bytes per row.
    if (image.isNull() || glyph.bytesPerRow * 8 < glyph.advance ||
        glyph.rows.size() < size_t(glyph.bytesPerRow) * size_t(glyph.height))
        return {};
    for (int y = 0; y < glyph.height; ++y)
        std::memcpy(image.scanLine(y), glyph.rows.data() + size_t(y) * glyph.bytesPerRow,
                    std::min<size_t>(glyph.bytesPerRow, size_t(image.bytesPerLine())));
    // Bit value 0 picks the first table entry, so clear bits take `ink` and set bits `paper`.
    image.setColorTable({ink, paper});
    return image;
}

QImage ProportionalGlyphImage(const GaijiGlyph& glyph, int size, int ratio) {
    if (glyph.height <= 0 || size <= 0 || ratio <= 0) return {};
    const QImage dots = GlyphImage(glyph, qRgba(0, 0, 0, 255), qRgba(0, 0, 0, 0));
    if (dots.isNull()) return {};
    // The width is worked out in layout pixels, so the glyph takes the same
    // room at every ratio.
    const int width = std::max(1, (glyph.advance * size + glyph.height / 2) / glyph.height);
    // For example, advance 24, height 16 and size 20 give width (480 + 8) / 16 = 30; at ratio 2
    // the image is 60 by 40 device pixels.
    const int deviceSize = size * ratio;
    const auto mode = deviceSize < glyph.height ? Qt::SmoothTransformation : Qt::FastTransformation;
    QImage image = dots.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(width * ratio, deviceSize, Qt::IgnoreAspectRatio, mode);
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage InkedGlyph(const QImage& glyph, QRgb ink) {
    QImage inked = glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&inked);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn keeps each pixel's alpha and replaces only its colour.
    painter.fillRect(inked.rect(), QColor::fromRgb(ink));
    return inked;
}

}  // namespace eb
