/*
 * Turns the viewer's command line into a PlayerArguments. DeclarePlayerOptions registers the
 * options on a QCommandLineParser, ReadPlayerArguments checks what was given and fills in the
 * result, and ParsePlayerArguments runs both on a raw argument list. The checks on the word
 * options sit in two places: WordRequestOf chooses between --popup and --lookup, and RequestOf
 * checks the word, book, method and rectangle. Each failure ends the word checks and leaves one
 * message, in Japanese or English as `language` says. An empty message means the arguments were
 * accepted.
 */
#include "PlayerArguments.h"

#include <algorithm>

#include "SearchMethods.h"

namespace eb {
namespace {

// Any language other than Japanese gets the English text.
QString Say(Language language, const char* english, const char* japanese) {
    return QString::fromUtf8(language == Language::Japanese ? japanese : english);
}

// Tells an option that was left out (nullopt) from one given with an empty value (an empty
// string).
std::optional<QString> ValueOf(const QCommandLineParser& parser, const QString& name) {
    if (!parser.isSet(name)) return std::nullopt;
    return parser.value(name);
}

// "X,Y,W,H" with whole numbers that make a place on the screen.
std::optional<QRect> RectOf(const QString& text) {
    // For example, "10, 20, 300, 200" splits into four parts, each trimmed and read as an int,
    // while "10,20,300" or "10,20,x,200" gives nullopt. PopupRect then decides whether the four
    // numbers make a place.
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
    // A number missing from the method table is refused, just like text that is not a number.
    if (!ok || !SearchMethodNameOf(code)) return std::nullopt;
    return code;
}

QString MethodCodes() {
    std::vector<int> codes;
    for (const SearchMethodName& method : SearchMethodTable()) codes.push_back(method.code);
    // The codes are sorted so the message lists them in rising order: table codes 3, 0 and 1 give
    // "0, 1, 3".
    std::ranges::sort(codes);
    QStringList texts;
    for (int code : codes) texts.append(QString::number(code));
    return texts.join(QStringLiteral(", "));
}

// request is set on success and error on failure; both are empty when no word option was given.
struct RequestResult {
    std::optional<PopupRequest> request;
    QString error;
};

// The word of --popup or --lookup (`option`) with its book, method and, for
// --popup, its rectangle.
RequestResult RequestOf(const QCommandLineParser& parser, const QString& option, Language language) {
    PopupRequest request;
    // The word is trimmed, so "  " counts as no word. The book is taken as given, and is empty
    // when --book is left out.
    const QString trimmed = parser.value(option).trimmed();
    if (trimmed.isEmpty()) return {{}, Say(language, "--%1 needs a word", "--%1 には検索語が必要です").arg(option)};
    const QString book = parser.value(QStringLiteral("book"));
    // Both limits count UTF-16 units, which is what QString::size gives.
    if (trimmed.size() > kMaxPopupTextLength || book.size() > kMaxPopupTextLength)
        return {{}, Say(language, "--%1 and --book take at most %2 characters", "--%1 と --book は %2 文字までです")
                        .arg(option)
                        .arg(kMaxPopupTextLength)};
    request.entry.lookUpText = trimmed.toStdU16String();
    request.entry.bookName = book.toStdU16String();
    // Without --method, lookUpMode keeps the entry's default.
    if (const std::optional<QString> method = ValueOf(parser, QStringLiteral("method"))) {
        const std::optional<int> code = MethodOf(*method);
        if (!code)
            return {{}, Say(language, "--method needs a search method code (%1), not '%2'",
                            "--method には検索方法のコード (%1) を指定してください ('%2' は使えません)")
                        .arg(MethodCodes(), *method)};
        request.entry.lookUpMode = *code;
    }
    if (const std::optional<QString> rect = ValueOf(parser, QStringLiteral("rect"))) {
        // --rect with --lookup is refused here. Without --rect the request has no rectangle.
        if (option != QStringLiteral("popup"))
            return {{}, Say(language, "--rect goes with --popup", "--rect は --popup と共に指定してください")};
        request.rect = RectOf(*rect);
        if (!request.rect)
            return {{}, Say(language,
                            "--rect needs X,Y,W,H: four whole numbers, the width and height not negative, not '%1'",
                            "--rect には X,Y,W,H (4 つの整数、幅と高さは 0 以上) を指定してください ('%1' は使えません)")
                        .arg(*rect)};
    }
    return {request, {}};
}

// --popup or --lookup, whichever was given (not both), and the options that
// only go with them.
RequestResult WordRequestOf(const QCommandLineParser& parser, Language language) {
    const QString popup = QStringLiteral("popup");
    const QString lookup = QStringLiteral("lookup");
    // Giving both is refused before either word is checked.
    if (parser.isSet(popup) && parser.isSet(lookup))
        return {{}, Say(language, "--popup and --lookup do not go together", "--popup と --lookup は同時に指定できません")};
    if (parser.isSet(popup)) return RequestOf(parser, popup, language);
    if (parser.isSet(lookup)) return RequestOf(parser, lookup, language);
    // With neither word option given, a stray --rect, then --book, then --method is checked for,
    // and only the first one found is reported. If none is found, the result is empty with both
    // fields unset.
    if (parser.isSet(QStringLiteral("rect")))
        return {{}, Say(language, "--rect goes with --popup", "--rect は --popup と共に指定してください")};
    for (const char* name : {"book", "method"})
        if (parser.isSet(QString::fromLatin1(name)))
            return {{}, Say(language, "--%1 goes with --popup or --lookup", "--%1 は --popup か --lookup と共に指定してください")
                            .arg(QLatin1String(name))};
    return {};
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
    parser.addOption({QStringLiteral("lookup"),
                      QStringLiteral("Looks WORD up in the first document window once the viewer has started."),
                      QStringLiteral("WORD")});
    parser.addOption({QStringLiteral("book"), QStringLiteral("The book for --popup or --lookup (its title)."),
                      QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("method"), QStringLiteral("The search method code for --popup or --lookup."),
                      QStringLiteral("CODE")});
    parser.addOption({QStringLiteral("rect"), QStringLiteral("Where the pop-up window goes (default: at the pointer)."),
                      QStringLiteral("X,Y,W,H")});
    parser.addOption({QStringLiteral("screenshot"),
                      QStringLiteral("Writes a picture of the main window to FILE (PNG) after the start-up scan and "
                                     "lookup, and ends without saving the window's place."),
                      QStringLiteral("FILE")});
}

PlayerArguments ReadPlayerArguments(const QCommandLineParser& parser, Language language) {
    PlayerArguments arguments;
    // Positional arguments are refused before anything else is read, and only the first one is
    // named.
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty()) {
        arguments.error = Say(language, "unexpected argument '%1'", "余分な引数 '%1' があります").arg(extra.first());
        return arguments;
    }
    // These three are kept even when the word options below fail.
    arguments.settingsDir = ValueOf(parser, QStringLiteral("settings-dir"));
    arguments.scanDir = ValueOf(parser, QStringLiteral("scan"));
    arguments.screenshot = ValueOf(parser, QStringLiteral("screenshot"));
    RequestResult request = WordRequestOf(parser, language);
    // A missing request means either an error or no word option at all; in the second case the
    // copied error is empty.
    if (!request.request) {
        arguments.error = std::move(request.error);
    } else if (parser.isSet(QStringLiteral("popup"))) {
        arguments.popup = std::move(request.request);
    } else {
        arguments.lookup = std::move(request.request->entry);
    }
    return arguments;
}

PlayerArguments ParsePlayerArguments(const QStringList& arguments, Language language) {
    QCommandLineParser parser;
    DeclarePlayerOptions(parser);
    if (parser.parse(arguments)) return ReadPlayerArguments(parser, language);
    PlayerArguments failed;
    const QStringList unknown = parser.unknownOptionNames();
    // Only the first unknown name is reported, with its dash: "x" becomes "-x" and "foo" becomes
    // "--foo". Other failures use Qt's own error text, which is not translated.
    failed.error = unknown.isEmpty() ? parser.errorText()
                                     : Say(language, "unknown option '%1'", "不明なオプション '%1' です")
                                           .arg(QLatin1String(unknown.first().size() == 1 ? "-" : "--") + unknown.first());
    return failed;
}

}  // namespace eb
