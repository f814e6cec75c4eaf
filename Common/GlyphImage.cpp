#include "GlyphImage.h"

#include <algorithm>
#include <cstring>

namespace eb {

QImage GlyphImage(const GaijiGlyph& glyph, QRgb ink, QRgb paper) {
    QImage image(glyph.advance, glyph.height, QImage::Format_Mono);
    if (image.isNull() || glyph.bytesPerRow * 8 < glyph.advance ||
        glyph.rows.size() < size_t(glyph.bytesPerRow) * size_t(glyph.height))
        return {};
    for (int y = 0; y < glyph.height; ++y)
        std::memcpy(image.scanLine(y), glyph.rows.data() + size_t(y) * glyph.bytesPerRow,
                    std::min<size_t>(glyph.bytesPerRow, size_t(image.bytesPerLine())));
    image.setColorTable({ink, paper});
    return image;
}

}  // namespace eb
