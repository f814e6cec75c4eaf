#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include "Book.h"
#include "BookContext.h"
#include "DisplayList.h"
#include "FontMeasure.h"
#include "Gaiji.h"
#include "InlineImages.h"
#include "SoundPlayer.h"
#include "Status.h"

class QPainter;

namespace eb {

// The layout settings with their defaults; the options file fills them in.
struct DisplaySettings {
    QString fontName = QStringLiteral("ＭＳ Ｐゴシック");
    int fontSize = 14;
    int lineSpace = 1;
    int indentSpace = 16;
    int scrollUnit = 15;
    bool inlineImageAdjust = true;
    bool continuousContentView = true;
    bool clearTypeFont = true;
    // Lines neither start with closing punctuation, small kana or closing
    // brackets nor end with opening brackets.
    bool japaneseLineBreaking = true;
    // External characters the book's map gives Unicode characters for are
    // drawn as those characters in the content font.
    bool useGaijiMap = true;
};

// The content's plain font: the face, the height in pixels and the smoothing
// the settings give. Every font of a layout is made from it.
QFont DisplayFont(const DisplaySettings& settings);

inline constexpr uint32_t kNoEntryPosition = 0xFFFFFFFF;
inline constexpr uint32_t kFurtherLine = 0xFFFFFFFE;
inline constexpr QRgb kLinkBackground = 0xFFB4B4FF;       // red 180, green 180, blue 255
inline constexpr QRgb kHighlightBackground = 0xFFFF4040;  // red 255, green 64, blue 64
inline constexpr char16_t kGaijiCopyChar = u'\u25A0';

// What the window behind a display offers: its client size and the width of
// its vertical scroll bar, which layout always keeps free.
class DisplayWindow {
public:
    virtual ~DisplayWindow() = default;
    virtual QSize ClientSize() const = 0;
    virtual int ScrollBarWidth() const { return 16; }
    // Device pixels per layout pixel of the screen the window is on: the
    // surface is made that much finer, so text and glyphs stay sharp.
    virtual qreal DevicePixelRatio() const { return 1.0; }
};

// What a scroll bar shows, applied whole.
struct ScrollDescription {
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
    bool operator==(const ScrollDescription&) const = default;
};

// A scroll bar the view hands to the display, which keeps it up to date.
class ScrollBar {
public:
    virtual ~ScrollBar() = default;
    virtual void Apply(const ScrollDescription& description) = 0;
    virtual bool IsShown() const = 0;
    virtual void SetShown(bool shown) = 0;
    // The width of a vertical bar, the height of a horizontal one.
    virtual int Thickness() const = 0;
};

// One thing placed on a line. Layout decides everything a piece needs, so
// drawing and copying only read pieces and can never disagree with layout.
struct Piece {
    enum class Kind { Text, Gaiji, Image, MonoImage, AreaIcon, LineBreak };
    Kind kind = Kind::Text;
    int x = 0;       // from the content's left edge
    int width = 0;
    int height = 0;  // the piece's band, from the line top plus the line space
    int imageTop = 0;  // offset of glyphs and images below the band's top
    uint32_t attributes = 0;
    QRgb textColour = 0xFF000000;
    QRgb backColour = 0xFFFFFFFF;
    QString text;  // an external character's: the characters it is drawn as (empty: its image)
    QString copyText;  // an external character's: its mapped characters, or the copy character
    std::shared_ptr<const QImage> image;  // null: an empty cell
    bool scaled = false;
    int sourceWidth = 0;  // the picture's natural size, before scaling
    int sourceHeight = 0;
};

struct LineRecord {
    std::shared_ptr<const DisplayList> entry;  // the entry's buffer, shared by its lines
    size_t beginUnit = 0;
    size_t endUnit = 0;
    int top = 0;
    int height = 0;
    int width = 0;
    uint32_t attributes = 0;  // at the line's first item
    uint32_t colour = 0;      // 0x00RRGGBB at the line's first item
    uint32_t entryPosition = kNoEntryPosition;
    uint32_t entryEnd = kNoEntryPosition;
    std::vector<Piece> pieces;
};

struct HotRegion {
    enum Flags : uint16_t { kInverted = 1, kContinuesPrevious = 2, kContinuedNext = 4 };
    int left = -1, top = 0, right = 0, bottom = 0;
    uint16_t kind = 0;  // link kind, attribute bits 0xF0
    uint16_t flags = 0;
    std::shared_ptr<const DisplayList> entry;
    size_t item = 0;  // unit index of the link-start or ImageArea item

    QRect Rect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
    DisplayItem Item() const { return DisplayItem::At(*entry, item); }
};

enum class MouseAction { ButtonDown, ButtonUp, Move, CaptureLost };

// One place the display has shown: enough to show it again as it was.
struct HistorySlot {
    int32_t subbook = -1;  // negative: an empty slot
    int32_t position = 0;
    int32_t vertical = 0;
    int32_t horizontal = 0;

    bool empty() const { return subbook < 0; }
};

// HistoryState bits.
enum HistoryBits : unsigned { kHasPrevious = 1, kHasNext = 2, kHasCurrentHit = 4 };

// Shows decoded entries: lays display lists out into lines and hot regions,
// paints them into an off-screen surface, handles hover, clicks and the
// selection, and copies the selected text.
class EBDisplay {
public:
    explicit EBDisplay(BookContext& context);
    ~EBDisplay();

    Book& book() { return book_; }
    DisplaySettings& settings() { return settings_; }
    void SetWindow(DisplayWindow* window) { window_ = window; }

    // What a click on a reference or a sound does. A reference shows its
    // target in the selected subbook; a sound plays from the selected
    // subbook's sound file.
    std::function<void(uint32_t target)> showPosition;
    std::function<void(const DisplayItem& soundItem)> playSound;
    // The glyph of an external character; the default asks the gaiji cache
    // for the book's selected subbook.
    std::function<std::optional<GaijiGlyph>(uint16_t code, bool wide)> findGlyph;
    // The glyph as a font of the book draws it, for content sizes other than
    // 16, which the glyphs above serve; nullopt leaves them to findGlyph. The
    // default takes the selected subbook's font closest to `size` from above.
    std::function<std::optional<GaijiGlyph>(uint16_t code, bool wide, int size)> findFontGlyph;

    void ClearContent();
    // Lays `entry` out below the lines already there.
    Status LayoutEntry(DisplayList entry, uint32_t entryPosition = kNoEntryPosition,
                       uint32_t entryEnd = kNoEntryPosition);

    const std::vector<LineRecord>& lines() const { return lines_; }
    const std::vector<HotRegion>& regions() const { return regions_; }
    int contentHeight() const { return contentHeight_; }
    int widestLine() const { return widestLine_; }

    // Paints the visible part into the surface (only the uncovered band when
    // just the vertical position changed by less than a page).
    Status Draw(int verticalPosition, int horizontalPosition);
    // Copies the client area of the surface to the window and inverts the
    // hovered regions over it.
    void Present(QPainter& window) const;
    // What Present shows, as a picture of the client area.
    QImage Picture() const;
    // The surface itself: a ring of rows, not in window order after scrolling.
    const QImage& surface() const { return surface_; }
    int lastPaintedRows() const { return lastPaintedRows_; }

    // Mouse at a window point. Returns the window rectangles whose look changed.
    std::vector<QRect> Mouse(MouseAction action, QPoint point);

    // Decodes the entry at `position` of `subbook` (-1: its welcome page),
    // lays it out and draws it at the scroll position, keeping it in the
    // history. 1000 without a window or for a position beyond the content.
    Status ShowPosition(int subbook, int32_t position, int vertical = 0, int horizontal = 0);
    // The index-th hit of the current search, remembered as the current hit.
    Status ShowHit(size_t index);
    // One step through the history; nothing when that slot is empty.
    Status Back();
    Status Forward();
    unsigned HistoryState() const;
    static constexpr int kHistorySize = 20;
    // Lays the content out again after a change of font, size, spacing,
    // window width or view mode, keeping the entry at the top of the window.
    Status Relayout();
    // Redraws at a new scroll position and moves both bars there.
    Status ScrollTo(int vertical, int horizontal);
    // Continuous view: lays out the entry after the last one shown, or the
    // one before the first, and drops entries far out of view. 69 when there
    // is no such entry.
    Status AppendNext();
    Status PrependPrevious();
    // Scrolls the window down (positive) or up by `delta` pixels, laying out
    // entries first where the step would leave the content in continuous
    // view, and stops at either end. 69 when it ran into the first or last
    // entry of the text, a failed redraw's status, else 0.
    Status ScrollBy(int delta);
    // How far a line step and a page step of the window move it.
    int LineStep() const { return settings_.scrollUnit; }
    int PageStep() const { return std::max(1, pageHeight_ - 2 * settings_.fontSize); }
    // Binds the bars the display keeps up to date; null unbinds them.
    void SetScrollBars(ScrollBar* vertical, ScrollBar* horizontal);
    // Told when the vertical bar has just been shown, and when the
    // horizontal bar has been shown (true) or hidden (false): the view lays
    // its content area out again.
    std::function<void()> verticalBarShown;
    std::function<void(bool shown)> horizontalBarShown;
    int verticalPosition() const { return vertical_; }
    int horizontalPosition() const { return horizontal_; }
    int pageHeight() const { return pageHeight_; }
    int pageWidth() const { return pageWidth_; }
    const std::array<HistorySlot, kHistorySize>& history() const { return history_; }
    int historyIndex() const { return historyIndex_; }

    void SetSelection(QPoint start, QPoint end);
    void SelectAll() { SetSelection({0, 0}, {0x7FFFFFFF, 0x7FFFFFFF}); }
    void ClearSelection() { SetSelection({-1, -1}, {-1, -1}); }
    QString CopyText() const;      // the copy pass
    Status CopySelection() const;  // the copy pass, onto the clipboard

private:
    class Layout;
    friend class Layout;

    QFont MakeFont(uint32_t attributes) const;
    FontMeasure& Measure(uint32_t attributes);
    int ItalicAllowance() const;

    int RightLimit() const;
    int RingRow(int clientRow) const;
    void ForEachRingPiece(int top, int bottom, const std::function<void(int, int, int)>& piece) const;
    void PaintRows(int surfaceTop, int count, int originY, int horizontal);
    int InkBottom(const LineRecord& line) const;
    void PaintPiece(QPainter& painter, const LineRecord& line, const Piece& piece, int originX, int originY);
    void PaintText(QPainter& painter, const QRect& cell, const Piece& piece);
    void InvertSelection(QPainter& painter, const LineRecord& line, const Piece& piece, int originX, int originY);
    std::pair<int, int> SelectedSpan(const LineRecord& line, const Piece& piece) const;
    std::pair<QPoint, QPoint> OrderedSelection() const;
    int RegionAt(QPoint content) const;
    std::vector<int> Chain(int region) const;
    std::vector<QRect> SetHover(int region);
    static std::optional<uint32_t> TargetOf(const DisplayItem& item);
    void Click(const HotRegion& region);
    std::optional<GaijiGlyph> DefaultGlyph(uint16_t code, bool wide);
    std::optional<GaijiGlyph> DefaultFontGlyph(uint16_t code, bool wide, int size);
    // The characters the selected subbook's map gives an external character
    // (empty: none).
    QString MappedGaijiText(uint16_t code, bool wide) const;
    // What copying an external character gives: the characters the selected
    // subbook's map gives it, else the copy character.
    QString GaijiCopyText(uint16_t code, bool wide) const;
    DecodedImage DecodeMono(uint32_t offset, uint32_t width, uint32_t height);
    DecodedImage DecodeGraphic(uint32_t offset, bool jpeg);
    bool EnsureSurface(QSize size);
    // Whole device pixels per layout pixel of the window shown on (1 without one).
    int DeviceRatio() const;
    // The surface's size in layout pixels.
    int SurfaceWidth() const;
    int SurfaceHeight() const;
    const QFont& CachedFont(uint32_t attributes) const;
    void RecordTarget(int subbook, int32_t position);
    Status Show(const HistorySlot& slot);
    Status Step(int direction);
    void RecordTop();
    void UpdateScrollBars();
    Status DecodeEntry(int subbook, int32_t position, DisplayList& entry, uint32_t& end);
    void DropLinesBefore(size_t line);
    void DropLinesFrom(size_t line);
    void MeasureWidest();
    void ShowHorizontalBar(bool shown);
    size_t EntryStartLine(size_t line) const;
    size_t LineAt(int y) const;

    BookContext& context_;
    Book book_;
    SoundPlayer sound_{context_.notifier};
    DisplaySettings settings_;
    DisplayWindow* window_ = nullptr;
    std::vector<LineRecord> lines_;
    std::vector<HotRegion> regions_;
    int contentHeight_ = 0;
    int widestLine_ = 0;
    uint32_t endAttributes_ = 0;  // where the next entry of a continuous view starts
    uint32_t endColour_ = 0;
    mutable std::map<uint32_t, QFont> fonts_;
    std::map<uint32_t, FontMeasure> measures_;
    struct MeasuredFont {  // the settings DisplayFont makes the fonts of
        QString name;
        int size = 0;
        bool smooth = false;
        bool operator==(const MeasuredFont&) const = default;
    } measuredFont_;

    QImage surface_;
    int ringTop_ = 0;  // the surface row that shows the window's top row
    QSize client_;
    bool layoutChanged_ = true;
    int lastVertical_ = 0;
    int lastHorizontal_ = 0;
    int lastPaintedRows_ = 0;

    std::array<HistorySlot, kHistorySize> history_{};
    int historyIndex_ = 1;
    std::optional<size_t> currentHit_;
    ScrollBar* verticalBar_ = nullptr;
    ScrollBar* horizontalBar_ = nullptr;
    int vertical_ = 0;
    int horizontal_ = 0;
    int pageHeight_ = 0;
    int pageWidth_ = 0;

    QPoint selectionStart_{-1, -1};
    QPoint selectionEnd_{-1, -1};
    bool selecting_ = false;
};

}  // namespace eb
