// ebquery render: what the viewer paints of an entry, as a PNG.
#include <algorithm>
#include <cstdio>

#include <QImage>

#include "BookChoice.h"
#include "Commands.h"
#include "EBDisplay.h"
#include "Gaiji.h"
#include "TextAreaWalk.h"

namespace ebquery {
namespace {

// The upper bound given to Number for --width and --height, in pixels.
constexpr int kLargestSide = 10000;

// A DisplayWindow with no screen behind it. The display asks it for the client size to lay out
// against. It reports a scroll bar width of 0, so the whole width holds text.
class RenderWindow : public eb::DisplayWindow {
public:
    explicit RenderWindow(QSize size) : size_(size) {}
    QSize ClientSize() const override { return size_; }
    int ScrollBarWidth() const override { return 0; }
    // Lets Run resize the window after layout, so that outside continuous mode the picture is
    // exactly as tall as the content.
    void SetHeight(int height) { size_.setHeight(height); }

private:
    QSize size_;
};

// Lays the entry at `position` out, and when `fill` is given the entries after
// it until that height is filled or the text area ends.
void LayOutEntries(const Invocation& invocation, eb::EBDisplay& display, int32_t position, std::optional<int> fill) {
    eb::Book& book = display.book();
    eb::TextAreaWalk walk(book);
    // Without fill, the do-while runs exactly once. With fill, it goes on while the content is
    // shorter than the target, so the last entry may overshoot it. For example, a fill of 600 with
    // entries 250 pixels tall lays out three of them and ends at 750.
    do {
        eb::DisplayList entry = ReadEntry(invocation, book, position);
        // The walk gives the position of the entry after this one. A negative value means the text
        // area has ended, and LayoutEntry is then told kNoEntryPosition.
        const int32_t next = walk.Next(position, eb::Status::Ok);
        display.LayoutEntry(std::move(entry), static_cast<uint32_t>(position),
                            next < 0 ? eb::kNoEntryPosition : static_cast<uint32_t>(next));
        position = next;
    } while (fill && position >= 0 && display.contentHeight() < *fill);
}

void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    DeclarePosition(parser);
    DeclareOutput(parser);
    // width, height and font-size each take a value. The flags declared in the next loop take
    // none.
    for (const char* option : {"width", "height", "font-size"}) parser.addOption({option, "", "N"});
    for (const char* flag : {"select-all", "copy", "continuous"}) parser.addOption({flag, ""});
}

int Run(Invocation& invocation) {
    const std::string folder = invocation.Operands({"DIR"}, 1)[0];
    const int32_t position = invocation.Position();
    const int width = invocation.Number("width", 600, 1, kLargestSide);
    const int height = invocation.Number("height", 600, 1, kLargestSide);
    // The font size is capped at the largest gaiji size, because the same number is passed to
    // SetGaijiSize below.
    const int fontSize = invocation.Number("font-size", 14, 1, eb::kLargestGaijiSize);
    const std::string output = invocation.Value("o");
    // The command must produce something: a picture file, copied text, or both.
    if (output.empty() && !invocation.Has("copy"))
        invocation.Fail(invocation.Say("-o FILE.png or --copy is missing", "-o FILE.png か --copy がありません"));
    // Held for the rest of Run, since drawing and saving the picture both happen in this scope.
    const PaintingApplication application;
    eb::BookContext context(invocation.notifier());
    // The gaiji size is set on the context before the subbook opens, so external characters are
    // made at the text's size.
    eb::SetGaijiSize(context, fontSize);
    eb::EBDisplay display(context);
    display.settings().fontSize = fontSize;
    OpenSubbook(invocation, context, display.book(), folder);
    display.book().SetOutputOptions(eb::kOutputAll);
    RenderWindow window({width, height});
    // The window is attached before layout, so LayoutEntry sees the requested width.
    display.SetWindow(&window);
    const bool continuous = invocation.Has("continuous");
    LayOutEntries(invocation, display, position, continuous ? std::optional(height) : std::nullopt);
    // In continuous mode the window keeps height H. Otherwise it takes the content height, clamped
    // to at least 1 so that empty content still gives a valid size.
    window.SetHeight(continuous ? height : std::max(1, display.contentHeight()));
    // Selecting comes before Draw, so both the painted picture and CopyText see the selection.
    if (invocation.Has("select-all")) display.SelectAll();
    if (const eb::Status drawn = display.Draw(0, 0); drawn != eb::Status::Ok)
        invocation.Fail(invocation.Say("cannot draw (status %1)", "描画できません (ステータス %1)",
                                       {std::to_string(eb::StatusNumber(drawn))}));
    // The copied text goes to standard output even when -o is also given.
    if (invocation.Has("copy")) std::puts(display.CopyText().toStdString().c_str());
    // The && skips saving when no -o was given. The picture is written as PNG whatever the file's
    // extension.
    if (!output.empty() && !display.Picture().save(QString::fromStdString(output), "PNG"))
        invocation.Fail(invocation.Say("cannot write %1", "%1 に書き込めません", {output}));
    return kExitDone;
}

}  // namespace

const Command kRenderCommand = {
    "render",
    "render DIR --book B --position P [--width W] [--font-size N] [--select-all]\n"
    "       [--copy] [--continuous [--height H]] (-o FILE.png | --copy)",
    {"paint an entry as the viewer shows it, as a PNG", "項目をビューアと同じように描いて PNG にします"},
    {
        "Lays the entry at P out W pixels wide and writes what the viewer paints as a\n"
        "PNG. No display is needed: the picture is painted off-screen.\n"
        "\n"
        "  --book B        the subbook: its index, title or directory (see books)\n"
        "  --position P    where the entry starts\n"
        "  --width W       the window's width in pixels (default 600)\n"
        "  --font-size N   the text's size in pixels (default 14)\n"
        "  --select-all    select the whole content before painting\n"
        "  --copy          print what copying the selection gives\n"
        "  --continuous    lay the entries after it out too, as the continuous view\n"
        "                  shows them, until H pixels are filled\n"
        "  --height H      the height --continuous fills (default 600)\n"
        "  -o FILE.png     where the picture goes\n",
        "位置 P の項目を幅 W ピクセルでレイアウトし、ビューアが描くものを PNG に書き出します。\n"
        "ディスプレイは必要ありません (画面外に描きます)。\n"
        "\n"
        "  --book B        サブブック: 番号、タイトル、フォルダ名 (books を参照)\n"
        "  --position P    項目の位置\n"
        "  --width W       ウィンドウの幅 (ピクセル、既定値 600)\n"
        "  --font-size N   文字の大きさ (ピクセル、既定値 14)\n"
        "  --select-all    描く前に内容全体を選択します\n"
        "  --copy          選択範囲をコピーしたときのテキストを表示します\n"
        "  --continuous    連続表示と同じく後の項目もレイアウトし、H ピクセルを埋めます\n"
        "  --height H      --continuous で埋める高さ (既定値 600)\n"
        "  -o FILE.png     書き出す先\n"},
    Declare,
    Run,
};

}  // namespace ebquery
