/*
 * Supplies what every command shares. It provides a Qt GUI application forced onto the offscreen
 * platform, and a notifier that puts the book layer's Japanese notices on stderr once each, in
 * English for an English run. It also provides strict decimal parsing and printing of JSON and of
 * a display list's plain text. The notifier translates by exact match against a table, and
 * recognizes the hit-list notice by recovering its count with FilledIn. NotifyDamage also sets the
 * flag that damaged() reports.
 */
#include "CommandSupport.h"

#include <charconv>
#include <cstdio>
#include <utility>
#include <iostream>

#include <QGuiApplication>

#include "Book.h"
#include "BookFile.h"
#include "Catalog.h"
#include "Codes.h"
#include "Decoder.h"
#include "Gaiji.h"
#include "Highlighter.h"
#include "Normalize.h"
#include "Search.h"

namespace ebquery {

namespace {

// Qt notes that a session has no XDG_RUNTIME_DIR (a shell over ssh, a cron
// job, a container) when the painting platform starts. ebquery keeps nothing
// there, so that note would only confuse a command's output.
void QuietRuntimeNote(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only that one warning is dropped; every other message is formatted as Qt would and written
    // to stderr.
    if (type == QtWarningMsg && message.startsWith("QStandardPaths: XDG_RUNTIME_DIR")) return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

}  // namespace

PaintingApplication::PaintingApplication() {
    // The platform must be set before QGuiApplication is constructed, and this overrides any value
    // already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietRuntimeNote);
    // argc_ and argv_ are members because QGuiApplication requires them to stay valid for its
    // whole lifetime.
    application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

PaintingApplication::~PaintingApplication() {
    // The application is destroyed before the handler is removed, so messages during teardown are
    // still filtered.
    application_.reset();
    qInstallMessageHandler(nullptr);
}

std::optional<std::string> FilledIn(std::string_view format, std::string_view text) {
    // Expects one two-character directive. For example, format "only %d hits" and text "only 300
    // hits" give before "only ", after " hits" and the result "300".
    const size_t mark = format.find('%');
    const std::string_view before = format.substr(0, mark);
    const std::string_view after = format.substr(mark + 2);
    // The length check keeps before and after from overlapping: "only hits" (9 characters) fails
    // against 5 + 5.
    if (text.size() < before.size() + after.size() || !text.starts_with(before) || !text.ends_with(after))
        return std::nullopt;
    return std::string(text.substr(before.size(), text.size() - before.size() - after.size()));
}

namespace {

// The book layer's texts in English, for an English run.
constexpr std::pair<std::string_view, std::string_view> kEnglishTexts[] = {
    {eb::kErrorCaption, "Error"},
    {eb::kReadErrorText, "read error"},
    {eb::kWelcomeFormatText, "the WELCOME file is of an unknown format"},
    {eb::kInflateMemoryText, "not enough memory; free some memory or uncompress the book"},
    {eb::kInvalidCharacterText, "an invalid character was found"},
    {eb::kOutOfMemoryText, "not enough memory"},
    {eb::kGaijiMemoryText, "not enough memory to read the external characters"},
    {eb::kHighlightCapacityText, "not enough room to keep the text"},
    {eb::kUnsearchableWordText, "the search word holds characters that EB and EPWING books cannot hold"},
};

}  // namespace

std::string StderrNotifier::InLanguage(std::string_view text) const {
    // A Japanese run keeps texts as they are, except that NotifyDamage's "Error" caption becomes
    // the book layer's own caption.
    if (language_ == Language::Japanese) return std::string(text == "Error" ? eb::kErrorCaption : text);
    // An English run takes exact matches from the table, rebuilds the hit-list notice around its
    // count, and leaves any other text unchanged.
    for (const auto& [japanese, english] : kEnglishTexts)
        if (text == japanese) return std::string(english);
    if (const auto count = FilledIn(eb::kHitListFullFormat, text))
        return "not enough memory to list every hit; only the first " + *count + " are listed";
    return std::string(text);
}

void StderrNotifier::Notify(std::string_view caption, std::string_view text, eb::NoticeIcon) {
    // A lookup over every book meets the same fault of the word in each.
    const std::string line = InLanguage(caption) + ": " + InLanguage(text) + "\n";
    // told_ keys on the whole translated line, so the same text under another caption is told
    // again.
    if (told_.insert(line).second) std::fputs(line.c_str(), stderr);
}

void StderrNotifier::NotifyDamage(const eb::Damage& damage) {
    // The flag is set even when the line itself was told before and is not printed again.
    damaged_ = true;
    Notify("Error", DamageText(damage), eb::NoticeIcon::Error);
}

std::string StderrNotifier::DamageText(const eb::Damage& damage) const {
    eb::Damage told = damage;
    const std::string summary = InLanguage(damage.summary);
    // told.summary points into the local summary string, which outlives the eb::DamageText call
    // below.
    told.summary = summary.c_str();
    return eb::DamageText(told);
}

std::optional<int32_t> Decimal(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading '-' but no '+' or whitespace; the value < 0 test and the end
    // check make only plain digits pass, and overflow reports an error.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

void PrintJson(const nlohmann::ordered_json& json) {
    // Book text that is not valid UTF-8 cannot stop the output.
    std::cout << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

std::string PlainText(const eb::DisplayList& list, const eb::GaijiMap* map) {
    std::u16string text;
    for (const eb::DisplayItem& item : eb::DisplayItems(list)) {
        if (item.IsText()) {
            text += item.Text();
        } else if (item.Type() == eb::RecordType::LineBreak) {
            text += u'\n';
        } else if (item.Type() == eb::RecordType::GaijiChar) {
            const uint16_t code = item.Get(eb::record::GaijiChar::kCode);
            // Width class 2 is the wide form; the raw text is what GaijiText falls back to when
            // the map gives no character.
            const bool wide = item.Get(eb::record::GaijiChar::kWidthClass) == 2;
            text += eb::GaijiText(map, code, wide, eb::RawGaijiText(code, wide));
        }
    }
    return eb::Utf16ToUtf8(text);
}

void PrintText(const eb::DisplayList& list, const eb::GaijiMap* map) {
    const std::string text = PlainText(list, map);
    std::cout << text;
    // A newline is added for empty text too, so an empty entry still prints one line.
    if (text.empty() || text.back() != '\n') std::cout << '\n';
}

}  // namespace ebquery
