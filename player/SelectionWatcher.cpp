/*
 * Turns changes of the mouse selection into lookup requests once the text stops changing. Each
 * change records the text and restarts a single-shot timer. On timeout Settle reads again,
 * restarts the timer while the text still differs, and otherwise passes it through
 * SelectionLookUpWord and emits lookUpRequested at the cursor position. The default constructor
 * reads the system clipboard's selection, while the other takes any reader and settle time.
 */
#include "SelectionWatcher.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>

namespace eb {
namespace {

// Many programs take the selection once, when the mouse button goes down,
// and let its text grow while the user drags; the text is looked up only
// after it stayed the same for this long.
constexpr std::chrono::milliseconds kSettleTime{300};

SelectionWatcher::Selection ClipboardSelection() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // ownsSelection marks text this program selected itself, which SelectionLookUpWord skips.
    return {clipboard->text(QClipboard::Selection), clipboard->ownsSelection()};
}

}  // namespace

std::optional<QString> SelectionLookUpWord(const QString& text, bool ownedHere, const QString& lastSeen) {
    const QString word = text.trimmed();
    if (ownedHere || word.isEmpty() || word == lastSeen) return std::nullopt;
    // Length counts code points, so a character outside the BMP counts once.
    if (word.toUcs4().size() > kMaxSelectionLookUpLength) return std::nullopt;
    return word;
}

SelectionWatcher::SelectionWatcher(QObject* parent) : SelectionWatcher(ClipboardSelection, kSettleTime, parent) {
    // Set after delegating, since the delegated constructor sets it false.
    fromClipboard_ = true;
}

SelectionWatcher::SelectionWatcher(Reader read, std::chrono::milliseconds settleTime, QObject* parent)
    : QObject(parent), read_(std::move(read)), fromClipboard_(false) {
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(settleTime);
    connect(&settleTimer_, &QTimer::timeout, this, &SelectionWatcher::Settle);
}

void SelectionWatcher::Start() {
    if (started_) return;
    started_ = true;
    // Only the clipboard reader is connected, and only where the platform has a selection;
    // started_ keeps a second Start from connecting twice.
    if (fromClipboard_ && QGuiApplication::clipboard()->supportsSelection())
        connect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, this, &SelectionWatcher::SelectionChanged);
}

void SelectionWatcher::Stop() {
    if (!started_) return;
    started_ = false;
    // A pending settle is dropped, so nothing is emitted after Stop.
    settleTimer_.stop();
    if (fromClipboard_)
        disconnect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, this, &SelectionWatcher::SelectionChanged);
}

void SelectionWatcher::SelectionChanged() {
    if (!started_) return;
    settling_ = read_().text;
    settleTimer_.start();
}

void SelectionWatcher::Settle() {
    const Selection now = read_();
    if (now.text != settling_) {
        settling_ = now.text;
        settleTimer_.start();
        return;
    }
    const std::optional<QString> word = SelectionLookUpWord(now.text, now.ownedHere, lastSeen_);
    // Recorded even when no lookup is made, so selecting " cat " right after "cat" asks nothing.
    lastSeen_ = now.text.trimmed();
    if (word) emit lookUpRequested(*word, QCursor::pos());
}

}  // namespace eb
