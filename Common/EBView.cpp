// The lookup view as a widget: the content area with its scroll bars and
// focus frame, mouse and keys, and the edit and view commands.
#include "EBView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "FileNames.h"
#include "StringInputDialog.h"

namespace eb {
namespace {

// Colour of the frame that paintEvent draws while the content lacks focus; the frame is black
// while the content has it.
const QColor kUnfocusedFrame(160, 160, 160);
// Wheel angle units per notch; wheelEvent counts whole notches of this size and carries the
// remainder over.
constexpr int kWheelNotch = 120;
// Dialog title and prompt that ChangeHighlightString hands to StringInputDialog::Ask.
constexpr const char* kHighlightTitle = "強調表示文字列の変更";
constexpr const char* kHighlightPrompt =
    "強調表示をする文字列を入力してください。ｽﾍﾟｰｽで区切ることにより複数の語句を指定したり、"
    "ﾀﾞﾌﾞﾙｸｫｰﾄで囲むことにより成句を指定することもできます。";

}  // namespace

// Copies the options field by field; the constructor and ApplySettings both use it, so a view
// starts and refreshes with the same mapping.
DisplaySettings DisplaySettingsOf(const OptionValues& options) {
    DisplaySettings settings;
    settings.fontName = QString::fromStdU16String(options.displayFontName);
    settings.fontSize = options.displayFontSize;
    settings.lineSpace = options.displayLineSpace;
    settings.indentSpace = options.displayIndentSpace;
    settings.scrollUnit = options.scrollUnit;
    settings.inlineImageAdjust = options.inlineImageAdjust;
    settings.continuousContentView = options.continuousContentView;
    settings.clearTypeFont = options.clearTypeFont;
    settings.japaneseLineBreaking = options.japaneseLineBreaking;
    settings.useGaijiMap = options.useGaijiMap;
    return settings;
}

// Null from Get gives false. A group entry has no text file of its own, so it passes without a
// file check. A real book needs a text path (an empty optional gives false) and that file must
// exist now.
bool IsBookAvailable(const SubbookTable& subbooks, int index) {
    const SubbookRecord* record = subbooks.Get(index);
    if (!record) return false;
    if (record->isGroupEntry()) return true;
    const std::optional<std::string> text = subbooks.TextFilePath(index);
    return text && DataFileExists(*text);
}

// The painted content. Its focus is the view's focus: the frame around it
// says whether keys go to the content.
class EBView::Content : public QWidget {
public:
    // StrongFocus lets both a click and Tab give the content focus. Mouse tracking lets Move reach
    // the display with no button held. WA_OpaquePaintEvent tells Qt the widget paints every pixel
    // itself, so no background is erased first.
    explicit Content(EBView& view) : QWidget(&view), view_(view) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // All drawing of the content is left to the display.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        view_.display().Present(painter);
    }
    // Any button takes the focus, so the frame turns black, but only a left press reaches the
    // display.
    void mousePressEvent(QMouseEvent* event) override {
        setFocus(Qt::MouseFocusReason);
        if (event->button() == Qt::LeftButton) view_.Mouse(MouseAction::ButtonDown, event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* event) override { view_.Mouse(MouseAction::Move, event->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        view_.Mouse(MouseAction::ButtonUp, event->position().toPoint());
        // A click on a reference may have moved the display.
        view_.ContentShown();
    }
    // Wheel turns over the content go through the view's handler, so there is one notch remainder
    // for the whole view.
    void wheelEvent(QWheelEvent* event) override { view_.wheelEvent(event); }
    // A point outside the content tells the display the pointer has gone.
    void leaveEvent(QEvent*) override { view_.Mouse(MouseAction::Move, QPoint(-1, -1)); }
    // Every key goes to ScrollKey, which acts on the arrow, page, Home and End keys only.
    void keyPressEvent(QKeyEvent* event) override { view_.ScrollKey(event->key()); }
    // The outer view is repainted, not the content, because EBView::paintEvent picks the frame
    // colour from the content's focus.
    void focusInEvent(QFocusEvent*) override { view_.update(); }
    void focusOutEvent(QFocusEvent*) override { view_.update(); }

private:
    EBView& view_;
};

// A scroll bar of the view as the display keeps it up to date.
class EBView::Bar : public ScrollBar {
public:
    Bar(EBView& view, QScrollBar* bar) : view_(view), bar_(bar) {}
    // A QScrollBar's value is the top edge of the page, so its maximum is the content extent less
    // one page. With 0..1000 and a page of 300, the range is 0..700 and the page step is 300. The
    // max() calls keep the range from inverting when content is shorter than a page, and keep both
    // steps at least 1.
    void Apply(const ScrollDescription& description) override {
        bar_->setRange(description.minimum, std::max(description.minimum, description.maximum - description.page));
        bar_->setPageStep(std::max(1, description.page));
        bar_->setSingleStep(std::max(1, view_.display().LineStep()));
        bar_->setValue(description.position);
    }
    bool IsShown() const override { return !bar_->isHidden(); }
    // Re-placing is needed because the vertical bar's height depends on whether the horizontal bar
    // is shown.
    void SetShown(bool shown) override {
        bar_->setVisible(shown);
        view_.PlaceChildren();
    }
    int Thickness() const override { return view_.ScrollBarWidth(); }

private:
    EBView& view_;
    QScrollBar* bar_;
};

// The bars are children of content_, so they overlay it. The adapters hold the raw bar pointers,
// so the bars are built before them.
EBView::EBView(ViewEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      books_(environment.books),
      display_(std::make_unique<EBDisplay>(environment.books)),
      content_(new Content(*this)),
      verticalBar_(new QScrollBar(Qt::Vertical, content_)),
      horizontalBar_(new QScrollBar(Qt::Horizontal, content_)),
      verticalAdapter_(std::make_unique<Bar>(*this, verticalBar_)),
      horizontalAdapter_(std::make_unique<Bar>(*this, horizontalBar_)) {
    // Focus given to the view passes on to the content.
    setFocusProxy(content_);
    // Bars start hidden; the display shows them through the adapters' SetShown.
    verticalBar_->hide();
    horizontalBar_->hide();
    // A click on a bar does not take the focus away; scroll keys are handled by the content
    // instead.
    verticalBar_->setFocusPolicy(Qt::NoFocus);
    horizontalBar_->setFocusPolicy(Qt::NoFocus);
    // actionTriggered comes before the slider moves; ScrollAction then asks the display to scroll
    // and snaps the slider to the result.
    connect(verticalBar_, &QScrollBar::actionTriggered, this, [this](int action) { ScrollAction(verticalBar_, action); });
    connect(horizontalBar_, &QScrollBar::actionTriggered, this,
            [this](int action) { ScrollAction(horizontalBar_, action); });
    display_->settings() = DisplaySettingsOf(environment_.options);
    display_->book().SetOutputOptions(kOutputAll);
    // The view itself serves as the display's window, answering ClientSize, ScrollBarWidth and
    // DevicePixelRatio.
    display_->SetWindow(this);
    display_->verticalBarShown = [this] { PlaceChildren(); };
    display_->horizontalBarShown = [this](bool) { PlaceChildren(); };
    display_->SetScrollBars(verticalAdapter_.get(), horizontalAdapter_.get());
}

// Members are destroyed in reverse order, so the adapters go before display_. The display is cut
// loose from them and from this window first, so it never holds dangling pointers.
EBView::~EBView() {
    display_->SetScrollBars(nullptr, nullptr);
    display_->SetWindow(nullptr);
}

// Only the pointers are copied. The back and forward buttons are enabled from the current history
// at once.
void EBView::SetControls(const ViewControls& controls) {
    controls_ = controls;
    UpdateNavigationButtons();
}

QWidget* EBView::contentArea() const { return content_; }

// The full content size, including the strip under any shown bar, since the bars lie over the
// content.
QSize EBView::ClientSize() const { return content_->size(); }
int EBView::ScrollBarWidth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

// The content fills the view inside its one-pixel frame; the bars lie over
// its right and bottom edges.
void EBView::PlaceChildren() {
    // The content sits inside the view's one-pixel frame, and the bars are children of the
    // content, so they lie over its edges. For example, a 400×300 view with bars 16 pixels thick
    // and both bars shown gives content 398×298 at (1,1). The vertical bar is then at x=382 with
    // height 282, and the horizontal bar is at y=282 with width 382. The horizontal bar always
    // leaves the corner free, even when the vertical bar is hidden.
    content_->setGeometry(rect().adjusted(1, 1, -1, -1));
    const int thickness = ScrollBarWidth();
    const QSize client = content_->size();
    const int belowBar = horizontalBar_->isHidden() ? 0 : thickness;
    verticalBar_->setGeometry(client.width() - thickness, 0, thickness, client.height() - belowBar);
    horizontalBar_->setGeometry(0, client.height() - thickness, client.width() - thickness, thickness);
}

void EBView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(content_->hasFocus() ? QColor(Qt::black) : kUnfocusedFrame);
    // With a one-pixel pen, drawRect covers one pixel more than the rectangle, so the rectangle is
    // shrunk by one to keep the frame inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void EBView::resizeEvent(QResizeEvent* event) {
    PlaceChildren();
    // A width change alters the line wrapping, and an empty layout has nothing to keep, so both
    // need a full relayout. A height-only change keeps the lines.
    if (event->oldSize().width() != width() || display_->lines().empty()) {
        display_->Relayout();
    } else {
        display_->ScrollBy(0);  // a taller window may need further entries
    }
    content_->update();
}

void EBView::wheelEvent(QWheelEvent* event) {
    // Deltas below one notch add up. For example, 40, 40 and 50 leave 40, then 80, then 130, which
    // gives 1 notch and a remainder of 10. Integer division truncates toward zero, so downward
    // turns work the same way with negative numbers.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / kWheelNotch;
    wheelRemainder_ %= kWheelNotch;
    if (notches != 0) {
        // A positive delta, a turn away from the user, gives a negative step and scrolls up.
        display_->ScrollBy(-notches * display_->LineStep());
        content_->update();
    }
    event->accept();
}

// Line and page steps come from the display, and the horizontal page is the page width, at least
// 1. Any other action (drag, move to the ends) leaves delta at 0 and takes the slider's position.
// Horizontal targets are clamped to the bar: position 690 plus a page of 300, with a maximum of
// 700, gives 700.
void EBView::ScrollAction(QScrollBar* bar, int action) {
    const bool vertical = bar == verticalBar_;
    const int line = display_->LineStep();
    const int page = vertical ? display_->PageStep() : std::max(1, display_->pageWidth());
    int delta = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: delta = line; break;
    case QAbstractSlider::SliderSingleStepSub: delta = -line; break;
    case QAbstractSlider::SliderPageStepAdd: delta = page; break;
    case QAbstractSlider::SliderPageStepSub: delta = -page; break;
    default: break;
    }
    if (vertical && delta != 0) {
        display_->ScrollBy(delta);
    } else if (vertical) {
        display_->ScrollTo(bar->sliderPosition(), display_->horizontalPosition());
    } else {
        const int target = delta != 0 ? display_->horizontalPosition() + delta : bar->sliderPosition();
        display_->ScrollTo(display_->verticalPosition(), std::clamp(target, bar->minimum(), bar->maximum()));
    }
    // The slider goes where the display went, not where the action put it.
    bar->setSliderPosition(vertical ? display_->verticalPosition() : display_->horizontalPosition());
    content_->update();
}

// The keys a focused scroll bar answers.
void EBView::ScrollKey(int key) {
    // Arrow and page keys go through ScrollAction, just as clicks on the bars do. End goes to the
    // content height less a page, never below 0: 1000 and 300 give 700. Home and End both return
    // to the left edge.
    switch (key) {
    case Qt::Key_Up: ScrollAction(verticalBar_, QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: ScrollAction(verticalBar_, QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: ScrollAction(verticalBar_, QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: ScrollAction(verticalBar_, QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Left: ScrollAction(horizontalBar_, QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: ScrollAction(horizontalBar_, QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Home:
        display_->ScrollTo(0, 0);
        content_->update();
        break;
    case Qt::Key_End:
        display_->ScrollTo(std::max(0, display_->contentHeight() - display_->pageHeight()), 0);
        content_->update();
        break;
    default: break;
    }
}

void EBView::Mouse(MouseAction action, QPoint point) {
    // Only the rectangles the display reports as changed are repainted.
    for (const QRect& changed : display_->Mouse(action, point)) content_->update(changed);
}

// Called after anything that may change what is shown: repaints, refreshes back/forward and tells
// listeners.
void EBView::ContentShown() {
    content_->update();
    UpdateNavigationButtons();
    emit contentChanged();
}

// A lookup as typed leaves the focus where the user types.
void EBView::FocusContent() {
    // typing_ is set only while LookUpAsTyped runs.
    if (!typing_) content_->setFocus(Qt::OtherFocusReason);
}

// The display's status is returned, but the view refreshes even when the step fails.
Status EBView::Back() {
    const Status status = display_->Back();
    ContentShown();
    return status;
}

Status EBView::Forward() {
    const Status status = display_->Forward();
    ContentShown();
    return status;
}

void EBView::UpdateNavigationButtons() {
    // HistoryState is a set of bits; each button is optional and is skipped when null.
    const unsigned state = display_->HistoryState();
    if (controls_.backButton) controls_.backButton->setEnabled((state & kHasPrevious) != 0);
    if (controls_.forwardButton) controls_.forwardButton->setEnabled((state & kHasNext) != 0);
}

void EBView::Copy() { display_->CopySelection(); }

void EBView::Paste() {
    // The clipboard text replaces the search word box's whole edit text; without a search box
    // nothing happens.
    if (controls_.searchBox) controls_.searchBox->setEditText(QGuiApplication::clipboard()->text());
}

void EBView::SelectAll() {
    display_->SelectAll();
    content_->update();
}

// The rights notices of the book the content comes from: a page of its own.
bool EBView::HasRightsPage() {
    // Group entries never qualify; a real subbook needs a start-page index entry.
    const int book = display_->book().selectedSubbook();
    return books_.subbooks.IsRealSubbook(book) && display_->book().FindIndex(kIndexStartPage) != nullptr;
}

Status EBView::ShowRightsPage() {
    if (!HasRightsPage()) return Status::IndexMissing;
    const SubbookIndexEntry* page = display_->book().FindIndex(kIndexStartPage);
    const Status status = display_->ShowPosition(display_->book().selectedSubbook(),
                                                 static_cast<int32_t>(BlockPosition(page->startBlock)));
    FocusContent();
    ContentShown();
    return status;
}

void EBView::ChangeHighlightString() {
    // The dialog starts with the current keyword list. A cancel (no value) leaves the list
    // unchanged.
    const std::optional<QString> text =
        StringInputDialog::Ask(this, QString::fromUtf8(kHighlightTitle), QString::fromUtf8(kHighlightPrompt),
                               QString::fromStdU16String(FormatKeywordList(books_.keywordList)));
    if (!text) return;
    // books_ is the BookContext shared by the program's views, so this changes the list for all of
    // them, though only this view lays out again here.
    ParseKeywordList(text->toStdU16String(), books_.keywordList);
    // The marks are made when an entry is decoded: decode what is shown again.
    display_->Relayout();
    content_->update();
}

void EBView::ApplySettings() {
    display_->settings() = DisplaySettingsOf(environment_.options);
    display_->Relayout();
    content_->update();
}

// An empty string when the selected subbook has no record.
QString EBView::CurrentBookTitle() {
    const SubbookRecord* record = books_.subbooks.Get(display_->book().selectedSubbook());
    return record ? QString::fromStdU16String(record->title) : QString();
}

}  // namespace eb
