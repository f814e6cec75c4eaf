#include "CommandSupport.h"

#include <charconv>
#include <cstdio>

#include <QGuiApplication>

#include "Catalog.h"
#include "Codes.h"

namespace ebquery {

PaintingApplication::PaintingApplication() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

PaintingApplication::~PaintingApplication() = default;

void StderrNotifier::Notify(std::string_view caption, std::string_view text, eb::NoticeIcon) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
}

void StderrNotifier::NotifyDamage(const eb::Damage& damage) {
    damaged_ = true;
    Notifier::NotifyDamage(damage);
}

std::string Json(std::string_view text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    quoted += escaped;
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    return quoted + "\"";
}

std::optional<int32_t> Decimal(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

int FindSubbook(const eb::SubbookTable& table, const std::string& name, bool withGroups) {
    const auto usable = [&](int index) {
        return table.IsRealSubbook(index) || (withGroups && table.Get(index) && table.Get(index)->isGroupEntry());
    };
    if (const std::optional<int32_t> index = Decimal(name); index && usable(*index)) return *index;
    const int byTitle = table.FindByTitle(eb::Utf8ToUtf16(name));
    return usable(byTitle) ? byTitle : -1;
}

int SelectNamedSubbook(eb::BookContext& context, eb::Book& book, const std::string& folder, const std::string& name) {
    if (const eb::Status scanned = eb::ScanBooks(context, folder); scanned != eb::Status::Ok) {
        Fail("scan failed", scanned);
        return -1;
    }
    const int index = FindSubbook(context.subbooks, name);
    if (index < 0) {
        std::fprintf(stderr, "ebquery: no subbook \"%s\"\n", name.c_str());
        return -1;
    }
    if (const eb::Status selected = book.SelectSubbook(index); selected != eb::Status::Ok) {
        // Damage was told with the file it lies in; anything else is told here.
        if (context.damage.count() == 0) Fail("cannot select the subbook", selected);
        return -1;
    }
    return index;
}

int Fail(const char* what, eb::Status status) {
    std::fprintf(stderr, "ebquery: %s (status %d)\n", what, eb::StatusNumber(status));
    return 2;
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

}  // namespace ebquery
