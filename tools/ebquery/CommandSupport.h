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

#include <nlohmann/json.hpp>

class QGuiApplication;

// What the ebquery commands share: messages on stderr, JSON output, numbers
// on the command line, the text of a display list.
namespace ebquery {

// The Qt application that painting needs. ebquery never shows a window, so
// it always paints on the offscreen platform, whatever display there is.
class PaintingApplication {
public:
    PaintingApplication();
    ~PaintingApplication();
    PaintingApplication(const PaintingApplication&) = delete;
    PaintingApplication& operator=(const PaintingApplication&) = delete;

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

// A non-negative decimal number, the whole of `text`.
std::optional<int32_t> Decimal(std::string_view text);

// The display list as JSON: one object per record, named after its type,
// with the record's fields.
nlohmann::ordered_json DisplayListJson(const eb::DisplayList& list);

// `json` on stdout, indented, with text as UTF-8.
void PrintJson(const nlohmann::ordered_json& json);

// The text of a display list: line breaks as newlines, every other record
// left out (gaiji come as the decoder's substitute text, references as their
// anchor text).
std::string PlainText(const eb::DisplayList& list);
// The same on stdout, ending with a newline.
void PrintText(const eb::DisplayList& list);

}  // namespace ebquery
