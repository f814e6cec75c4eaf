#include "PlayerArguments.h"

#include <algorithm>

#include "SearchMethods.h"

namespace eb {
namespace {

QString Say(Language language, const char* english, const char* japanese) {
    return QString::fromUtf8(language == Language::Japanese ? japanese : english);
}

std::optional<QString> ValueOf(const QCommandLineParser& parser, const QString& name) {
    if (!parser.isSet(name)) return std::nullopt;
    return parser.value(name);
}

// "X,Y,W,H" with whole numbers that make a place on the screen.
std::optional<QRect> RectOf(const QString& text) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 4) return std::nullopt;
    qint64 numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    return PopupRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// A code of the method list; 0 ("the method selected when it is used") is
// what leaving the option out means.
std::optional<int> MethodOf(const QString& text) {
    bool ok = false;
    const int code = text.trimmed().toInt(&ok);
    if (!ok || !SearchMethodNameOf(code)) return std::nullopt;
    return code;
}

QString MethodCodes() {
    std::vector<int> codes;
    for (const SearchMethodName& method : SearchMethodTable()) codes.push_back(method.code);
    std::ranges::sort(codes);
    QStringList texts;
    for (int code : codes) texts.append(QString::number(code));
    return texts.join(QStringLiteral(", "));
}

struct PopupResult {
    std::optional<PopupRequest> request;
    QString error;
};

PopupResult PopupOf(const QCommandLineParser& parser, Language language) {
    const std::optional<QString> word = ValueOf(parser, QStringLiteral("popup"));
    if (!word) {
        for (const char* name : {"book", "method", "rect"})
            if (parser.isSet(QString::fromLatin1(name)))
                return {{}, Say(language, "--%1 goes with --popup", "--%1 は --popup と共に指定してください").arg(QLatin1String(name))};
        return {};
    }
    PopupRequest request;
    const QString trimmed = word->trimmed();
    if (trimmed.isEmpty()) return {{}, Say(language, "--popup needs a word", "--popup には検索語が必要です")};
    const QString book = parser.value(QStringLiteral("book"));
    if (trimmed.size() > kMaxPopupTextLength || book.size() > kMaxPopupTextLength)
        return {{}, Say(language, "--popup and --book take at most %1 characters",
                        "--popup と --book は %1 文字までです")
                        .arg(kMaxPopupTextLength)};
    request.entry.lookUpText = trimmed.toStdU16String();
    request.entry.bookName = book.toStdU16String();
    if (const std::optional<QString> method = ValueOf(parser, QStringLiteral("method"))) {
        const std::optional<int> code = MethodOf(*method);
        if (!code)
            return {{}, Say(language, "--method needs a search method code (%1), not '%2'",
                            "--method には検索方法のコード (%1) を指定してください ('%2' は使えません)")
                        .arg(MethodCodes(), *method)};
        request.entry.lookUpMode = *code;
    }
    if (const std::optional<QString> rect = ValueOf(parser, QStringLiteral("rect"))) {
        request.rect = RectOf(*rect);
        if (!request.rect)
            return {{}, Say(language,
                            "--rect needs X,Y,W,H: four whole numbers, the width and height not negative, not '%1'",
                            "--rect には X,Y,W,H (4 つの整数、幅と高さは 0 以上) を指定してください ('%1' は使えません)")
                        .arg(*rect)};
    }
    return {request, {}};
}

}  // namespace

void DeclarePlayerOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("settings-dir"), QStringLiteral("The folder of the settings files."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("scan"), QStringLiteral("Looks for books in DIR and below at start."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("popup"),
                      QStringLiteral("Has the running viewer look WORD up in its pop-up window and prints what it "
                                     "found; exits 0 when found, 1 when not, 2 when no viewer runs or pop-ups are "
                                     "off."),
                      QStringLiteral("WORD")});
    parser.addOption(
        {QStringLiteral("book"), QStringLiteral("The book for --popup (its title)."), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("method"), QStringLiteral("The search method code for --popup."),
                      QStringLiteral("CODE")});
    parser.addOption({QStringLiteral("rect"), QStringLiteral("Where the pop-up window goes (default: at the pointer)."),
                      QStringLiteral("X,Y,W,H")});
}

PlayerArguments ReadPlayerArguments(const QCommandLineParser& parser, Language language) {
    PlayerArguments arguments;
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty()) {
        arguments.error = Say(language, "unexpected argument '%1'", "余分な引数 '%1' があります").arg(extra.first());
        return arguments;
    }
    arguments.settingsDir = ValueOf(parser, QStringLiteral("settings-dir"));
    arguments.scanDir = ValueOf(parser, QStringLiteral("scan"));
    PopupResult popup = PopupOf(parser, language);
    arguments.popup = std::move(popup.request);
    arguments.error = std::move(popup.error);
    return arguments;
}

PlayerArguments ParsePlayerArguments(const QStringList& arguments, Language language) {
    QCommandLineParser parser;
    DeclarePlayerOptions(parser);
    if (parser.parse(arguments)) return ReadPlayerArguments(parser, language);
    PlayerArguments failed;
    const QStringList unknown = parser.unknownOptionNames();
    failed.error = unknown.isEmpty() ? parser.errorText()
                                     : Say(language, "unknown option '%1'", "不明なオプション '%1' です")
                                           .arg(QLatin1String(unknown.first().size() == 1 ? "-" : "--") + unknown.first());
    return failed;
}

}  // namespace eb
