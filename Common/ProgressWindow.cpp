/*
 * The small modal window that long work polls between its steps, and the bar inside it that shows
 * the percentage. The work calls Cancelled again and again. That call shows the window once the
 * show delay has passed since construction, and lets events run at most every 15 milliseconds. It
 * then returns the flag that the cancel button, Escape or the close button set. SetProgress passes
 * the figures to the bar, which clamps them and paints itself straight away.
 */
#include "ProgressWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace eb {
namespace {

// How often the work lets the window answer: often enough to feel
// immediate, seldom enough to cost the work nothing.
constexpr int kPumpInterval = 15;

}  // namespace

// Negative done becomes 0, and a total under 1 becomes 1 so the division below never divides by
// zero; done is then capped at total, so 150 of 100 shows 100%, and the cast truncates, so 2 of 3
// shows 66%.
void PercentBar::SetProgress(int64_t done, int64_t total) {
    done_ = std::max<int64_t>(0, done);
    total_ = std::max<int64_t>(1, total);
    done_ = std::min(done_, total_);
    percent_ = static_cast<int>(static_cast<double>(done_) / static_cast<double>(total_) * 100.0);
    show();
    repaint();
}

QSize PercentBar::sizeHint() const { return {200, fontMetrics().height() + 6}; }

void PercentBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect field = rect();
    painter.fillRect(field, palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(field, Qt::AlignCenter, QStringLiteral("%1%").arg(percent_));
    // The done width uses the same ratio as the percentage, so 1 of 4 on a 200-pixel field inverts
    // 50 pixels; NotDestination inverts what is already painted there, text included, so the
    // digits stay readable over the done part.
    const int doneWidth = static_cast<int>(static_cast<double>(done_) / static_cast<double>(total_) * field.width());
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(QRect(field.left(), field.top(), doneWidth, field.height()), Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(field.adjusted(0, 0, -1, -1));
}

// running_ starts here, so the show delay counts from construction; the second line and the bar
// stay hidden until they are first set, and the fixed size constraint lets the window grow to fit
// them.
ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent),
      message_(new QLabel(QString::fromUtf8(kDefaultProgressMessage), this)),
      secondLine_(new QLabel(this)),
      bar_(new PercentBar(this)),
      cancel_(new QPushButton(QString::fromUtf8(kCancelText), this)) {
    setWindowModality(Qt::ApplicationModal);
    secondLine_->hide();
    bar_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(secondLine_);
    layout->addWidget(bar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    running_.start();
}

void ProgressWindow::SetMessage(const QString& text) { message_->setText(text); }

void ProgressWindow::SetSecondLine(const QString& text) {
    secondLine_->setText(text);
    secondLine_->show();
}

void ProgressWindow::SetCancelText(const QString& text) { cancel_->setText(text); }
void ProgressWindow::SetCancelEnabled(bool enabled) { cancel_->setEnabled(enabled); }
void ProgressWindow::SetProgress(int64_t done, int64_t total) { bar_->SetProgress(done, total); }

// Escape and the window's close button cancel, as the button does.
void ProgressWindow::reject() { cancelled_ = true; }

bool ProgressWindow::Cancelled() {
    // Shown only once the delay has elapsed; with a delay of 0 the first question shows it.
    if (!isVisible() && running_.elapsed() >= showDelay_) show();
    Pump();
    return cancelled_;
}

// Until the window shows, nothing the user does elsewhere may be taken up
// in the middle of the work; once it shows, it holds every other window.
void ProgressWindow::Pump() {
    // The first call finds sincePump_ invalid and pumps at once; later calls within 15
    // milliseconds of the last pump return without processing events.
    if (sincePump_.isValid() && sincePump_.elapsed() < kPumpInterval) return;
    sincePump_.start();
    QCoreApplication::processEvents(isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace eb
