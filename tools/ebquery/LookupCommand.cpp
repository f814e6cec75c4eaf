// ebquery lookup: the entries a word leads to, in one step.
#include <cstdio>
#include <iostream>

#include "BookChoice.h"
#include "Codes.h"
#include "Commands.h"
#include "Searching.h"

namespace ebquery {
namespace {

// Number of entries printed or put in the JSON when --max is not given.
constexpr int kDefaultMost = 20;

// A hit and the method that gave it.
struct Found {
    // Index of the subbook the hit came from. EntryText selects it before reading.
    int subbook;
    // Text position of the entry, read by EntryText and reported in the JSON as "text".
    uint32_t text;
    // Heading position, only reported in the JSON.
    uint32_t heading;
    // The method that search.methodUsed reported for this hit's search, which can differ from the
    // requested one under automatic choice.
    int method;
};

// The subbooks to look in: the one or the group --book names, else every
// subbook found.
std::vector<int> Targets(const Invocation& invocation, const eb::SubbookTable& table) {
    // A named book gives a single target, so Search treats it by the stricter rules for named
    // books.
    if (invocation.Has("book")) return {FindSubbook(invocation, table, invocation.Value("book"), true)};
    std::vector<int> targets;
    // Counts up from 0 and stops at the first index that IsRealSubbook rejects.
    for (int index = 0; table.IsRealSubbook(index); ++index) targets.push_back(index);
    return targets;
}

// The hits of every target in turn. A book that was named must offer the
// method and be searched; of every book found, those that do not offer it
// are passed over.
std::vector<Found> Search(Invocation& invocation, eb::Book& book, const std::string& word, int method) {
    const bool named = invocation.Has("book");
    std::vector<Found> found;
    TerminalSearch search(invocation, book);
    for (const int target : Targets(invocation, book.context().subbooks)) {
        // For a named book, MethodNotOffered is an error. Any other status except Ok skips the
        // target, whether the book was named or not.
        const eb::Status available = eb::IsMethodAvailable(book, target, method, {});
        if (available == eb::Status::MethodNotOffered && named)
            invocation.Fail(invocation.Say("\"%1\" does not offer the method %2", "「%1」では検索方法 %2 は使えません",
                                           {invocation.Value("book"), std::string(MethodName(method))}));
        if (available != eb::Status::Ok) continue;
        const eb::Status status = search.Run(target, word, method);
        // A damaged book was named on stderr and makes the exit status 2;
        // the books after it are still looked in.
        const bool failed = status != eb::Status::Ok && status != eb::Status::NothingFound;
        // A failure is passed over only when no book was named and the notifier has recorded
        // damage. Every other failure ends the command.
        if (failed && !named && invocation.notifier().damaged()) continue;
        if (failed)
            invocation.Fail(invocation.Say("the search failed (status %1)", "検索に失敗しました (ステータス %1)",
                                           {std::to_string(eb::StatusNumber(status))}));
        // The hits are read from the context after each target's run and added in target order.
        // Each hit is tagged with the method that run used.
        for (const eb::Hit& hit : book.context().hits.hits()) found.push_back({hit.subbook, hit.textPosition, hit.headingPosition, search.methodUsed()});
    }
    return found;
}

std::string EntryText(const Invocation& invocation, eb::Book& book, const Found& hit) {
    // Hits can come from different subbooks, so each entry selects its own subbook and sets the
    // output options before it is read.
    book.SelectSubbook(hit.subbook);
    book.SetOutputOptions(eb::kOutputAll);
    std::string text = PlainText(ReadEntry(invocation, book, static_cast<int32_t>(hit.text)),
                                 TextGaijiMap(invocation, book.context(), hit.subbook));
    // Forces a trailing newline, and turns empty text into "\n", so the blank line PrintEntries
    // puts between entries is always a separate line.
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

std::string Title(eb::Book& book, int subbook) { return eb::Utf16ToUtf8(book.context().subbooks.Get(subbook)->title); }

void PrintEntries(const Invocation& invocation, eb::Book& book, const std::vector<Found>& found, size_t most) {
    // Only the first `most` hits are decoded. The rest are only counted.
    for (size_t i = 0; i < found.size() && i < most; ++i) {
        const Found& hit = found[i];
        // Every entry except the first is preceded by a newline. Together with the trailing
        // newline from EntryText, this leaves one blank line between entries.
        std::cout << (i ? "\n" : "") << "【" << Title(book, hit.subbook) << "】\n" << EntryText(invocation, book, hit);
    }
    // For example, 25 hits with --max 20 print five entries fewer and end with "(5 more; ...)".
    if (found.size() > most)
        std::cout << "\n"
                  << invocation.Say("(%1 more; --max N shows more)", "(ほかに %1 件あります。--max N で表示できます)",
                                    {std::to_string(found.size() - most)})
                  << "\n";
}

nlohmann::ordered_json EntriesJson(const Invocation& invocation, eb::Book& book, const std::vector<Found>& found,
                                   size_t most) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (size_t i = 0; i < found.size() && i < most; ++i) {
        const Found& hit = found[i];
        entries.push_back({{"subbook", hit.subbook},
                           {"book", Title(book, hit.subbook)},
                           {"method", MethodName(hit.method)},
                           {"text", hit.text},
                           {"heading", hit.heading},
                           {"entry", EntryText(invocation, book, hit)}});
    }
    // "more" is 0 when every hit fit. The guard keeps the size_t subtraction from wrapping.
    return {{"entries", entries}, {"more", found.size() > most ? found.size() - most : 0}};
}

void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    DeclareJson(parser);
    DeclareGaijiMap(parser);
    parser.addOption({"method", "", "M"});
    parser.addOption({"max", "", "N"});
}

int Run(Invocation& invocation) {
    const std::vector<std::string> operands = invocation.Operands({"DIR", "WORD"}, 2);
    const std::string& word = operands[1];
    // Without --method, automatic choice is used and the method follows the form of the word.
    const int method = MethodOption(invocation).value_or(eb::kMethodAutomatic);
    // --max is limited to the range 1 to 100000, so `most` is never 0.
    const size_t most = static_cast<size_t>(invocation.Number("max", kDefaultMost, 1, 100000));
    // The word is checked against the method before any folder is scanned.
    CheckWord(invocation, word, method);
    eb::BookContext context(invocation.notifier());
    // The folder is scanned into the context before the Book is built on it. Targets then reads
    // the subbook table from that context.
    ScanFolder(invocation, context, operands[0]);
    eb::Book book(context);
    const std::vector<Found> found = Search(invocation, book, word, method);
    if (invocation.Has("json"))
        PrintJson(EntriesJson(invocation, book, found, most));
    else
        PrintEntries(invocation, book, found, most);
    // The JSON or text has already been printed even when nothing was found. The empty result then
    // ends with kExitNothing.
    if (!found.empty()) return kExitDone;
    invocation.Fail(invocation.Say("no entry for \"%1\"", "「%1」は見つかりません", {word}), kExitNothing);
}

}  // namespace

const Command kLookupCommand = {
    "lookup",
    "lookup DIR [--book B] [--method M] [--max N] [--json] [--no-gaiji-map] WORD",
    {"print the entries a word leads to (the everyday command)", "語を検索して項目を表示します (ふだん使うコマンド)"},
    {
        "Searches WORD in every subbook found below DIR, one after the other, and\n"
        "prints the entry of every hit, headed by its book's title in 【】; entries are\n"
        "separated by a blank line.\n"
        "\n"
        "  --book B     only subbook B: its index, title or directory (see books)\n"
        "  --method M   exact, prefix, suffix, keyword, headword-keyword, fulltext,\n"
        "               menu, imagemenu or auto (the default: the method follows the\n"
        "               word, as in the viewer: WORD* prefix, *WORD suffix, words with\n"
        "               spaces keywords, anything else exact)\n"
        "  --max N      print at most N entries (default 20) and a line telling how\n"
        "               many more there were\n"
        "  --json       the entries as JSON: each one's subbook, book title, method,\n"
        "               positions and text, and how many more there were\n"
        "  --no-gaiji-map external characters as [HA121] even where a map names them\n"
        "\n"
        "Exit status: 0 with entries, 1 with none, 2 on errors or damaged book data.\n",
        "DIR の下にあるすべてのサブブックで WORD を順に検索し、見つかった項目の本文を\n"
        "【本のタイトル】の見出しを付けて表示します。項目の間は空行で区切ります。\n"
        "\n"
        "  --book B     サブブック B だけを検索します: 番号、タイトル、フォルダ名 (books を参照)\n"
        "  --method M   exact, prefix, suffix, keyword, headword-keyword, fulltext, menu,\n"
        "               imagemenu, auto (既定値: 語に合わせて選びます。WORD* は前方一致、\n"
        "               *WORD は後方一致、空白を含む語はキーワード、それ以外は完全一致)\n"
        "  --max N      表示する項目は N 個まで (既定値 20)。残りの数を最後の行に表示します\n"
        "  --json       項目を JSON で表示します: サブブック、本のタイトル、検索方法、位置、\n"
        "               本文、残りの数\n"
        "  --no-gaiji-map 外字はマップがあっても [HA121] の形で表示します\n"
        "\n"
        "終了コード: 見つかれば 0、見つからなければ 1、エラーや本の損傷は 2。\n"},
    Declare,
    Run,
};

}  // namespace ebquery
