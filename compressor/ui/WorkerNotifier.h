#pragma once
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "Notifier.h"

namespace compressor {

// Carries the notices of the worker thread over to the window's thread.
// A worker that reports a failure waits until the user has seen it, as it
// would behind a message box of its own, while the window's thread goes on
// serving the window. Once abandoned (the window is going away) notices are
// dropped and no worker waits any longer, so the window can wait for its
// worker without both waiting for each other.
class WorkerNotifier final : public eb::Notifier {
public:
    // `shown` is only ever called on the thread `window` lives in.
    WorkerNotifier(QObject& window, eb::Notifier& shown) : window_(window), shown_(shown) {}

    void Notify(std::string_view caption, std::string_view text, eb::NoticeIcon icon) override;
    void Abandon();

private:
    void Show(uint64_t ticket, const std::string& caption, const std::string& text, eb::NoticeIcon icon);

    QObject& window_;
    eb::Notifier& shown_;
    std::mutex mutex_;
    std::condition_variable seen_;
    uint64_t posted_ = 0;     // notices handed to the window's thread
    uint64_t shownUpTo_ = 0;  // the last of them the user has seen
    bool abandoned_ = false;
};

}  // namespace compressor
