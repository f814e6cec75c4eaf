// ebquery show: one entry as text or as its display list.
#include "BookChoice.h"
#include "Commands.h"

namespace ebquery {
namespace {

// Declares the subbook choice, the position, JSON output, the gaiji-map switch and a valueless
// --heading flag.
void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    DeclarePosition(parser);
    DeclareJson(parser);
    DeclareGaijiMap(parser);
    parser.addOption({"heading", ""});
}

// Opens the subbook, reads one entry at --position, and prints it as text or as JSON. Bad
// positions and damaged data fail inside the helpers, so this function returns only kExitDone.
int Run(Invocation& invocation) {
    const std::string folder = invocation.Operands({"DIR"}, 1)[0];
    const int32_t position = invocation.Position();
    const bool json = invocation.Has("json");
    eb::BookContext context(invocation.notifier());
    eb::Book book(context);
    // The index OpenSubbook returns selects the gaiji map used for the text output.
    const int subbook = OpenSubbook(invocation, context, book, folder);
    book.SetOutputOptions(eb::kOutputAll);
    // With --heading, 1 is passed to read only the first line, as the help text describes. Without
    // it, 0 is passed.
    const eb::DisplayList list = ReadEntry(invocation, book, position, invocation.Has("heading") ? 1 : 0);
    json ? PrintJson(DisplayListJson(list)) : PrintText(list, TextGaijiMap(invocation, context, subbook));
    return kExitDone;
}

}  // namespace

// The help text states that positions come from search, which is why the hit lines print text
// positions.
const Command kShowCommand = {
    "show",
    "show DIR --book B --position P [--heading] [--json] [--no-gaiji-map]",
    {"print the entry at a byte position", "位置を指定して項目を表示します"},
    {
        "Prints the entry at byte position P of subbook B as text: line breaks as\n"
        "newlines, external characters as the characters the subbook's gaiji map gives\n"
        "them, else as [HA121] (half-width) or [FA121] (full-width). Positions are\n"
        "those that search prints.\n"
        "\n"
        "  --book B       the subbook: its index, title or directory (see books)\n"
        "  --position P   where the entry starts\n"
        "  --heading      only the entry's first line\n"
        "  --json         the entry's display list: one JSON object per record\n"
        "  --no-gaiji-map external characters as [HA121] even where a map names them\n"
        "\n"
        "Exit status: 0, or 2 for a position outside the text area or damaged data.\n",
        "サブブック B の位置 P の項目をテキストで表示します: 改行は改行、外字は外字\n"
        "マップの文字、マップにないものは [HA121] (半角) や [FA121] (全角)。位置は\n"
        "search が表示するものです。\n"
        "\n"
        "  --book B       サブブック: 番号、タイトル、フォルダ名 (books を参照)\n"
        "  --position P   項目の開始位置\n"
        "  --heading      項目の最初の行だけ\n"
        "  --json         項目の表示リスト: レコードごとに JSON オブジェクト1つ\n"
        "  --no-gaiji-map 外字はマップがあっても [HA121] の形で表示します\n"
        "\n"
        "終了コード: 0、位置が本文の範囲外のときや本の損傷は 2。\n"},
    Declare,
    Run,
};

}  // namespace ebquery
