#pragma once
#include <QImage>

#include "Gaiji.h"

namespace eb {

// A gaiji glyph as a one-bit image in its natural size: the glyph's clear
// bits (its ink) take `ink`, its set bits (background) `paper`. Null when
// the glyph's rows cannot hold its size.
QImage GlyphImage(const GaijiGlyph& glyph, QRgb ink, QRgb paper);

// A glyph `size` layout pixels high and as wide as its proportions make it,
// drawn at `ratio` device pixels per layout pixel: black ink over transparent
// paper, smoothed where it shrinks, its dots kept sharp where it grows. Null
// when the glyph cannot be made.
QImage ProportionalGlyphImage(const GaijiGlyph& glyph, int size, int ratio = 1);

// `glyph` (ink over transparent paper) in the colour `ink`.
QImage InkedGlyph(const QImage& glyph, QRgb ink);

}  // namespace eb
