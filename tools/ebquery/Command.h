#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <QCommandLineParser>
#include <QStringList>

#include "CommandSupport.h"

// How an ebquery command is described, parsed and stopped.
namespace ebquery {

// Exit statuses: found or done, nothing found, a usage error or damaged data.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNothing = 1;
inline constexpr int kExitError = 2;

// What ends a command early: the line told on stderr and the exit status.
struct Stop {
    std::string text;
    int status = kExitError;
};

class Invocation;

// A text the program shows in both languages.
struct Bilingual {
    const char* english;
    const char* japanese;
    const char* In(Language language) const { return language == Language::Japanese ? japanese : english; }
};

// One subcommand: its name, its help and what it does. Its options are
// declared on a parser of its own; everything else is shared.
struct Command {
    const char* name;
    const char* synopsis;  // after "usage: ebquery "
    Bilingual summary;     // one line for the overview
    Bilingual help;        // what it does, its options, its exit statuses
    void (*declare)(QCommandLineParser& parser);
    int (*run)(Invocation& invocation);
};

// The options several commands share, declared in one place.
void DeclareBook(QCommandLineParser& parser);
void DeclarePosition(QCommandLineParser& parser);
void DeclareJson(QCommandLineParser& parser);
void DeclareOutput(QCommandLineParser& parser);
// --no-gaiji-map: external characters as "[HA121]" even where a map names them.
void DeclareGaijiMap(QCommandLineParser& parser);

// One run of a command: its parsed arguments, the run's language and the
// notifier its book layer reports through. Every accessor that finds an
// argument wrong throws a Stop naming it.
class Invocation {
public:
    // Parses `arguments` (the words after the command's name).
    Invocation(const Command& command, const QStringList& arguments, Language language);

    const Command& command() const { return command_; }
    Language language() const { return language_; }
    StderrNotifier& notifier() { return notifier_; }
    bool wantsHelp() const { return parser_.isSet("help"); }

    // `english` or `japanese` as the run's language asks, with %1, %2 ...
    // filled from `arguments`.
    std::string Say(const char* english, const char* japanese, std::initializer_list<std::string> arguments = {}) const;
    [[noreturn]] void Fail(const std::string& text, int status = kExitError) const;

    bool Has(const char* option) const { return parser_.isSet(option); }
    // The value of an option given once; empty when it is not given.
    std::string Value(const char* option) const;
    // Every value of an option that may be given more than once.
    std::vector<std::string> Values(const char* option) const;
    // The same for an option the command cannot do without.
    std::string Required(const char* option) const;
    // A decimal number from `lowest` to `highest`; `fallback` when not given.
    int Number(const char* option, int fallback, int lowest, int highest) const;
    // --position: a byte position, required.
    int32_t Position() const;

    // The operands in order, named for the messages: the first `required`
    // must be there, and no more than `names` may be.
    std::vector<std::string> Operands(std::initializer_list<const char*> names, size_t required) const;

private:
    void Parse(const QStringList& arguments);

    const Command& command_;
    Language language_;
    StderrNotifier notifier_;
    QCommandLineParser parser_;
};

// The text `ebquery help COMMAND` prints.
std::string CommandHelp(const Command& command, Language language);

}  // namespace ebquery
