#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Book.h"
#include "BookContext.h"
#include "DisplayList.h"
#include "GaijiMap.h"
#include "Notifier.h"
#include "Status.h"
#include "Subbooks.h"
#include "UserLanguage.h"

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

using eb::Language;
using eb::UserLanguage;

// The argument that `format` ("...%s..." or "...%d...") was filled with to
// give `text`, or nullopt when `text` is not of that form.
std::optional<std::string> FilledIn(std::string_view format, std::string_view text);

// Prints what the book layer wants the user to see as "caption: text" on
// stderr, once each, in the run's language: the book layer's texts are
// Japanese, and an English run gets those it knows in English.
class StderrNotifier final : public eb::Notifier {
public:
    explicit StderrNotifier(Language language) : language_(language) {}
    void Notify(std::string_view caption, std::string_view text, eb::NoticeIcon) override;
    void NotifyDamage(const eb::Damage& damage) override;
    // The damage as the notice tells it.
    std::string DamageText(const eb::Damage& damage) const;
    // Whether damaged book data was told: the command then exits with 2,
    // whatever it printed before.
    bool damaged() const { return damaged_; }

private:
    std::string InLanguage(std::string_view text) const;

    Language language_;
    std::set<std::string> told_;  // each notice is told once
    bool damaged_ = false;
};

// A non-negative decimal number, the whole of `text`.
std::optional<int32_t> Decimal(std::string_view text);

// The display list as JSON: one object per record, named after its type,
// with the record's fields.
nlohmann::ordered_json DisplayListJson(const eb::DisplayList& list);

// `json` on stdout, indented, with text as UTF-8.
void PrintJson(const nlohmann::ordered_json& json);

// The text of a display list: line breaks as newlines, external characters
// as the characters `map` gives them or else as "[HA121]", every other
// record left out (references come as their anchor text).
std::string PlainText(const eb::DisplayList& list, const eb::GaijiMap* map);
// The same on stdout, ending with a newline.
void PrintText(const eb::DisplayList& list, const eb::GaijiMap* map);

}  // namespace ebquery
