// ebquery: looks words up in books from the command line.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "BuildVersion.h"
#include "Commands.h"

using namespace ebquery;

namespace {

// The order here sets both the order FindCommand searches in and the order of the command list in
// the overview.
const Command* const kCommands[] = {
    &kLookupCommand, &kBooksCommand, &kSearchCommand, &kShowCommand,   &kDumpCommand,     &kCopyrightCommand,
    &kMenuCommand,   &kGaijiCommand, &kGaijiSheetCommand, &kRenderCommand, &kSoundCommand, &kNavigateCommand,
};

// Matches names exactly and in order. It returns nullptr for an empty or unknown name, and its
// callers turn that into a Stop.
const Command* FindCommand(std::string_view name) {
    for (const Command* command : kCommands)
        if (name == command->name) return command;
    return nullptr;
}

constexpr Bilingual kOverviewHead = {
    "usage: ebquery COMMAND DIR [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "Looks words up in the EB and EPWING books found below the folder DIR.\n"
    "\n"
    "Commands:\n",
    "使い方: ebquery COMMAND DIR [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "フォルダ DIR の下にある EB と EPWING の本で語を引きます。\n"
    "\n"
    "コマンド:\n",
};

constexpr Bilingual kOverviewFoot = {
    "\n"
    "  ebquery lookup DIR WORD prints the entries WORD leads to in every book.\n"
    "  \"ebquery help COMMAND\" or \"ebquery COMMAND --help\" shows a command's options;\n"
    "  \"ebquery --version\" the version.\n"
    "\n"
    "Exit status: 0 found or done, 1 nothing found, 2 a usage error, a missing\n"
    "book or damaged book data (told on stderr, naming the file and position).\n",
    "\n"
    "  ebquery lookup DIR WORD で、すべての本から WORD の項目を表示します。\n"
    "  各コマンドのオプションは \"ebquery help COMMAND\" または \"ebquery COMMAND --help\"、\n"
    "  バージョンは \"ebquery --version\" で表示します。\n"
    "\n"
    "終了コード: 0 見つかった・完了、1 見つからない、2 使い方の誤り、本がない、本の損傷\n"
    "(標準エラー出力にファイルと位置を示します)。\n",
};

// Builds the help overview from the head text, one line per command and the foot text. Each name
// is padded to 11 characters, so "sound" (5) gets 6 spaces and every summary starts at the same
// column.
std::string Overview(Language language) {
    std::string text = kOverviewHead.In(language);
    for (const Command* command : kCommands) {
        std::string name = command->name;
        // A name as long as the column keeps a space before its summary.
        name.resize(std::max<size_t>(11, name.size() + 1), ' ');
        text += "  " + name + command->summary.In(language) + "\n";
    }
    return text + kOverviewFoot.In(language);
}

// "ebquery help [COMMAND]".
int Help(const QStringList& arguments, Language language) {
    // A bare "help" prints the overview and succeeds.
    if (arguments.isEmpty()) {
        std::cout << Overview(language);
        return kExitDone;
    }
    // Zero matches or more than one word both give nullptr, so "help a b" and "help nosuch" throw
    // the same Stop.
    const Command* command = arguments.size() == 1 ? FindCommand(arguments[0].toStdString()) : nullptr;
    if (!command) throw Stop{language == Language::Japanese ? "help の後にはコマンドを1つ指定してください"
                                                            : "help takes one command name"};
    std::cout << CommandHelp(*command, language);
    return kExitDone;
}

// The help and version words are checked before command lookup, so "help" and "--version" are
// never treated as command names. The rest of the words go to the chosen command.
int Run(const QStringList& words, Language language) {
    const std::string first = words.isEmpty() ? "" : words[0].toStdString();
    const QStringList rest = words.mid(1);
    if (first == "--help" || first == "-h") return Help({}, language);
    if (first == "help") return Help(rest, language);
    if (first == "--version") {
        std::cout << VersionLine("ebquery") << "\n";
        return kExitDone;
    }
    const Command* command = FindCommand(first);
    if (!command) {
        const bool japanese = language == Language::Japanese;
        if (first.empty()) throw Stop{japanese ? "コマンドがありません (ebquery --help)" : "no command given (see ebquery --help)"};
        throw Stop{(japanese ? "不明なコマンド '" + first + "' です (ebquery --help)"
                             : "unknown command '" + first + "' (see ebquery --help)")};
    }
    // The command's options and operands are parsed from the words after its name.
    Invocation invocation(*command, rest, language);
    if (invocation.wantsHelp()) {
        std::cout << CommandHelp(*command, language);
        return kExitDone;
    }
    try {
        const int status = command->run(invocation);
        // Damaged book data makes everything printed before it suspect.
        return invocation.notifier().damaged() ? kExitError : status;
    } catch (Stop& stop) {
        // A Stop that follows damaged data is rethrown with kExitError as its status, whatever
        // status the command gave it.
        if (invocation.notifier().damaged()) stop.status = kExitError;
        throw;
    }
}

}  // namespace

// Arguments are converted from the local 8-bit encoding before dispatch. A Stop ends the program
// with its own status.
int main(int argc, char** argv) {
    QStringList words;
    for (int i = 1; i < argc; ++i) words.append(QString::fromLocal8Bit(argv[i]));
    const Language language = UserLanguage();
    try {
        return Run(words, language);
    } catch (const Stop& stop) {
        // Flushing first makes everything already printed to stdout come out before the error
        // message.
        std::cout.flush();
        // A stop after damage was told says nothing more.
        if (!stop.text.empty()) std::cerr << "ebquery: " << stop.text << "\n";
        return stop.status;
    }
}
