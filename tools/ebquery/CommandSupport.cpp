#include "CommandSupport.h"

#include <charconv>
#include <cstdio>
#include <iostream>

#include <QGuiApplication>

#include "Codes.h"

namespace ebquery {

namespace {

// Qt notes that a session has no XDG_RUNTIME_DIR (a shell over ssh, a cron
// job, a container) when the painting platform starts. ebquery keeps nothing
// there, so that note would only confuse a command's output.
void QuietRuntimeNote(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith("QStandardPaths: XDG_RUNTIME_DIR")) return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

}  // namespace

PaintingApplication::PaintingApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietRuntimeNote);
    application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

PaintingApplication::~PaintingApplication() {
    application_.reset();
    qInstallMessageHandler(nullptr);
}

void StderrNotifier::Notify(std::string_view caption, std::string_view text, eb::NoticeIcon) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
}

void StderrNotifier::NotifyDamage(const eb::Damage& damage) {
    damaged_ = true;
    Notifier::NotifyDamage(damage);
}

std::optional<int32_t> Decimal(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

void PrintJson(const nlohmann::ordered_json& json) {
    // Book text that is not valid UTF-8 cannot stop the output.
    std::cout << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

std::string PlainText(const eb::DisplayList& list) {
    std::u16string text;
    for (const eb::DisplayItem& item : eb::DisplayItems(list)) {
        if (item.IsText()) {
            text += item.Text();
        } else if (item.Type() == eb::RecordType::LineBreak) {
            text += u'\n';
        }
    }
    return eb::Utf16ToUtf8(text);
}

void PrintText(const eb::DisplayList& list) {
    const std::string text = PlainText(list);
    std::cout << text;
    if (text.empty() || text.back() != '\n') std::cout << '\n';
}

}  // namespace ebquery
