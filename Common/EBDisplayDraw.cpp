// The draw and copy passes, hover, clicks and the selection of EBDisplay.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include "EBDisplay.h"
#include "GlyphImage.h"

namespace eb {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr uint32_t kFontBits = AttrBold | AttrItalic | AttrSubscript | AttrSuperscript | AttrNarrow | AttrUnderline;
constexpr uint8_t kPattern[8] = {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF};
constexpr const char* kSurfaceText = "ｵﾌｽｸﾘｰﾝ画面の作成に失敗しました";

// The dotted background: 0 bits of the pattern take the text colour.
QBrush PatternBrush(QRgb dots, QRgb back) {
    QImage pattern(16, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) pattern.setPixel(x, y, (kPattern[y] >> (7 - x % 8)) & 1 ? back : dots);
    return QBrush(pattern);
}

// A one-bit image (0 bits are ink) with its two colours.
QImage Coloured(const QImage& mono, QRgb ink, QRgb paper) {
    QImage image = mono;
    image.setColorTable({ink, paper});
    return image;
}

QImage AreaIcon() {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setPen(QColor(0, 0, 160));
    painter.drawRect(0, 0, 15, 15);
    painter.fillRect(5, 5, 6, 6, QColor(0, 0, 160));
    return icon;
}

int FitCount(const QFontMetrics& metrics, const QString& text, int width) {
    int count = 0;
    while (count < text.size() && metrics.horizontalAdvance(text.left(count + 1)) <= width) ++count;
    return count;
}

bool Selectable(const Piece& piece) { return piece.kind == Piece::Kind::Text || piece.kind == Piece::Kind::Gaiji; }

}  // namespace

const QFont& EBDisplay::CachedFont(uint32_t attributes) const {
    const uint32_t key = attributes & kFontBits;
    auto found = fonts_.find(key);
    if (found == fonts_.end()) found = fonts_.emplace(key, MakeFont(key)).first;
    return found->second;
}

// A surface that is too small in one direction is replaced by one that keeps
// its size in the other: it never shrinks.
// A whole number of device pixels per layout pixel keeps every surface row
// on whole device rows, which the ring of rows relies on.
int EBDisplay::DeviceRatio() const {
    return std::max(1, static_cast<int>(std::lround(window_ ? window_->DevicePixelRatio() : 1.0)));
}

bool EBDisplay::EnsureSurface(QSize size) {
    const int ratio = DeviceRatio();
    const bool sameRatio = static_cast<int>(surface_.devicePixelRatio()) == ratio;
    if (!surface_.isNull() && sameRatio && SurfaceWidth() >= size.width() && SurfaceHeight() >= size.height())
        return true;
    const QSize kept = sameRatio ? QSize(SurfaceWidth(), SurfaceHeight()) : QSize();
    const QSize wanted = size.expandedTo(kept).expandedTo(QSize(1, 1));
    QImage grown(wanted * ratio, QImage::Format_RGB32);
    if (grown.isNull()) {
        context_.notifier.Notify("ｴﾗｰ", kSurfaceText, NoticeIcon::Error);
        return false;
    }
    grown.setDevicePixelRatio(ratio);
    surface_ = std::move(grown);
    layoutChanged_ = true;
    return true;
}

int EBDisplay::SurfaceWidth() const { return surface_.width() / std::max(1, int(surface_.devicePixelRatio())); }
int EBDisplay::SurfaceHeight() const { return surface_.height() / std::max(1, int(surface_.devicePixelRatio())); }

Status EBDisplay::Draw(int verticalPosition, int horizontalPosition) {
    if (!window_) return Status::NoSurface;
    const QSize client = window_->ClientSize();
    if (!EnsureSurface(client)) return Status::NoSurface;
    for (HotRegion& region : regions_) region.flags &= ~HotRegion::kInverted;
    const int shift = verticalPosition - lastVertical_;
    const int rows = client.height();
    int top = 0;
    int bottom = rows;
    if (!layoutChanged_ && client == client_ && horizontalPosition == lastHorizontal_ && std::abs(shift) < rows) {
        // Only the vertical position moved by less than a page. The surface
        // is a ring of rows: moving the row that shows the window's top keeps
        // every pixel that stays visible where it is, so only the uncovered
        // band is painted and nothing is copied.
        ringTop_ = RingRow(shift);
        if (shift >= 0) top = rows - shift;
        else bottom = -shift;
    } else {
        ringTop_ = 0;
    }
    client_ = client;
    lastVertical_ = verticalPosition;
    lastHorizontal_ = horizontalPosition;
    layoutChanged_ = false;
    lastPaintedRows_ = bottom - top;
    ForEachRingPiece(top, bottom, [&](int clientRow, int surfaceRow, int count) {
        PaintRows(surfaceRow, count, surfaceRow - clientRow - lastVertical_, horizontalPosition);
    });
    RecordTop();
    return Status::Ok;
}

int EBDisplay::RingRow(int clientRow) const {
    const int height = SurfaceHeight();
    return ((ringTop_ + clientRow) % height + height) % height;
}

// Window rows [top, bottom) lie on the surface from RingRow(top) on, wrapping
// once at the surface's bottom: at most two pieces.
void EBDisplay::ForEachRingPiece(int top, int bottom, const std::function<void(int, int, int)>& piece) const {
    for (int row = top; row < bottom;) {
        const int surfaceRow = RingRow(row);
        const int count = std::min(bottom - row, SurfaceHeight() - surfaceRow);
        piece(row, surfaceRow, count);
        row += count;
    }
}

// Paints `count` surface rows from `surfaceTop`, where content y lands on
// surface row y + originY.
void EBDisplay::PaintRows(int surfaceTop, int count, int originY, int horizontal) {
    QPainter painter(&surface_);
    painter.setClipRect(0, surfaceTop, SurfaceWidth(), count);
    painter.fillRect(0, surfaceTop, SurfaceWidth(), count, Qt::white);
    // The dotted pattern is tied to the content, so that a band painted after
    // scrolling continues the dots already on the surface.
    painter.setBrushOrigin(-horizontal, originY);
    const int contentTop = surfaceTop - originY;
    const int contentBottom = contentTop + count;
    auto first = std::upper_bound(lines_.begin(), lines_.end(), contentTop,
                                  [](int y, const LineRecord& line) { return y < line.top + line.height; });
    while (first != lines_.begin() && InkBottom(*std::prev(first)) > contentTop) --first;
    for (auto line = first; line != lines_.end() && line->top < contentBottom; ++line) {
        for (const Piece& piece : line->pieces) PaintPiece(painter, *line, piece, -horizontal, originY);
        for (const Piece& piece : line->pieces) InvertSelection(painter, *line, piece, -horizontal, originY);
    }
}

// Pictures and glyphs at natural size sit a little below their band's top,
// so their last rows may reach into the line below.
int EBDisplay::InkBottom(const LineRecord& line) const {
    int bottom = line.top + line.height;
    for (const Piece& piece : line.pieces)
        bottom = std::max(bottom, line.top + settings_.lineSpace + piece.imageTop + piece.height);
    return bottom;
}

void EBDisplay::PaintPiece(QPainter& painter, const LineRecord& line, const Piece& piece, int originX, int originY) {
    const QRect cell(piece.x + originX, line.top + settings_.lineSpace + originY, piece.width, piece.height);
    const QRect picture(cell.left(), cell.top() + piece.imageTop, piece.width, piece.height);
    if (Selectable(piece)) {
        const uint32_t a = piece.attributes;
        const QRgb fill = (a & AttrHighlight) ? kHighlightBackground : (a & AttrInLink) ? kLinkBackground : piece.backColour;
        if (a & AttrPatternBack) painter.fillRect(cell, PatternBrush(piece.textColour, fill));
        else if (fill != kWhite) painter.fillRect(cell, QColor::fromRgb(fill));
    }
    switch (piece.kind) {
        case Piece::Kind::Text: PaintText(painter, cell, piece); break;
        case Piece::Kind::Gaiji:
            if (!piece.text.isEmpty()) PaintText(painter, cell, piece);
            if (!piece.image) break;
            if (piece.image->format() != QImage::Format_Mono) {
                // Drawn in proportion from a font: its paper is transparent.
                painter.drawImage(picture, InkedGlyph(*piece.image, piece.textColour));
            } else if (piece.scaled) {
                painter.drawImage(picture, Coloured(*piece.image, piece.textColour, kWhite));
            } else {
                // Natural size: ANDed with what is below, so the glyph's
                // paper keeps the background.
                painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
                painter.drawImage(picture.topLeft(), Coloured(*piece.image, piece.textColour, kWhite));
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
            break;
        case Piece::Kind::MonoImage:
            // The bitmap's rows are padded; only the picture's own columns show.
            if (piece.image)
                painter.drawImage(picture, Coloured(*piece.image, piece.textColour, piece.backColour),
                                  QRect(0, 0, piece.sourceWidth, piece.sourceHeight));
            break;
        case Piece::Kind::Image:
            if (piece.image) painter.drawImage(picture, *piece.image);
            break;
        case Piece::Kind::AreaIcon: painter.drawImage(picture, AreaIcon()); break;
        case Piece::Kind::LineBreak: break;
    }
}

void EBDisplay::PaintText(QPainter& painter, const QRect& cell, const Piece& piece) {
    QRect box = cell;
    if (piece.attributes & AttrSubscript) box.translate(0, (settings_.fontSize + 2) / 3);
    if (piece.attributes & AttrItalic) box.setWidth(box.width() + ItalicAllowance());
    painter.setFont(CachedFont(piece.attributes));
    painter.setPen(QColor::fromRgb(piece.textColour));
    painter.drawText(box, Qt::TextDontClip | Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, piece.text);
}

std::pair<QPoint, QPoint> EBDisplay::OrderedSelection() const {
    QPoint start = selectionStart_;
    QPoint end = selectionEnd_;
    if (end.y() < start.y() || (end.y() == start.y() && end.x() < start.x())) std::swap(start, end);
    return {start, end};
}

// The characters of a piece that the selection covers, as [first, last).
std::pair<int, int> EBDisplay::SelectedSpan(const LineRecord& line, const Piece& piece) const {
    if (selectionStart_.x() < 0 || !Selectable(piece)) return {0, 0};
    auto [start, end] = OrderedSelection();
    const int bandTop = line.top + settings_.lineSpace;
    const int bandBottom = bandTop + piece.height;
    const auto inBand = [&](QPoint p) { return p.y() >= bandTop && p.y() < bandBottom; };
    const int left = piece.x;
    const int right = piece.x + piece.width;
    int from = left;
    int to = right;
    if (inBand(start)) {
        int startX = start.x();
        int endX = end.x();
        if (inBand(end) && endX < startX) std::swap(startX, endX);
        if (right <= startX || (inBand(end) && left >= endX)) return {0, 0};
        from = std::max(left, startX);
        if (inBand(end)) to = std::min(right, endX);
    } else if (inBand(end)) {
        if (left >= end.x()) return {0, 0};
        to = std::min(right, end.x());
    } else if (!(bandTop >= start.y() && bandBottom <= end.y())) {
        return {0, 0};
    }
    const int length = piece.kind == Piece::Kind::Text ? int(piece.text.size()) : 1;
    if (piece.kind != Piece::Kind::Text) return {0, 1};
    const QFontMetrics metrics(CachedFont(piece.attributes));
    const int first = from > left ? FitCount(metrics, piece.text, from - left) : 0;
    const int last = to < right ? FitCount(metrics, piece.text, to - left) : length;
    return {first, std::max(first, last)};
}

void EBDisplay::InvertSelection(QPainter& painter, const LineRecord& line, const Piece& piece, int originX, int originY) {
    const auto [first, last] = SelectedSpan(line, piece);
    if (first >= last) return;
    int left = piece.x;
    int right = piece.x + piece.width;
    if (piece.kind == Piece::Kind::Text) {
        const QFontMetrics metrics(CachedFont(piece.attributes));
        left += metrics.horizontalAdvance(piece.text.left(first));
        right = piece.x + metrics.horizontalAdvance(piece.text.left(last));
    }
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(QRect(left + originX, line.top + settings_.lineSpace + originY, right - left, piece.height),
                     Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QString EBDisplay::CopyText() const {
    QString copy;
    bool lastSelected = false;
    bool lineOpen = false;  // something was copied since the last line break
    const auto lineBreak = [&] {
        if (lastSelected) copy += QStringLiteral("\r\n");
        lineOpen = false;
    };
    for (const LineRecord& line : lines_) {
        // Each entry starts on a line of its own: in a continuous view the
        // end of the entry before is a line break even without a break item.
        if (line.entryPosition != kFurtherLine && lineOpen) lineBreak();
        for (const Piece& piece : line.pieces) {
            if (piece.kind == Piece::Kind::LineBreak) {
                lineBreak();
                continue;
            }
            if (!Selectable(piece)) continue;
            const auto [first, last] = SelectedSpan(line, piece);
            lastSelected = first < last;
            if (!lastSelected) continue;
            lineOpen = true;
            copy += piece.kind == Piece::Kind::Text ? piece.text.mid(first, last - first) : piece.copyText;
        }
    }
    return copy;
}

Status EBDisplay::CopySelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        context_.notifier.Notify("ｴﾗｰ", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞを開けませんでした", NoticeIcon::Error);
        return Status::NoSurface;
    }
    clipboard->setText(CopyText());
    return Status::Ok;
}

void EBDisplay::SetSelection(QPoint start, QPoint end) {
    selectionStart_ = start;
    selectionEnd_ = end;
    layoutChanged_ = true;
    if (window_) Draw(lastVertical_, lastHorizontal_);
}

void EBDisplay::Present(QPainter& window) const {
    const int ratio = std::max(1, int(surface_.devicePixelRatio()));
    ForEachRingPiece(0, client_.height(), [&](int clientRow, int surfaceRow, int count) {
        window.drawImage(QRect(0, clientRow, client_.width(), count), surface_,
                         QRect(0, surfaceRow * ratio, client_.width() * ratio, count * ratio));
    });
    window.setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const HotRegion& region : regions_)
        if (region.flags & HotRegion::kInverted)
            window.fillRect(region.Rect().translated(-lastHorizontal_, -lastVertical_), Qt::black);
    window.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QImage EBDisplay::Picture() const {
    const int ratio = std::max(1, int(surface_.devicePixelRatio()));
    QImage picture(client_ * ratio, QImage::Format_RGB32);
    if (picture.isNull()) return picture;
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    Present(painter);
    return picture;
}

int EBDisplay::RegionAt(QPoint content) const {
    for (size_t i = 0; i < regions_.size(); ++i)
        if (regions_[i].left >= 0 && regions_[i].Rect().contains(content)) return int(i);
    return -1;
}

// The regions of one link broken over several lines.
std::vector<int> EBDisplay::Chain(int region) const {
    if (region < 0) return {};
    int first = region;
    while (first > 0 && (regions_[size_t(first)].flags & HotRegion::kContinuesPrevious) &&
           (regions_[size_t(first) - 1].flags & HotRegion::kContinuedNext))
        --first;
    int last = region;
    while (size_t(last) + 1 < regions_.size() && (regions_[size_t(last)].flags & HotRegion::kContinuedNext) &&
           (regions_[size_t(last) + 1].flags & HotRegion::kContinuesPrevious))
        ++last;
    std::vector<int> chain;
    for (int i = first; i <= last; ++i) chain.push_back(i);
    return chain;
}

std::vector<QRect> EBDisplay::SetHover(int region) {
    const std::vector<int> chain = Chain(region);
    std::vector<QRect> changed;
    for (size_t i = 0; i < regions_.size(); ++i) {
        const bool wanted = std::find(chain.begin(), chain.end(), int(i)) != chain.end();
        HotRegion& r = regions_[i];
        if (wanted == bool(r.flags & HotRegion::kInverted)) continue;
        r.flags ^= HotRegion::kInverted;
        changed.push_back(r.Rect().translated(-lastHorizontal_, -lastVertical_));
    }
    return changed;
}

// The position a reference leads to, read from the record that opened its
// region. A region's kind comes from the attributes, so damaged text can give
// a reference kind to a record without a target.
std::optional<uint32_t> EBDisplay::TargetOf(const DisplayItem& item) {
    switch (item.Type()) {
        case RecordType::ReferenceStart: return item.Get(record::ReferenceStart::kTarget);
        case RecordType::ImageArea: return item.Get(record::ImageArea::kTarget);
        default: return std::nullopt;
    }
}

void EBDisplay::Click(const HotRegion& region) {
    const DisplayItem item = region.Item();
    switch (region.kind >> 4) {
        case kLinkReference:
        case kLinkImageArea:
            if (const std::optional<uint32_t> target = TargetOf(item)) showPosition(*target);
            break;
        case kLinkPcmSound:
        case kLinkXaSound:
        case kLinkImageAreaSound: playSound(item); break;
        default: break;
    }
}

std::vector<QRect> EBDisplay::Mouse(MouseAction action, QPoint point) {
    const QPoint content = point + QPoint(lastHorizontal_, lastVertical_);
    const int region = RegionAt(content);
    const QRect whole(QPoint(0, 0), client_);
    switch (action) {
        case MouseAction::ButtonDown:
            selecting_ = true;
            if (region < 0) {
                SetSelection(content, content);
                return {whole};
            }
            return {};
        case MouseAction::Move: {
            std::vector<QRect> changed = SetHover(region);
            if (selecting_ && region < 0) {
                SetSelection(selectionStart_, content);
                changed.push_back(whole);
            }
            return changed;
        }
        case MouseAction::ButtonUp:
            selecting_ = false;
            if (region >= 0) Click(regions_[size_t(region)]);
            return {};
        case MouseAction::CaptureLost: selecting_ = false; return SetHover(-1);
    }
    return {};
}

}  // namespace eb
