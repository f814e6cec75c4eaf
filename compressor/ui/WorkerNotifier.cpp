/*
 * Forwards a worker's notice to the window thread as a queued call and blocks the worker until it
 * is shown or the notifier is abandoned.
 */
#include "WorkerNotifier.h"

#include <QThread>

namespace compressor {

void WorkerNotifier::Notify(std::string_view caption, std::string_view text, eb::NoticeIcon icon) {
    // Waiting on the window's own thread would block the event loop that runs the queued call.
    if (QThread::currentThread() == window_.thread()) {
        shown_.Notify(caption, text, icon);
        return;
    }
    std::unique_lock lock(mutex_);
    if (abandoned_) return;
    const uint64_t ticket = ++posted_;
    QMetaObject::invokeMethod(
        &window_,
        [this, ticket, caption = std::string(caption), text = std::string(text), icon] {
            Show(ticket, caption, text, icon);
        },
        Qt::QueuedConnection);
    seen_.wait(lock, [&] { return abandoned_ || shownUpTo_ >= ticket; });
}

void WorkerNotifier::Show(uint64_t ticket, const std::string& caption, const std::string& text, eb::NoticeIcon icon) {
    shown_.Notify(caption, text, icon);
    std::lock_guard lock(mutex_);
    shownUpTo_ = ticket;
    seen_.notify_all();
}

void WorkerNotifier::Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    seen_.notify_all();
}

}  // namespace compressor
