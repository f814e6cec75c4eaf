#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Damage.h"

namespace eb {

enum class NoticeIcon { Error, Warning, Information };

// What the user must see. The book layer never shows anything itself: the
// program that owns it decides how a notice appears (a message box, a line on
// stderr, a record in a test).
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Notify(std::string_view caption, std::string_view text, NoticeIcon icon) = 0;
    // Book data that failed its checks: an error notice naming the file, the
    // position and what was wrong, unless the program wants more.
    virtual void NotifyDamage(const Damage& damage) { Notify("Error", DamageText(damage), NoticeIcon::Error); }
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

// Where the book layer reports damage. The first damage of an operation
// reaches the notifier; later ones are counted, not shown, so a lookup that
// meets one damaged page on every try tells the user once. Whoever drives
// the operations begins each one: the viewer each lookup, ebquery each
// command (a new set of reports starts an operation).
class DamageReports {
public:
    explicit DamageReports(Notifier& notifier) : notifier_(notifier) {}

    void BeginOperation() { toldInOperation_ = false; }
    void Report(const Damage& damage);

    // Every damage reported since the program began, shown or not.
    unsigned count() const { return count_; }
    const Damage& last() const { return last_; }

private:
    Notifier& notifier_;
    bool toldInOperation_ = false;
    unsigned count_ = 0;
    Damage last_;
};

// Long work (the folder scan, searches) asks this between steps whether the
// user has cancelled; the GUI's implementation keeps its window responsive.
class Progress {
public:
    virtual ~Progress() = default;
    virtual bool Cancelled() = 0;
};

}  // namespace eb
