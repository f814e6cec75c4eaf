#pragma once
#include <QImage>

#include "Gaiji.h"

namespace eb {

// A gaiji glyph as a one-bit image in its natural size: the glyph's clear
// bits (its ink) take `ink`, its set bits (background) `paper`. Null when
// the glyph's rows cannot hold its size.
QImage GlyphImage(const GaijiGlyph& glyph, QRgb ink, QRgb paper);

}  // namespace eb
