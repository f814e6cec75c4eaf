#pragma once
#include <chrono>
#include <functional>
#include <optional>

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

namespace eb {

// The longest selection that is looked up; a longer one is a passage being
// copied, not a word.
inline constexpr qsizetype kMaxSelectionLookUpLength = 64;

// The word to look up when the primary selection has become `text`: the
// text without surrounding white space, when it is 1 to 64 characters long,
// was not selected in this program (`ownedHere`) and differs from the
// selection seen before (`lastSeen`, trimmed the same way).
std::optional<QString> SelectionLookUpWord(const QString& text, bool ownedHere, const QString& lastSeen);

// Watches the primary selection (X11 and XWayland) while started and asks
// for a pop-up lookup when another program selects a word. Where the
// platform keeps no primary selection it does nothing.
class SelectionWatcher : public QObject {
    Q_OBJECT
public:
    struct Selection {
        QString text;
        bool ownedHere = false;
    };
    using Reader = std::function<Selection()>;

    // Reads the application's clipboard.
    explicit SelectionWatcher(QObject* parent = nullptr);
    // Reads through `read` and hears of changes only through
    // SelectionChanged(), for tests.
    SelectionWatcher(Reader read, std::chrono::milliseconds settleTime, QObject* parent = nullptr);

    void Start();
    void Stop();
    bool IsStarted() const { return started_; }

    // The selection has a new owner or new text.
    void SelectionChanged();

signals:
    void lookUpRequested(const QString& text, const QPoint& globalPointer);

private:
    void Settle();

    Reader read_;
    bool fromClipboard_;
    bool started_ = false;
    QTimer settleTimer_;
    QString settling_;
    QString lastSeen_;
};

}  // namespace eb
