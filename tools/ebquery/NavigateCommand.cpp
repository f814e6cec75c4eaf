// ebquery navigate: the scrolling and history steps of the viewer's display.
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "BookChoice.h"
#include "Commands.h"
#include "EBDisplay.h"
#include "Gaiji.h"

namespace ebquery {
namespace {

// Show moves to a given entry. Each other value scrolls once or takes one history step.
enum class Move { LineDown, LineUp, PageDown, PageUp, Back, Forward, Show };

struct Step {
    Move move;
    // Used only by Show. The other moves leave it 0.
    int32_t position = 0;  // Show: the position shown
};

// Step words as typed in --steps. Matching is exact and case-sensitive.
constexpr std::pair<std::string_view, Move> kMoves[] = {
    {"down", Move::LineDown}, {"up", Move::LineUp},   {"page-down", Move::PageDown},
    {"page-up", Move::PageUp}, {"back", Move::Back}, {"forward", Move::Forward},
    {"show", Move::Show},
};

// Trims only spaces, not tabs or other whitespace.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// One "word [count]" of the steps list, added `count` times, or "show P";
// stops telling what is wrong with it.
void AddStep(const Invocation& invocation, std::string_view step, std::vector<Step>& steps) {
    step = Trimmed(step);
    // Only the first space splits the step. For example, "page-down 2" gives the word "page-down"
    // and the number "2".
    const size_t space = step.find(' ');
    const std::string_view word = step.substr(0, space);
    // The part after the space is trimmed again, so "down   3" still gives the number "3".
    const std::string_view number = space == std::string_view::npos ? "" : Trimmed(step.substr(space));
    const auto move = std::find_if(std::begin(kMoves), std::end(kMoves), [&](const auto& m) { return m.first == word; });
    if (move == std::end(kMoves))
        invocation.Fail(invocation.Say("unknown step '%1'; the steps are down, up, page-down, page-up, back, forward and show",
                                       "不明なステップ '%1' です。ステップは down, up, page-down, page-up, back, forward, show です",
                                       {std::string(step)}));
    const bool show = move->second == Move::Show;
    // A counted step with no number counts once. For example, "back" gives one Back step. Show
    // always parses its number.
    const std::optional<int32_t> value = number.empty() && !show ? 1 : Decimal(number);
    // Counts must be between 1 and 100000. A Show position is accepted whatever its value once it
    // parses.
    if (!value || (!show && (*value < 1 || *value > 100000)))
        invocation.Fail(show ? invocation.Say("bad position in step '%1'", "ステップ '%1' の位置が正しくありません", {std::string(step)})
                             : invocation.Say("bad count in step '%1'", "ステップ '%1' の回数が正しくありません", {std::string(step)}));
    if (show)
        steps.push_back({Move::Show, *value});
    else
        steps.insert(steps.end(), size_t(*value), Step{move->second});
}

std::vector<Step> Steps(const Invocation& invocation) {
    std::vector<Step> steps;
    const std::string given = invocation.Value("steps");
    // Splits at commas. A trailing comma ends the loop cleanly. An empty middle piece such as the
    // one in "up,,down" reaches AddStep as an unknown step.
    for (std::string_view list = given; !list.empty();) {
        const size_t comma = list.find(',');
        AddStep(invocation, list.substr(0, comma), steps);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return steps;
}

class NavigateWindow : public eb::DisplayWindow {
public:
    // Width is fixed at 480 pixels. Only the height comes from --height.
    explicit NavigateWindow(int height) : size_(480, height) {}
    QSize ClientSize() const override { return size_; }

private:
    QSize size_;
};

// Keeps what the display last told it, as a bar of the viewer would show it.
class RecordingBar : public eb::ScrollBar {
public:
    // Keeps only the latest description. PrintState reads its position and maximum after each
    // step.
    void Apply(const eb::ScrollDescription& applied) override { description = applied; }
    bool IsShown() const override { return shown; }
    void SetShown(bool show) override { shown = show; }
    int Thickness() const override { return 16; }

    bool shown = false;
    eb::ScrollDescription description;
};

eb::Status Take(eb::EBDisplay& display, const Step& step) {
    switch (step.move) {
        // Line and page moves scroll by the display's own LineStep and PageStep amounts, negated
        // for up.
        case Move::LineDown: return display.ScrollBy(display.LineStep());
        case Move::LineUp: return display.ScrollBy(-display.LineStep());
        case Move::PageDown: return display.ScrollBy(display.PageStep());
        case Move::PageUp: return display.ScrollBy(-display.PageStep());
        case Move::Back: return display.Back();
        case Move::Forward: return display.Forward();
        // Show stays in the subbook the display has selected.
        case Move::Show: return display.ShowPosition(display.book().selectedSubbook(), step.position);
    }
    return eb::Status::Ok;
}

void PrintState(const eb::EBDisplay& display, const RecordingBar& vertical) {
    size_t entries = 0;
    // Counts only lines that start an entry. Continuation lines carry kFurtherLine.
    for (const eb::LineRecord& line : display.lines()) entries += line.entryPosition != eb::kFurtherLine;
    // Tab-separated columns: the bar's position and maximum, the position of the history item at
    // historyIndex, the history state, and the entry count.
    std::printf("%d\t%d\t%d\t%u\t%zu\n", vertical.description.position, vertical.description.maximum,
                display.history()[size_t(display.historyIndex())].position, display.HistoryState(), entries);
}

void Declare(QCommandLineParser& parser) {
    DeclareBook(parser);
    DeclarePosition(parser);
    parser.addOption({"height", "", "H"});
    parser.addOption({"steps", "", "STEPS"});
}

int Run(Invocation& invocation) {
    const std::string folder = invocation.Operands({"DIR"}, 1)[0];
    const int32_t position = invocation.Position();
    // Height defaults to 300 pixels and is limited to the range 1 to 10000.
    const int height = invocation.Number("height", 300, 1, 10000);
    // Steps are parsed before any book is opened, so a malformed list fails before the book is
    // read.
    const std::vector<Step> steps = Steps(invocation);
    const PaintingApplication application;
    eb::BookContext context(invocation.notifier());
    eb::EBDisplay display(context);
    // Glyph size is taken from the display's font size, so external characters match the size the
    // display draws text at.
    eb::SetGaijiSize(context, display.settings().fontSize);
    const int subbook = OpenSubbook(invocation, context, display.book(), folder);
    display.book().SetOutputOptions(eb::kOutputAll);
    NavigateWindow window(height);
    RecordingBar vertical;
    RecordingBar horizontal;
    // The window and bars are attached before the first ShowPosition. PrintState reads the
    // vertical bar's description, which the display sets through Apply.
    display.SetWindow(&window);
    display.SetScrollBars(&vertical, &horizontal);
    if (const eb::Status shown = display.ShowPosition(subbook, position); shown != eb::Status::Ok)
        invocation.Fail(invocation.Say("cannot show position %1 (status %2)", "位置 %1 を表示できません (ステータス %2)",
                                       {std::to_string(position), std::to_string(eb::StatusNumber(shown))}));
    // A state line is printed after the first showing, so there is one more line than there are
    // steps.
    PrintState(display, vertical);
    for (const Step& step : steps) {
        // Steps run in the order given. Each one changes the same display and history.
        const eb::Status status = Take(display, step);
        // Reaching either end of the text only stops the scrolling there.
        if (status != eb::Status::Ok && status != eb::Status::NothingDecoded)
            invocation.Fail(invocation.Say("a step failed (status %1)", "ステップが失敗しました (ステータス %1)",
                                           {std::to_string(eb::StatusNumber(status))}));
        PrintState(display, vertical);
    }
    return kExitDone;
}

}  // namespace

const Command kNavigateCommand = {
    "navigate",
    "navigate DIR --book B --position P [--height H] [--steps \"down 3,up 1,page-down 2,back,forward\"]",
    {"scroll and step through the display as the viewer does", "ビューアと同じようにスクロールと移動をします"},
    {
        "Shows the entry at P in a window H pixels high (default 300), then takes the\n"
        "steps: down/up N line steps, page-down/page-up N pages, back, forward (N\n"
        "defaults to 1, each of the N is a step) and show Q (the entry at Q, as a click\n"
        "on a reference shows it). After the first showing and after every step prints\n"
        "the vertical position, the content height, the position of the entry at the\n"
        "top of the window, the history state and the number of entries laid out,\n"
        "separated by tabs.\n"
        "\n"
        "  --book B       the subbook: its index, title or directory (see books)\n"
        "  --position P   the entry shown first\n"
        "  --height H     the window's height in pixels\n"
        "  --steps LIST   the steps, separated by commas\n",
        "位置 P の項目を高さ H ピクセル (既定値 300) のウィンドウに表示し、ステップを順に\n"
        "実行します: down/up N 行、page-down/page-up N ページ、back、forward (N の既定値は\n"
        "1、N 回のそれぞれが1ステップ)、show Q (参照をクリックしたときと同じく位置 Q の\n"
        "項目を表示)。最初の表示と各ステップの後に、縦の位置、内容の高さ、ウィンドウの\n"
        "一番上の項目の位置、履歴の状態、レイアウトした項目の数をタブ区切りで表示します。\n"
        "\n"
        "  --book B       サブブック: 番号、タイトル、フォルダ名 (books を参照)\n"
        "  --position P   最初に表示する項目\n"
        "  --height H     ウィンドウの高さ (ピクセル)\n"
        "  --steps LIST   ステップ (コンマ区切り)\n"},
    Declare,
    Run,
};

}  // namespace ebquery
