#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace eb {

enum class NoticeIcon { Error, Warning, Information };

// What the user must see. The book layer never shows anything itself: the
// program that owns it decides how a notice appears (a message box, a line on
// stderr, a record in a test).
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Notify(std::string_view caption, std::string_view text, NoticeIcon icon) = 0;
};

// Keeps every notice; used by tests and by callers that report later.
class RecordingNotifier final : public Notifier {
public:
    struct Notice {
        std::string caption;
        std::string text;
        NoticeIcon icon;
    };
    void Notify(std::string_view caption, std::string_view text, NoticeIcon icon) override {
        notices.push_back({std::string(caption), std::string(text), icon});
    }
    std::vector<Notice> notices;
};

// Long work (the folder scan, searches) asks this between steps whether the
// user has cancelled; the GUI's implementation keeps its window responsive.
class Progress {
public:
    virtual ~Progress() = default;
    virtual bool Cancelled() = 0;
};

}  // namespace eb
