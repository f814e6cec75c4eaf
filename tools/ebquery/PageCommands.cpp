// ebquery copyright and menu: the pages a subbook has besides its entries.
#include "BookChoice.h"
#include "Commands.h"
#include "Search.h"

namespace ebquery {
namespace {

void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    DeclareJson(parser);
    DeclareGaijiMap(parser);
}

// Prints the page at `position` as `show` prints an entry.
int PrintPage(const Invocation& invocation, eb::Book& book, uint32_t position) {
    // The output options are set before reading, so the page is decoded with every output kind on,
    // as show decodes an entry.
    book.SetOutputOptions(eb::kOutputAll);
    const eb::DisplayList page = ReadEntry(invocation, book, static_cast<int32_t>(position));
    // The map belongs to the selected subbook and is used only by the text branch. JSON output
    // prints the display list without it.
    const eb::GaijiMap* map = TextGaijiMap(invocation, book.context(), book.selectedSubbook());
    // The conditional expression is used as a statement, so exactly one of the two printers runs.
    invocation.Has("json") ? PrintJson(DisplayListJson(page)) : PrintText(page, map);
    return kExitDone;
}

// Opens the subbook named by --book inside DIR and prints the page that its start-page index entry
// points to. When that index entry is absent, the command fails with kExitNothing, the status the
// help text gives as 1.
int Copyright(Invocation& invocation) {
    const std::string folder = invocation.Operands({"DIR"}, 1)[0];
    eb::BookContext context(invocation.notifier());
    eb::Book book(context);
    OpenSubbook(invocation, context, book, folder);
    const eb::SubbookIndexEntry* page = book.FindIndex(eb::kIndexStartPage);
    if (!page)
        invocation.Fail(invocation.Say("\"%1\" has no copyright page", "「%1」には著作権表示がありません",
                                       {invocation.Value("book")}),
                        kExitNothing);
    // This is reached only when the index entry was found, because page is dereferenced here.
    return PrintPage(invocation, book, eb::BlockPosition(page->startBlock));
}

// Runs a menu search with an empty word and prints the page at the first hit's text position.
int Menu(Invocation& invocation) {
    const std::string folder = invocation.Operands({"DIR"}, 1)[0];
    eb::BookContext context(invocation.notifier());
    eb::Book book(context);
    // The subbook index returned here is what the availability check and the search take.
    const int subbook = OpenSubbook(invocation, context, book, folder);
    // The menu search knows which of the menu indexes holds the page.
    eb::Searcher searcher(book);
    // The availability check runs first, so a subbook without a menu method gets the "no menu"
    // message. The || short-circuits, so the search runs only when the method is offered.
    if (eb::IsMethodAvailable(book, subbook, eb::kMethodMenu, {}) != eb::Status::Ok ||
        searcher.Search(subbook, u"", eb::kMethodMenu) != eb::Status::Ok)
        invocation.Fail(invocation.Say("\"%1\" has no menu", "「%1」にはメニューがありません", {invocation.Value("book")}),
                        kExitNothing);
    // The search puts its hits into context.hits, and the first hit's text position is where the
    // menu page starts.
    return PrintPage(invocation, book, context.hits.hits().front().textPosition);
}

}  // namespace

// The registration record holds the name, the synopsis, the English and Japanese summaries, the
// help texts in both languages, and then the option declarer and the runner.
const Command kCopyrightCommand = {
    "copyright",
    "copyright DIR --book B [--json] [--no-gaiji-map]",
    {"print a subbook's copyright page", "サブブックの著作権表示を表示します"},
    {
        "Prints the copyright page of subbook B as show prints an entry.\n"
        "\n"
        "  --book B         the subbook: its index, title or directory (see books)\n"
        "  --json           the page's display list as JSON\n"
        "  --no-gaiji-map   external characters as [HA121] even where a map names them\n"
        "\n"
        "Exit status: 0, 1 when the subbook has no copyright page, 2 on errors.\n",
        "サブブック B の著作権表示を show と同じように表示します。\n"
        "\n"
        "  --book B         サブブック: 番号、タイトル、フォルダ名 (books を参照)\n"
        "  --json           表示リストを JSON で表示します\n"
        "  --no-gaiji-map   外字はマップがあっても [HA121] の形で表示します\n"
        "\n"
        "終了コード: 0、著作権表示がないときは 1、エラーのときは 2。\n"},
    Declare,
    Copyright,
};

const Command kMenuCommand = {
    "menu",
    "menu DIR --book B [--json] [--no-gaiji-map]",
    {"print a subbook's menu page", "サブブックのメニューを表示します"},
    {
        "Prints the menu page of subbook B as show prints an entry; with --json its\n"
        "references carry the positions that show takes.\n"
        "\n"
        "  --book B         the subbook: its index, title or directory (see books)\n"
        "  --json           the page's display list as JSON\n"
        "  --no-gaiji-map   external characters as [HA121] even where a map names them\n"
        "\n"
        "Exit status: 0, 1 when the subbook has no menu, 2 on errors.\n",
        "サブブック B のメニューを show と同じように表示します。--json では参照に show に\n"
        "渡せる位置が入ります。\n"
        "\n"
        "  --book B         サブブック: 番号、タイトル、フォルダ名 (books を参照)\n"
        "  --json           表示リストを JSON で表示します\n"
        "  --no-gaiji-map   外字はマップがあっても [HA121] の形で表示します\n"
        "\n"
        "終了コード: 0、メニューがないときは 1、エラーのときは 2。\n"},
    Declare,
    Menu,
};

}  // namespace ebquery
