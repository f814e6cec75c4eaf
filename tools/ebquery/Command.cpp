/*
 * Turns a command's words into a parsed QCommandLineParser and serves checked option and operand
 * values from it. Any wrong argument ends the run by throwing a Stop whose text is in the run's
 * language. The constructor adds -h/--help, lets the command declare its own options and parses at
 * once, so a bad option stops before the command runs. Say builds every message from an English
 * and a Japanese pattern, and Fail wraps it with an exit status, kExitError unless given.
 * CommandHelp joins the usage line and help text.
 */
#include "Command.h"

#include <string_view>

#include <QRegularExpression>

namespace ebquery {

// A value name ("B", "P", "FILE") makes an option take a value; --json and --no-gaiji-map have
// none, so they are plain flags.
void DeclareBook(QCommandLineParser& parser) { parser.addOption({"book", "", "B"}); }
void DeclarePosition(QCommandLineParser& parser) { parser.addOption({"position", "", "P"}); }
void DeclareJson(QCommandLineParser& parser) { parser.addOption({"json", ""}); }
void DeclareOutput(QCommandLineParser& parser) { parser.addOption({"o", "", "FILE"}); }
void DeclareGaijiMap(QCommandLineParser& parser) { parser.addOption({"no-gaiji-map", ""}); }

Invocation::Invocation(const Command& command, const QStringList& arguments, Language language)
    : command_(command), language_(language), notifier_(language) {
    // Help is added before the command's own options so every command accepts it.
    parser_.addOption({{"h", "help"}, ""});
    if (command.declare) command.declare(parser_);
    Parse(arguments);
}

namespace {

// "--name" for a long option, "-n" for a one-letter one.
std::string Dashed(const QString& name) { return (name.size() == 1 ? "-" : "--") + name.toStdString(); }

}  // namespace

void Invocation::Parse(const QStringList& arguments) {
    // The parser takes the first word for the program's name.
    if (parser_.parse(QStringList{QString("ebquery")} + arguments)) return;
    // Unknown options are checked first so that their message wins over Qt's error text.
    if (!parser_.unknownOptionNames().isEmpty())
        Fail(Say("unknown option '%1'", "不明なオプション '%1' です", {Dashed(parser_.unknownOptionNames().first())}));
    // Qt's own text names the option between quotes; only the quoted name is
    // taken, so the message follows the run's language.
    const QString error = parser_.errorText();
    // Takes the first quoted text of Qt's message; a capture such as "--json=yes" is cut at '='
    // below to give "--json".
    const QString option = QRegularExpression("'([^']*)'").match(error).captured(1);
    if (error.startsWith("Missing value"))
        Fail(Say("%1 needs a value", "%1 には値が必要です", {option.toStdString()}));
    // Any other failure is taken as a value given to an option that takes none.
    Fail(Say("%1 takes no value", "%1 は値をとりません", {option.section('=', 0, 0).toStdString()}));
}

std::string Invocation::Say(const char* english, const char* japanese, std::initializer_list<std::string> arguments) const {
    // One pass, so that an argument holding "%2" (a title may) stays as it is.
    const std::string_view pattern = language_ == Language::Japanese ? japanese : english;
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A '%' followed by '1' to '9' selects an argument. Any other following character, or a
        // '%' at the end, wraps to a huge number and is copied literally. For example, "%1 and %3"
        // with two arguments fills %1 and keeps "%3" as written.
        const size_t number = i + 1 < pattern.size() && pattern[i] == '%' ? size_t(pattern[i + 1] - '1') : size_t(-1);
        if (number < arguments.size()) {
            text += arguments.begin()[number];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

// Never returns, so callers may use a value right after a failing check.
void Invocation::Fail(const std::string& text, int status) const { throw Stop{text, status}; }

std::string Invocation::Value(const char* option) const {
    const QStringList values = parser_.values(option);
    // Repeats are rejected here; options meant to repeat are read with Values.
    if (values.size() > 1) Fail(Say("--%1 is given more than once", "--%1 が複数回指定されています", {option}));
    return values.isEmpty() ? std::string() : values.first().toStdString();
}

std::vector<std::string> Invocation::Values(const char* option) const {
    std::vector<std::string> values;
    for (const QString& value : parser_.values(option)) values.push_back(value.toStdString());
    return values;
}

std::string Invocation::Required(const char* option) const {
    // The message names the option with its dashes; Value still rejects a repeated option.
    if (!Has(option)) Fail(Say("%1 is missing", "%1 がありません", {Dashed(option)}));
    return Value(option);
}

int Invocation::Number(const char* option, int fallback, int lowest, int highest) const {
    if (!Has(option)) return fallback;
    const std::string text = Value(option);
    // Decimal rejects "-3", "12x" and values beyond int32_t, and the bounds are inclusive: with
    // lowest 1 and highest 10, "11" stops the run.
    const std::optional<int32_t> value = Decimal(text);
    if (!value || *value < lowest || *value > highest)
        Fail(Say("%1 needs a number from %2 to %3, not '%4'", "%1 には %2 から %3 までの数を指定してください ('%4' は使えません)",
                 {Dashed(option), std::to_string(lowest), std::to_string(highest), text}));
    return *value;
}

int32_t Invocation::Position() const {
    const std::string text = Required("position");
    const std::optional<int32_t> position = Decimal(text);
    // Only Decimal's limits apply here: 0 up to the largest int32_t.
    if (!position)
        Fail(Say("--position needs a byte position (a number from 0), not '%1'",
                 "--position には位置 (0 以上の数) を指定してください ('%1' は使えません)", {text}));
    return *position;
}

std::vector<std::string> Invocation::Operands(std::initializer_list<const char*> names, size_t required) const {
    const QStringList given = parser_.positionalArguments();
    // Names the first missing operand: with no operands and DIR required, the text is "DIR is
    // missing".
    if (static_cast<size_t>(given.size()) < required)
        Fail(Say("%1 is missing", "%1 がありません", {names.begin()[given.size()]}));
    // Names the first operand past the last named one.
    if (static_cast<size_t>(given.size()) > names.size())
        Fail(Say("unexpected argument '%1'", "余分な引数 '%1' があります", {given[qsizetype(names.size())].toStdString()}));
    std::vector<std::string> operands;
    for (const QString& operand : given) operands.push_back(operand.toStdString());
    return operands;
}

std::string CommandHelp(const Command& command, Language language) {
    const char* usage = language == Language::Japanese ? "使い方: ebquery " : "usage: ebquery ";
    // The usage line, a blank line, then the help in the run's language.
    return usage + std::string(command.synopsis) + "\n\n" + command.help.In(language);
}

}  // namespace ebquery
