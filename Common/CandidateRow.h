#pragma once
#include <functional>
#include <optional>

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

#include "DisplayList.h"
#include "Gaiji.h"

namespace eb {

// One row of the candidate list: the book's title in column 0 and the hit's
// heading (text with GaijiChar records) in column 1.
struct CandidateRow {
    QString title;
    std::optional<DisplayList> heading;  // none: `fallbackText` shows instead
    QString fallbackText;
};

struct CandidateRowState {
    bool selected = false;
    bool focused = false;  // the row has the focus and the list holds the input focus
};

// The colours a row borrows from the platform and from its list.
struct CandidateRowColours {
    QColor highlight;
    QColor highlightText;
    QColor background;
};

// Font of the candidate rows: fixed, not the content font setting.
inline constexpr const char* kCandidateFontFace = "ＭＳ Ｐゴシック";
inline constexpr int kCandidateFontHeight = 9;

using GlyphFinder = std::function<std::optional<GaijiGlyph>(uint16_t code, bool wide)>;

// Paints one candidate row into `row`; column 0 is `column0Width` pixels
// wide, column 1 takes the rest. `antialias` follows the content font's
// smoothing setting.
void DrawCandidateRow(QPainter& painter, const QRect& row, int column0Width, const CandidateRow& candidate,
                      CandidateRowState state, const CandidateRowColours& colours, const GlyphFinder& findGlyph,
                      bool antialias);

}  // namespace eb
