#include "ProgressWindow.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "QtText.h"

namespace compressor {

namespace {

constexpr int kWidth = 480;
constexpr int kMargin = 16;

QLabel* CentredLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(name);
    return label;
}

}  // namespace

ProgressWindow::ProgressWindow(Language language, QWidget* owner)
    : QFrame(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("progressWindow");
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    line_ = CentredLabel(QtText(language, WindowText::ProgressInitial), "nowProcessing", this);
    fileName_ = CentredLabel(QtText(language, WindowText::FileNamePlaceholder), "fileName", this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progressBar");
    bar_->setRange(0, kSteps);
    bar_->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, 14, kMargin, 14);
    layout->addWidget(line_);
    layout->addWidget(fileName_);
    layout->addWidget(bar_);
    setFixedWidth(kWidth);
    adjustSize();
    if (owner) move(owner->geometry().center() - rect().center());
    show();
}

void ProgressWindow::ShowFile(const QString& line, const QString& path) {
    line_->setText(line);
    // A long path keeps its beginning and its file name; the whole of it is
    // one hover away.
    const int room = kWidth - 2 * (kMargin + frameWidth());
    fileName_->setText(fileName_->fontMetrics().elidedText(path, Qt::ElideMiddle, room));
    fileName_->setToolTip(path);
    bar_->setValue(0);
    repaint();
}

void ProgressWindow::ShowProgress(int thousandths) {
    bar_->setValue(thousandths);
    // Painted now rather than when the event loop gets round to it, so the
    // bar moves even while the window is busy.
    bar_->repaint();
}

}  // namespace compressor
