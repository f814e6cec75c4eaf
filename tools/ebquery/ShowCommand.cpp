// ebquery show: one entry as text or as its display list.
#include "BookChoice.h"
#include "Commands.h"

namespace ebquery {
namespace {

void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    DeclarePosition(parser);
    DeclareJson(parser);
    parser.addOption({"heading", ""});
}

int Run(Invocation& invocation) {
    const std::string folder = invocation.Operands({"DIR"}, 1)[0];
    const int32_t position = invocation.Position();
    const bool json = invocation.Has("json");
    eb::BookContext context(invocation.notifier());
    eb::Book book(context);
    OpenSubbook(invocation, context, book, folder);
    // The JSON form shows every record; the text form has gaiji as text.
    book.SetOutputOptions(json ? eb::kOutputAll : eb::kOutputAll & ~eb::kOutputGaiji);
    const eb::DisplayList list = ReadEntry(invocation, book, position, invocation.Has("heading") ? 1 : 0);
    json ? PrintJson(DisplayListJson(list)) : PrintText(list);
    return kExitDone;
}

}  // namespace

const Command kShowCommand = {
    "show",
    "print the entry at a byte position",
    "show DIR --book B --position P [--heading] [--json]",
    "Prints the entry at byte position P of subbook B as text: line breaks as\n"
    "newlines, external characters as their substitute text. Positions are those\n"
    "that search prints.\n"
    "\n"
    "  --book B       the subbook: its index, title or directory (see books)\n"
    "  --position P   where the entry starts\n"
    "  --heading      only the entry's first line\n"
    "  --json         the entry's display list: one JSON object per record\n"
    "\n"
    "Exit status: 0, or 2 for a position outside the text area or damaged data.\n",
    Declare,
    Run,
};

}  // namespace ebquery
