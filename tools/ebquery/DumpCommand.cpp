// ebquery dump: every entry of a subbook's text area.
#include <cstdio>

#include "BookChoice.h"
#include "Commands.h"
#include "TextAreaWalk.h"

namespace ebquery {
namespace {

// Declares --book and --no-gaiji-map, the two options the help text lists.
void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    DeclareGaijiMap(parser);
}

int Run(Invocation& invocation) {
    // Exactly one operand, the book directory, is taken.
    const std::string folder = invocation.Operands({"DIR"}, 1)[0];
    eb::BookContext context(invocation.notifier());
    eb::Book book(context);
    // The subbook index that OpenSubbook returns picks the gaiji map, so the map matches the
    // subbook whose text is dumped.
    const eb::GaijiMap* map = TextGaijiMap(invocation, context, OpenSubbook(invocation, context, book, folder));
    TextArea(invocation, book);
    eb::TextAreaWalk walk(book);
    // Output options are set before the first DecodeText so that every entry is decoded in the
    // same way.
    book.SetOutputOptions(eb::kOutputAll);
    eb::DisplayList list;
    // An empty walk starts at -1, so the loop body never runs and nothing is printed. Otherwise
    // the loop runs until Next returns a negative position.
    for (int32_t position = walk.empty() ? -1 : static_cast<int32_t>(walk.start()); position >= 0;) {
        // DecodeText reads from the file's current offset, so each entry needs a seek to its
        // position first.
        book.file().Seek(position);
        const eb::Status status = book.DecodeText(eb::kDecodeDisplay, list);
        // Only entries that decode with Ok are printed. A failed entry still reaches Next, which
        // gets the failing status so it can decide where to go on.
        if (status == eb::Status::Ok) {
            std::printf("@%d\n", position);
            PrintText(list, map);
            // puts adds its own newline, so each entry ends with a line holding just the form
            // feed.
            std::puts("\f");
        }
        position = walk.Next(position, status);
    }
    return kExitDone;
}

}  // namespace

const Command kDumpCommand = {
    "dump",
    "dump DIR --book B [--no-gaiji-map]",
    {"print every entry of a subbook", "サブブックのすべての項目を表示します"},
    {
        "Prints every entry of subbook B's text area in order: a line @POSITION, the\n"
        "entry's text (as show prints it), then a line holding a form feed.\n"
        "\n"
        "  --book B         the subbook: its index, title or directory (see books)\n"
        "  --no-gaiji-map   external characters as [HA121] even where a map names them\n",
        "サブブック B の本文のすべての項目を順に表示します: @位置 の行、項目の本文、\n"
        "改ページ文字だけの行。\n"
        "\n"
        "  --book B         サブブック: 番号、タイトル、フォルダ名 (books を参照)\n"
        "  --no-gaiji-map   外字はマップがあっても [HA121] の形で表示します\n"},
    Declare,
    Run,
};

}  // namespace ebquery
