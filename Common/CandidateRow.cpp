/*
 * Paints one candidate row by hand. It fills the background by selection and focus state, draws
 * the title clipped to column 0, and draws the heading or the fallback text clipped to column 1.
 * The active row gets a dotted outline. Text runs use the fixed candidate font, external
 * characters are glyph bitmaps from the caller's GlyphFinder, and both advance one horizontal pen.
 */
#include "CandidateRow.h"

#include <QFontMetrics>

#include "GlyphImage.h"

namespace eb {
namespace {

constexpr int kColumnGap = 2;
constexpr int kWidestGaiji = 16;  // also the advance of a glyph the fonts lack
// Fill for a row that is selected while the list lacks the focus.
const QColor kUnfocusedSelection(180, 180, 180);
const QColor kTitleColour(0, 0, 255);
const QColor kHeadingColour(0, 0, 0);

QFont CandidateFont(bool antialias) {
    QFont font(QString::fromUtf8(kCandidateFontFace));
    font.setPixelSize(kCandidateFontHeight);
    font.setWeight(QFont::Normal);
    // Smoothing follows the caller's flag, which tracks the content font setting.
    font.setStyleStrategy(antialias ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

// Draws a run of text vertically centred from `pen`; returns the pen after it.
int DrawRun(QPainter& painter, const QRect& box, int pen, const QString& text) {
    if (text.isEmpty()) return pen;
    // The box runs from the pen to the right edge, so text is cut off there instead of wrapping.
    painter.drawText(QRect(pen, box.top(), box.right() + 1 - pen, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    // The pen advances by the full advance even past the edge; DrawHeading checks that before the
    // next item.
    return pen + QFontMetrics(painter.font()).horizontalAdvance(text);
}

// Text runs and external characters from the left, until the pen passes
// the right edge.
void DrawHeading(QPainter& painter, const QRect& box, const DisplayList& heading, const GlyphFinder& findGlyph) {
    int pen = box.left();
    for (const DisplayItem& item : DisplayItems(heading)) {
        // Once the pen is past the right edge nothing further could be seen, so the rest of the
        // heading is skipped.
        if (pen > box.right()) return;
        if (item.IsText()) {
            pen = DrawRun(painter, box, pen, QString::fromStdU16String(item.Text()));
        } else if (item.Type() == RecordType::GaijiChar) {
            // Every width class other than 1 is drawn wide.
            const bool wide = item.Get(record::GaijiChar::kWidthClass) != 1;
            const uint16_t code = item.Get(record::GaijiChar::kCode);
            const std::optional<GaijiGlyph> glyph = findGlyph ? findGlyph(code, wide) : std::nullopt;
            // The glyph takes the current pen colour on a transparent ground, so it matches the
            // text around it in both selected and unselected rows.
            const QImage bitmap = glyph ? GlyphImage(*glyph, painter.pen().color().rgb(), qRgba(0, 0, 0, 0)) : QImage();
            if (!bitmap.isNull())
                painter.drawImage(QPoint(pen, box.top()), bitmap, QRect(0, 0, std::min(bitmap.width(), kWidestGaiji),
                                                                          bitmap.height()));
            // A character without a glyph still takes space, so the text after it keeps its place.
            pen += glyph ? glyph->advance : kWidestGaiji;
        }
    }
}

}  // namespace

void DrawCandidateRow(QPainter& painter, const QRect& row, int column0Width, const CandidateRow& candidate,
                      CandidateRowState state, const CandidateRowColours& colours, const GlyphFinder& findGlyph,
                      bool antialias) {
    // Saving and restoring keeps the caller's pen, brush, font and clip as they were.
    painter.save();
    const bool active = state.selected && state.focused;
    // Active rows take the platform highlight, selected but unfocused rows grey, and the rest the
    // list's base colour.
    painter.fillRect(row, active ? colours.highlight : state.selected ? kUnfocusedSelection : colours.background);
    painter.setFont(CandidateFont(antialias));

    // The gap sits on both sides of the boundary; for example, with width 64 column 0 covers 62
    // pixels and column 1 starts 66 pixels in.
    const QRect column0(row.left(), row.top(), column0Width - kColumnGap, row.height());
    const QRect column1(QPoint(row.left() + column0Width + kColumnGap, row.top()), row.bottomRight());
    painter.setClipRect(column0);
    painter.setPen(active ? colours.highlightText : kTitleColour);
    DrawRun(painter, column0, column0.left(), candidate.title);

    painter.setClipRect(column1);
    painter.setPen(active ? colours.highlightText : kHeadingColour);
    if (candidate.heading) DrawHeading(painter, column1, *candidate.heading, findGlyph);
    else DrawRun(painter, column1, column1.left(), candidate.fallbackText);

    // Clipping is turned off so the focus outline can cover both columns.
    painter.setClipping(false);
    if (active) {
        painter.setPen(QPen(colours.highlightText, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Shrunk by one pixel so the 1-pixel outline lies inside the row.
        painter.drawRect(row.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

}  // namespace eb
