#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Book.h"
#include "BookContext.h"
#include "DisplayList.h"
#include "Notifier.h"
#include "Status.h"
#include "Subbooks.h"

class QGuiApplication;

// What the ebquery commands share: messages on stderr, JSON strings, numbers
// and subbook names on the command line, the text of a display list.
namespace ebquery {

// The Qt application that painting needs, on the offscreen platform when
// there is no display.
class PaintingApplication {
public:
    PaintingApplication();
    ~PaintingApplication();

private:
    int argc_ = 1;
    char name_[8] = "ebquery";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> application_;
};

// Prints what the book layer wants the user to see, with its status number
// when the command fails.
class StderrNotifier final : public eb::Notifier {
public:
    void Notify(std::string_view caption, std::string_view text, eb::NoticeIcon) override;
    void NotifyDamage(const eb::Damage& damage) override;
    // Whether damaged book data was told: the command then exits with 2,
    // whatever it printed before.
    bool damaged() const { return damaged_; }

private:
    bool damaged_ = false;
};

// `text` as a quoted JSON string.
std::string Json(std::string_view text);

// A non-negative decimal number, the whole of `text`.
std::optional<int32_t> Decimal(std::string_view text);

// The subbook an index or an exact title names, or -1. Group entries count
// only when `withGroups` (they can be searched, not opened).
int FindSubbook(const eb::SubbookTable& table, const std::string& name, bool withGroups = false);

// Scans the books of `folder` and selects the subbook `name` (an index or an
// exact title); its index, or -1 after telling why not.
int SelectNamedSubbook(eb::BookContext& context, eb::Book& book, const std::string& folder, const std::string& name);

// Tells what failed with its status number; the exit status of an error.
int Fail(const char* what, eb::Status status);

// The text of a display list: line breaks as newlines, every other record
// left out (gaiji come as the decoder's substitute text, references as their
// anchor text).
std::string PlainText(const eb::DisplayList& list);

}  // namespace ebquery
