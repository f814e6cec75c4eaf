#pragma once
#include <cstdint>

#include <QDialog>
#include <QElapsedTimer>

#include "Search.h"

class QLabel;
class QPushButton;

namespace eb {

// The sunken field that shows how much of the work is done: "%d%%" on the
// button face, the done part inverted. Hidden until the first figure.
class PercentBar : public QWidget {
public:
    using QWidget::QWidget;
    void SetProgress(int64_t done, int64_t total);
    int percent() const { return percent_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t done_ = 0;
    int64_t total_ = 1;
    int percent_ = 0;
};

inline constexpr const char* kDefaultProgressMessage = "処理中です。\nしばらくお待ちください...";
inline constexpr const char* kCancelText = "ｷｬﾝｾﾙ";

// The small window long work shows while it runs: a title, a message, an
// optional second line, the percentage and a cancel button. The work asks
// it between steps whether it was cancelled; each question keeps the
// window (and only the window: it holds every other window of the program
// while it is shown) answering the user.
class ProgressWindow : public QDialog, public SearchProgress {
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    void SetMessage(const QString& text);
    void SetSecondLine(const QString& text);
    void SetCancelText(const QString& text);
    void SetCancelEnabled(bool enabled);
    void SetProgress(int64_t done, int64_t total);
    // Quick work never flashes a window: it appears only once the work has
    // run this long (0: at once).
    void SetShowDelay(int milliseconds) { showDelay_ = milliseconds; }

    bool Cancelled() override;
    void SetPercent(int percent) override { SetProgress(percent, 100); }
    void SetStatusText(std::string_view utf8) override { SetSecondLine(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))); }

    bool cancelled() const { return cancelled_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* secondLineLabel() const { return secondLine_; }
    QPushButton* cancelButton() const { return cancel_; }
    PercentBar* percentBar() const { return bar_; }

protected:
    void reject() override;

private:
    void Pump();

    QLabel* message_;
    QLabel* secondLine_;
    PercentBar* bar_;
    QPushButton* cancel_;
    QElapsedTimer running_;
    QElapsedTimer sincePump_;
    int showDelay_ = 400;
    bool cancelled_ = false;
};

}  // namespace eb
