/*
 * Lays out an entry's display list into lines of placed pieces and clickable hot regions for the
 * display window. LayoutEntry makes sure the list ends with a zero unit and has the cached font
 * measures forget their strings. It then runs a Layout pass that walks text runs and records in
 * order and appends to the display's lines_, regions_, contentHeight_ and widestLine_. The
 * attributes and colour the entry ends with are left for the next entry laid out after it;
 * ClearContent resets all of that state. EBDisplay also supplies the default glyph, position and
 * sound callbacks and decodes images from the selected subbook. It keeps one FontMeasure per set
 * of font attributes until the font settings change.
 */
#include "EBDisplay.h"

#include <algorithm>
#include <QFontMetrics>

#include "FontMeasure.h"
#include "GlyphImage.h"
#include "InlineImages.h"

namespace eb {
namespace {

// Only these bits change the font, so Measure keys on them alone; other bits, such as indent or
// link kind, share one measure.
constexpr uint32_t kFontBits = AttrBold | AttrItalic | AttrSubscript | AttrSuperscript | AttrNarrow | AttrUnderline;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr int kSwatchSide = 64;

// Forces full opacity onto a 24-bit colour and drops any higher bits; for example, 0x123456
// becomes 0xFF123456.
QRgb FromColour(uint32_t rrggbb) { return 0xFF000000 | (rrggbb & 0xFFFFFF); }

// Characters a Japanese line does not start with (closing punctuation, small
// kana, the prolonged sound mark, closing brackets, with their half-width
// forms) and those it does not end with (opening brackets).
constexpr std::u16string_view kNoLineStart =
    u"、。，．・：；？！ー）」』】〕〉》ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ､｡･ｰ｣ｧｨｩｪｫｬｭｮｯ,.:;?!)";
constexpr std::u16string_view kNoLineEnd = u"（「『【〔〈《｢(";

// Characters are compared as single UTF-16 units, which is enough for these lists.
bool StartsNoLine(QChar c) { return kNoLineStart.find(c.unicode()) != std::u16string_view::npos; }
bool EndsNoLine(QChar c) { return kNoLineEnd.find(c.unicode()) != std::u16string_view::npos; }

// Where a run that breaks after `fit` breaks instead: one or two characters
// earlier when that keeps a closing mark with the character before it or an
// opening bracket with the one after it. When two do not suffice the break
// stays, so a line of nothing but such characters still ends somewhere.
RunFit KeepTogether(FontMeasure& font, QStringView text, RunFit fit) {
    // For example, in "AB「C" with fit.count 3, text[3] is C but text[2] is an opening bracket, so
    // count drops to 2. At 2 neither rule holds, and the result is {2, width of "AB"}, which moves
    // the bracket to the next line with C. The caller guarantees count is below the text's size,
    // so text[count] exists.
    int count = fit.count;
    for (int moved = 0; moved <= 2 && count > 0; ++moved) {
        if (!StartsNoLine(text[count]) && !EndsNoLine(text[count - 1]))
            return moved == 0 ? fit : RunFit{count, font.Width(text.left(count))};
        // A surrogate pair is stepped over whole, so a break never splits it.
        count -= count >= 2 && text[count - 1].isLowSurrogate() && text[count - 2].isHighSurrogate() ? 2 : 1;
    }
    // After three positions without a legal break, the measured fit stands unchanged.
    return fit;
}

}  // namespace

// The layout pass over one entry: places every item, breaks lines, opens and
// closes hot regions and runs repeat groups.
class EBDisplay::Layout {
public:
    // The pen's right limit is never negative. base_ is the plain line height, and allowance_, a
    // third of it, is the room kept after slanted text. New lines go below any content already
    // laid out.
    Layout(EBDisplay& display, std::shared_ptr<const DisplayList> entry, uint32_t position, uint32_t end)
        : d_(display), s_(display.settings_), entry_(std::move(entry)), units_(*entry_) {
        right_ = std::max(0, display.RightLimit());
        const QFontMetrics plain(display.MakeFont(0));
        base_ = plain.height();
        allowance_ = base_ / 3;
        top_ = display.contentHeight_;
        // Empty content starts plain (ClearContent resets the end state);
        // an entry laid out before others starts as they did.
        attributes_ = display.endAttributes_;
        colour_ = display.endColour_;
        textColour_ = FromColour(colour_);
        // The indent level bits times indentSpace give the left edge of every line.
        indent_ = int(attributes_ & AttrIndentLevel) * s_.indentSpace;
        StartLine(0);
        // StartLine marks every line as a further line, so only the entry's first line is given
        // the entry's position and end afterwards.
        line_.entry = entry_;
        line_.entryPosition = position;
        line_.entryEnd = end;
    }

    void Run() {
        size_t at = 0;
        while (!stopped_) {
            const DisplayItem item = DisplayItem::At(units_, at);
            if (item.empty()) break;
            // Each placer returns the next unit to read; RepeatEnd may return an earlier one to
            // run a repeat again.
            at = item.IsText() ? PlaceText(item) : PlaceRecord(item);
        }
        // A final line is kept only when it covers some units.
        if (!stopped_ && at != line_.beginUnit) EndLine(at);
        CloseRegion();
        // The next entry laid out continues with these attributes and this colour.
        d_.endAttributes_ = attributes_;
        d_.endColour_ = colour_;
    }

private:
    // One open repeat group. body is where another pass starts, and passWidth is the width of the
    // first pass, which sizes the line-filling repeats.
    struct Repeat {
        size_t body;  // first unit after the RepeatStart item
        int count;
        int passes = 0;
        int startX;
        int passWidth = 0;
    };

    FontMeasure& Measure() { return d_.Measure(attributes_ & kFontBits); }
    const QFontMetrics& Metrics() { return Measure().metrics(); }

    int LineStartX() const { return indent_; }
    // A line is empty while it has no pieces and the pen is still at the indent.
    bool LineEmpty() const { return line_.pieces.empty() && penX_ == LineStartX(); }

    void StartLine(size_t unit) {
        line_ = LineRecord{};
        line_.entry = entry_;
        line_.beginUnit = unit;
        line_.top = top_;
        line_.attributes = attributes_;
        line_.colour = colour_;
        line_.entryPosition = kFurtherLine;
        line_.entryEnd = kFurtherLine;
        penX_ = LineStartX();
        tallest_ = 0;
        // The pass count at the start of the line lets EndLine tell repeat progress from being
        // stuck.
        lineStartPasses_ = passesRun_;
    }

    void EndLine(size_t nextUnit) {
        line_.endUnit = nextUnit;
        // The line space is part of each line's height; for example, a base of 16, a tallest piece
        // of 20 and a line space of 2 give 22.
        line_.height = std::max(tallest_, base_) + s_.lineSpace;
        line_.width = penX_;
        d_.widestLine_ = std::max(d_.widestLine_, std::max(0, penX_ - 1));
        // A link that runs past the end of the line is closed here and marked kContinuedNext. Its
        // copy in continuation_ makes the next placed piece open a region flagged
        // kContinuesPrevious.
        if ((attributes_ & AttrInLink) && openRegion_ >= 0) {
            continuation_ = d_.regions_[size_t(openRegion_)];
            CloseRegion();
            d_.regions_.back().flags |= HotRegion::kContinuedNext;
        }
        // A line that ends where it began means the window is too narrow for
        // any progress: the entry ends there.
        if (nextUnit == line_.beginUnit && passesRun_ == lineStartPasses_) stopped_ = true;
        top_ += line_.height;
        d_.contentHeight_ = top_;
        d_.lines_.push_back(std::move(line_));
        StartLine(nextUnit);
    }

    // Ends the line first when an item of `width` would pass the right limit.
    void Fit(int width, size_t unit) {
        // A piece of zero width never forces a break.
        if (width != 0 && penX_ + width > right_) EndLine(unit);
    }

    void OpenRegion() {
        // Place calls this before every piece, so a region opens at the first piece after a link
        // start. Without a pending link or a continuation it does nothing.
        if (!pendingLink_ && !continuation_) return;
        HotRegion region = continuation_ ? *continuation_ : HotRegion{};
        region.left = penX_;
        region.top = top_ + s_.lineSpace;
        region.flags = continuation_ ? HotRegion::kContinuesPrevious : 0;
        if (pendingLink_) {
            region.kind = static_cast<uint16_t>(attributes_ & AttrLinkKind);
            region.entry = entry_;
            region.item = *pendingLink_;
        }
        // Both are cleared so one link opens only one region per line.
        pendingLink_.reset();
        continuation_.reset();
        d_.regions_.push_back(region);
        openRegion_ = int(d_.regions_.size()) - 1;
        regionTallest_ = 0;
    }

    void CloseRegion() {
        if (openRegion_ < 0) return;
        HotRegion& region = d_.regions_[size_t(openRegion_)];
        region.right = penX_;
        // The bottom follows the tallest piece placed since the region opened.
        region.bottom = region.top + regionTallest_;
        openRegion_ = -1;
    }

    // Places a piece at the pen; the caller has applied the line-fit rule.
    Piece& Place(Piece::Kind kind, int width, int height) {
        OpenRegion();
        Piece piece;
        piece.kind = kind;
        piece.x = penX_;
        piece.width = width;
        piece.height = height;
        piece.attributes = attributes_;
        piece.textColour = textColour_;
        piece.backColour = backColour_;
        tallest_ = std::max(tallest_, height);
        regionTallest_ = std::max(regionTallest_, height);
        penX_ += width;
        line_.pieces.push_back(std::move(piece));
        return line_.pieces.back();
    }

    size_t PlaceText(const DisplayItem& run) {
        const size_t runEnd = run.end();
        size_t at = run.begin();
        while (at < runEnd && !stopped_) {
            const QStringView rest(units_.data() + at, qsizetype(runEnd - at));
            // Slanted text gets the allowance taken off the width, so its last glyph still ends
            // inside the limit.
            const int italic = (attributes_ & AttrItalic) ? allowance_ : 0;
            FontMeasure& font = Measure();
            RunFit fit = font.FitPrefix(rest, std::max(0, right_ - penX_ - italic));
            const int fitting = fit.count;
            // The line-breaking rules apply only when the run was actually cut, not when all of it
            // or none of it fits.
            if (s_.japaneseLineBreaking && fit.count > 0 && fit.count < rest.size()) fit = KeepTogether(font, rest, fit);
            if (fit.count == 0) {
                // Nothing fits: try again on a fresh line; a character wider
                // than a whole line ends the entry (no progress).
                EndLine(at);
                continue;
            }
            Piece& piece = Place(Piece::Kind::Text, fit.width, font.metrics().height());
            piece.text = rest.left(fit.count).toString();
            at += size_t(fit.count);
            // The characters kept together go on the next line, though the
            // first of them would still fit on this one.
            if (fit.count < fitting) EndLine(at);
        }
        // When stopped, the whole run counts as read, so nothing after it is placed.
        return stopped_ ? runEnd : at;
    }

    // The percentage of the image that fits in the rest of the line, from 0 to 100. For example,
    // 150 pixels of room for a 300-pixel image gives 50; int64_t keeps the product from
    // overflowing.
    int Scale(int width) const {
        if (!s_.inlineImageAdjust || width <= 0) return 100;
        return std::clamp(int(int64_t{right_ - penX_} * 100 / width), 0, 100);
    }

    // Places an image or glyph scaled by the adjust rule. A picture shrunk to
    // nothing on a line that has room elsewhere moves to the next line.
    Piece& PlaceImage(Piece::Kind kind, int width, int height, std::shared_ptr<const QImage> image, size_t unit) {
        int scale = Scale(width);
        // For example, 2 pixels left for a 300-pixel image gives scale 0. The line ends and the
        // scale is worked out again against the full width.
        if (width > 0 && width * scale / 100 == 0 && !LineEmpty()) {
            EndLine(unit);
            scale = Scale(width);
        }
        const int shownWidth = width * scale / 100;
        const int shownHeight = height * scale / 100;
        // Without the adjust rule, an image too wide for the rest of the line moves to the next
        // one.
        Fit(shownWidth, unit);
        const int textHeight = Metrics().height();
        Piece& piece = Place(kind, shownWidth, shownHeight);
        piece.image = std::move(image);
        piece.scaled = scale < 100;
        piece.sourceWidth = width;
        piece.sourceHeight = height;
        // Unscaled images sit in the middle between the text height and the font size; scaled ones
        // start at the line's top.
        piece.imageTop = piece.scaled ? 0 : (textHeight - s_.fontSize) / 2;
        // ImageArea regions that follow are placed relative to this image and scaled like it.
        lastScale_ = scale;
        lastImageX_ = piece.x;
        lastImageY_ = top_ + s_.lineSpace + piece.imageTop;
        return piece;
    }

    static std::shared_ptr<const QImage> Shared(QImage image) {
        // A null image becomes a null pointer, so the piece keeps its size with nothing to draw.
        if (image.isNull()) return nullptr;
        return std::make_shared<const QImage>(std::move(image));
    }

    void PlaceGaiji(const DisplayItem& item) {
        const uint16_t code = item.Get(record::GaijiChar::kCode);
        const bool wide = item.Get(record::GaijiChar::kWidthClass) == 2;
        // The copy text is what this character gives when content is copied.
        PlaceGaijiPiece(code, wide, item.begin()).copyText = d_.GaijiCopyText(code, wide);
    }

    // The choices are tried in order: mapped characters, a font glyph at device size, the
    // subbook's bitmap glyph, and finally a blank box.
    Piece& PlaceGaijiPiece(uint16_t code, bool wide, size_t unit) {
        if (s_.useGaijiMap) {
            if (Piece* mapped = PlaceMappedGaiji(d_.MappedGaijiText(code, wide), unit)) return *mapped;
        }
        // On a high-density screen the glyph comes from the font closest to
        // the size in device pixels, so it is as sharp as the text beside it.
        const int ratio = d_.DeviceRatio();
        // At the default size on a plain screen the bitmap glyph is already exact, so no font
        // glyph is looked up.
        if (s_.fontSize != kDefaultGaijiSize || ratio > 1) {
            if (const std::optional<GaijiGlyph> glyph = d_.findFontGlyph(code, wide, s_.fontSize * ratio)) {
                QImage image = ProportionalGlyphImage(*glyph, s_.fontSize, ratio);
                if (!image.isNull()) {
                    // The image is in device pixels; for example, at ratio 2 a 32-pixel image
                    // takes 16 layout pixels.
                    const QSize size = image.size() / ratio;
                    return PlaceImage(Piece::Kind::Gaiji, size.width(), size.height(), Shared(std::move(image)), unit);
                }
            }
        }
        const std::optional<GaijiGlyph> glyph = d_.findGlyph(code, wide);
        // Without any glyph, an empty box as wide as the font's widest character keeps the place.
        if (!glyph) {
            Fit(Metrics().maxWidth(), unit);
            return Place(Piece::Kind::Gaiji, Metrics().maxWidth(), base_);
        }
        return PlaceImage(Piece::Kind::Gaiji, glyph->advance, glyph->height,
                          Shared(GlyphImage(*glyph, qRgb(0, 0, 0), qRgb(255, 255, 255))), unit);
    }

    // Draws an external character as its mapped characters, sharp at every
    // size, when the content font has a glyph for each of them; null when not.
    Piece* PlaceMappedGaiji(const QString& text, size_t unit) {
        if (text.isEmpty()) return nullptr;
        FontMeasure& font = Measure();
        // toUcs4 joins surrogate pairs, so each character is checked whole.
        for (char32_t character : text.toUcs4())
            if (!font.metrics().inFontUcs4(character)) return nullptr;
        const int width = font.Width(text);
        Fit(width, unit);
        Piece& piece = Place(Piece::Kind::Gaiji, width, font.metrics().height());
        piece.text = text;
        return &piece;
    }

    void PlacePicture(const DisplayItem& item) {
        DecodedImage decoded;
        Piece::Kind kind = Piece::Kind::Image;
        switch (item.Type()) {
            case RecordType::MonoImage:
                kind = Piece::Kind::MonoImage;
                decoded = d_.DecodeMono(item.Get(record::MonoImage::kPosition), item.Get(record::MonoImage::kWidth),
                                        item.Get(record::MonoImage::kHeight));
                break;
            case RecordType::BmpImage: decoded = d_.DecodeGraphic(item.Get(record::BmpImage::kPosition), false); break;
            case RecordType::JpegImage: decoded = d_.DecodeGraphic(item.Get(record::JpegImage::kPosition), true); break;
            // The only other record PlaceRecord sends here is ColorSwatch, shown as a square of
            // kSwatchSide.
            default: {
                // Each component is the low byte of its unit.
                const auto component = [&](auto field) { return static_cast<uint8_t>(item.Get(field)); };
                decoded = {MakeColorSwatch(component(record::ColorSwatch::kRed), component(record::ColorSwatch::kGreen),
                                           component(record::ColorSwatch::kBlue)),
                           kSwatchSide, kSwatchSide};
            }
        }
        PlaceImage(kind, decoded.width, decoded.height, Shared(std::move(decoded.image)), item.begin());
    }

    void SetAttributes(const DisplayItem& item) {
        const uint32_t mask = item.Get(record::SetAttributes::kMask);
        const uint32_t values = item.Get(record::SetAttributes::kValues);
        const uint32_t old = attributes_;
        // When italics end in the middle of a line, the pen skips the allowance so upright text
        // does not touch the slanted glyph before it.
        if ((mask & AttrItalic) && (old & AttrItalic) && !(values & AttrItalic) && !LineEmpty()) {
            Fit(allowance_, item.begin());
            penX_ += allowance_;
        }
        // An indent change moves the pen only on an empty line; in mid-line it waits until the
        // next line starts.
        const bool atLineStart = LineEmpty();
        if (mask & AttrIndent) indent_ = int(values & AttrIndentLevel) * s_.indentSpace;
        if (atLineStart) penX_ = LineStartX();
        // Bits outside the mask keep their old values; for example, old 0110, mask 0011 and values
        // 0001 give 0101.
        attributes_ = (old & ~mask) | values;
        // The colours swap only when the reverse bit actually changes, so setting it twice does
        // not swap them back.
        if ((mask & AttrReverse) && ((old ^ attributes_) & AttrReverse)) std::swap(textColour_, backColour_);
        if (mask & AttrBlue) textColour_ = (attributes_ & AttrBlue) ? kBlue : FromColour(colour_);
    }

    void SetColor(const DisplayItem& item) {
        colour_ = item.Get(record::SetColor::kColour) & 0xFFFFFF;
        ((attributes_ & AttrReverse) ? backColour_ : textColour_) = FromColour(colour_);
    }

    void CloseArea() {
        if (!area_) return;
        const DisplayItem area = DisplayItem::At(units_, *area_);
        // Area coordinates scale with the last image; for example, at 50 percent an x of 40 lies
        // 20 pixels right of the image.
        const auto scaled = [&](auto field) { return area.Get(field) * lastScale_ / 100; };
        HotRegion region;
        region.left = lastImageX_ + scaled(record::ImageArea::kX);
        region.top = lastImageY_ + scaled(record::ImageArea::kY);
        region.right = region.left + scaled(record::ImageArea::kWidth);
        region.bottom = region.top + scaled(record::ImageArea::kHeight);
        region.kind = static_cast<uint16_t>(attributes_ & AttrLinkKind);
        region.entry = entry_;
        region.item = *area_;
        d_.regions_.push_back(region);
        // The icon piece joins the current line; its imageTop is measured from the line's content
        // top, below the line space.
        if (area.Get(record::ImageArea::kIconFlag) != 0 && !line_.pieces.empty()) {
            Piece icon;
            icon.kind = Piece::Kind::AreaIcon;
            icon.x = region.left;
            icon.width = region.right - region.left;
            icon.height = region.bottom - region.top;
            icon.imageTop = region.top - (line_.top + s_.lineSpace);
            line_.pieces.push_back(icon);
        }
        area_.reset();
    }

    size_t RepeatEnd(size_t next) {
        if (repeats_.empty()) return next;
        Repeat& repeat = repeats_.back();
        // passesRun_ counts every pass, so a line that ends at its own begin unit after a pass
        // still counts as progress.
        ++passesRun_;
        if (++repeat.passes == 1) repeat.passWidth = std::max(0, penX_ - repeat.startX);
        bool again = false;
        if (repeat.count > 0) again = repeat.passes < repeat.count;
        // A negative count fills the line, leaving room for |count| + 1 passes;
        // a zero count, or passes that add no width, run once.
        if (repeat.count < 0)
            again = repeat.passWidth > 0 && int64_t{right_ - penX_} > int64_t{1 - repeat.count} * repeat.passWidth;
        // Repeats nest last in, first out, and an end with no open repeat is passed over.
        if (again) return repeat.body;
        repeats_.pop_back();
        return next;
    }

    size_t PlaceRecord(const DisplayItem& item) {
        const size_t next = item.end();
        switch (item.Type()) {
            case RecordType::LineBreak:
                // The zero-width piece records the break on the line before the line ends.
                Place(Piece::Kind::LineBreak, 0, 0);
                EndLine(next);
                break;
            case RecordType::SetAttributes: SetAttributes(item); break;
            case RecordType::GaijiChar: PlaceGaiji(item); break;
            case RecordType::ReferenceStart:
            case RecordType::PcmSoundStart:
            // The link waits until the next placed piece opens its region.
            case RecordType::XaSoundStart: pendingLink_ = item.begin(); break;
            case RecordType::LinkEnd:
            case RecordType::PcmLinkEnd:
            case RecordType::XaLinkEnd:
                // A link with no piece placed inside it still gets a region, and it is empty.
                if (pendingLink_) OpenRegion();
                // Clearing this keeps a link that has ended from being continued on the next line.
                continuation_.reset();
                CloseRegion();
                break;
            case RecordType::ImageArea: area_ = item.begin(); break;
            case RecordType::ImageAreaEnd: CloseArea(); break;
            case RecordType::BmpImage:
            case RecordType::MonoImage:
            case RecordType::JpegImage:
            case RecordType::ColorSwatch: PlacePicture(item); break;
            case RecordType::SetColor: SetColor(item); break;
            case RecordType::RepeatStart:
                // A pass begins after the RepeatStart record, with its width measured from the
                // current pen.
                repeats_.push_back({next, item.Get(record::RepeatStart::kCount), 0, penX_});
                break;
            case RecordType::RepeatEnd: return RepeatEnd(next);
            default: break;
        }
        return next;
    }

    EBDisplay& d_;
    const DisplaySettings& s_;
    std::shared_ptr<const DisplayList> entry_;
    const DisplayList& units_;
    int right_ = 0;
    int base_ = 0;
    int allowance_ = 0;
    int indent_ = 0;
    int penX_ = 0;
    int top_ = 0;
    int tallest_ = 0;
    uint32_t attributes_ = 0;
    uint32_t colour_ = 0;
    QRgb textColour_ = 0xFF000000;
    QRgb backColour_ = kWhite;
    LineRecord line_;
    // Set when a line makes no progress; the rest of the entry is then dropped.
    bool stopped_ = false;
    long passesRun_ = 0;
    long lineStartPasses_ = 0;
    std::optional<size_t> pendingLink_;
    std::optional<HotRegion> continuation_;
    // Index of the open region in the display's regions_, or -1 when none is open.
    int openRegion_ = -1;
    int regionTallest_ = 0;
    // Unit of the ImageArea record waiting for its end.
    std::optional<size_t> area_;
    int lastScale_ = 100;
    int lastImageX_ = 0;
    int lastImageY_ = 0;
    std::vector<Repeat> repeats_;
};

// Default callbacks, all tied to whichever subbook is selected when they are called.
EBDisplay::EBDisplay(BookContext& context) : context_(context), book_(context) {
    showPosition = [this](uint32_t target) { ShowPosition(book_.selectedSubbook(), static_cast<int32_t>(target)); };
    playSound = [this](const DisplayItem& item) {
        if (const std::optional<SoundRequest> request = SoundRequestOf(item)) {
            sound_.PlaySound(context_.subbooks, book_.selectedSubbook(), *request);
        }
    };
    findGlyph = [this](uint16_t code, bool wide) { return DefaultGlyph(code, wide); };
    findFontGlyph = [this](uint16_t code, bool wide, int size) { return DefaultFontGlyph(code, wide, size); };
}

EBDisplay::~EBDisplay() = default;

std::optional<GaijiGlyph> EBDisplay::DefaultGlyph(uint16_t code, bool wide) {
    const int subbook = book_.selectedSubbook();
    // No glyph without a selected subbook or its glyph block.
    const std::vector<uint8_t>* block = subbook >= 0 ? context_.gaiji.FindGaijiBlock(subbook) : nullptr;
    if (!block) return std::nullopt;
    return FindGlyph(*block, code, wide, context_.subbooks.Get(subbook)->isLatin());
}

// The font closest to the size from above shrinks least and keeps the most
// detail; above 48 the largest font is enlarged. A font that is missing,
// damaged or without the code leaves the glyph to the next in that order.
std::optional<GaijiGlyph> EBDisplay::DefaultFontGlyph(uint16_t code, bool wide, int size) {
    const int subbook = book_.selectedSubbook();
    if (!context_.subbooks.IsRealSubbook(subbook)) return std::nullopt;
    const bool latin = context_.subbooks.Get(subbook)->isLatin();
    // Heights at or above the size are tried in ascending order, then the smaller ones in
    // descending order. For example, with heights 16, 24 and 48, size 20 gives 24, 48, 16 and size
    // 60 gives 48, 24, 16.
    std::vector<int> heights(kGaijiFontHeights.begin(), kGaijiFontHeights.end());
    const auto above = std::stable_partition(heights.begin(), heights.end(), [&](int height) { return height >= size; });
    std::reverse(above, heights.end());
    for (int height : heights) {
        if (auto glyph = FindFontGlyph(SourceGaijiFonts(book_, height), code, wide, latin)) return glyph;
    }
    return std::nullopt;
}

QString EBDisplay::MappedGaijiText(uint16_t code, bool wide) const {
    const GaijiMap* map = context_.gaijiMaps.For(book_.selectedSubbook());
    const GaijiMapping* mapping = map ? map->Find(code, wide) : nullptr;
    // An empty string means unmapped; PlaceMappedGaiji then falls back to a glyph.
    return mapping ? QString::fromStdU16String(mapping->text) : QString();
}

QString EBDisplay::GaijiCopyText(uint16_t code, bool wide) const {
    const GaijiMap* map = context_.gaijiMaps.For(book_.selectedSubbook());
    // Without a mapping, the copy character stands in for the external character.
    return QString::fromStdU16String(GaijiText(map, code, wide, std::u16string_view(&kGaijiCopyChar, 1)));
}

DecodedImage EBDisplay::DecodeMono(uint32_t offset, uint32_t width, uint32_t height) {
    // Without an open book the size is still returned, clamped to 0x7FFF, so the layout reserves
    // the space with nothing drawn.
    if (book_.selectedSubbook() < 0 || !book_.file().IsOpen()) return {{}, int(std::min<uint32_t>(width, 0x7FFF)),
                                                                       int(std::min<uint32_t>(height, 0x7FFF))};
    return DecodeMonoImage(book_.file(), offset, width, height);
}

DecodedImage EBDisplay::DecodeGraphic(uint32_t offset, bool jpeg) {
    const int subbook = book_.selectedSubbook();
    const std::optional<std::string> path = subbook >= 0 ? context_.subbooks.GraphicsFilePath(subbook) : std::nullopt;
    // Without a graphics file the image is empty and zero-sized.
    if (!path) return {};
    return jpeg ? DecodeJpegImage(*path, offset) : DecodeBmpImage(*path, offset);
}

QFont DisplayFont(const DisplaySettings& settings) {
    QFont font(settings.fontName);
    // Sizes below 1 are raised to 1.
    font.setPixelSize(std::max(1, settings.fontSize));
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(settings.clearTypeFont ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

QFont EBDisplay::MakeFont(uint32_t attributes) const {
    QFont font = DisplayFont(settings_);
    // Subscript and superscript use two thirds of the size; for example, 15 becomes 10.
    if (attributes & (AttrSubscript | AttrSuperscript)) font.setPixelSize(std::max(1, settings_.fontSize * 2 / 3));
    if (attributes & AttrBold) font.setWeight(QFont::Bold);
    font.setItalic(attributes & AttrItalic);
    font.setUnderline(attributes & AttrUnderline);
    if (attributes & AttrNarrow) {
        const int average = std::max(1, QFontMetrics(font).averageCharWidth());
        // The stretch aims the average character width at four fifths of the font size; for
        // example, size 15 with an average of 10 gives 120.
        font.setStretch(std::clamp(settings_.fontSize * 4 / 5 * 100 / average, 1, 4000));
    }
    return font;
}

// The measures outlive a layout, so what they learnt of the characters
// serves every entry shown until the font settings change.
FontMeasure& EBDisplay::Measure(uint32_t attributes) {
    const MeasuredFont font{settings_.fontName, settings_.fontSize, settings_.clearTypeFont};
    // A change of face, size or smoothing makes every cached measure stale.
    if (font != measuredFont_) {
        measures_.clear();
        measuredFont_ = font;
    }
    auto found = measures_.find(attributes);
    if (found == measures_.end()) found = measures_.emplace(attributes, FontMeasure(MakeFont(attributes))).first;
    return found->second;
}

// The same third of the plain line height that Layout uses as its allowance.
int EBDisplay::ItalicAllowance() const { return QFontMetrics(MakeFont(0)).height() / 3; }

int EBDisplay::RightLimit() const {
    // The usable width leaves room for the scroll bar, and it is 0 without a window.
    return window_ ? std::max(0, window_->ClientSize().width() - window_->ScrollBarWidth()) : 0;
}

void EBDisplay::ClearContent() {
    lines_.clear();
    regions_.clear();
    contentHeight_ = 0;
    widestLine_ = 0;
    // With these reset, the next entry starts in plain text and black.
    endAttributes_ = 0;
    endColour_ = 0;
    layoutChanged_ = true;
    selectionStart_ = selectionEnd_ = {-1, -1};
}

Status EBDisplay::LayoutEntry(DisplayList entry, uint32_t entryPosition, uint32_t entryEnd) {
    if (!window_) return Status::WindowMissing;
    if (entry.empty() || entry.back() != 0) entry.push_back(0);
    fonts_.clear();
    // An entry's strings seldom come again in the next one; its characters do.
    for (auto& [attributes, measure] : measures_) measure.ForgetStrings();
    // Lines and regions hold the shared entry, so it stays alive after the Layout pass ends.
    Layout(*this, std::make_shared<const DisplayList>(std::move(entry)), entryPosition, entryEnd).Run();
    layoutChanged_ = true;
    // The old selection points into lines that have changed, so it is dropped.
    selectionStart_ = selectionEnd_ = {-1, -1};
    return Status::Ok;
}

}  // namespace eb
