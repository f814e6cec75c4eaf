#include "NavigateCommand.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "BookContext.h"
#include "CommandSupport.h"
#include "EBDisplay.h"
#include "Gaiji.h"

namespace ebquery {

namespace {

enum class Move { LineDown, LineUp, PageDown, PageUp, Back, Forward, Show };

struct Step {
    Move move;
    int32_t position = 0;  // Show: the position shown
};

struct NavigateArguments {
    std::string folder;
    std::string book;
    std::optional<int32_t> position;
    int height = 300;
    std::vector<Step> steps;
};

constexpr std::pair<std::string_view, Move> kMoves[] = {
    {"down", Move::LineDown}, {"up", Move::LineUp},   {"page-down", Move::PageDown},
    {"page-up", Move::PageUp}, {"back", Move::Back}, {"forward", Move::Forward},
    {"show", Move::Show},
};

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// One "word [count]" of the steps list, added `count` times, or "show P";
// false after telling what is wrong with it.
bool AddStep(std::string_view step, std::vector<Step>& steps) {
    step = Trimmed(step);
    const size_t space = step.find(' ');
    const std::string_view word = step.substr(0, space);
    const std::string_view number = space == std::string_view::npos ? "" : Trimmed(step.substr(space));
    const auto move = std::find_if(std::begin(kMoves), std::end(kMoves), [&](const auto& m) { return m.first == word; });
    if (move == std::end(kMoves)) {
        std::fprintf(stderr, "ebquery: unknown step '%.*s'\n", int(step.size()), step.data());
        return false;
    }
    const bool show = move->second == Move::Show;
    const std::optional<int32_t> value = number.empty() && !show ? 1 : Decimal(number);
    if (!value || (!show && (*value < 1 || *value > 100000))) {
        std::fprintf(stderr, "ebquery: bad %s in step '%.*s'\n", show ? "position" : "count", int(step.size()),
                     step.data());
        return false;
    }
    if (show)
        steps.push_back({Move::Show, *value});
    else
        steps.insert(steps.end(), size_t(*value), Step{move->second});
    return true;
}

bool ParseSteps(std::string_view list, std::vector<Step>& steps) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (!AddStep(list.substr(0, comma), steps)) return false;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return true;
}

std::optional<NavigateArguments> ParseNavigateArguments(const std::vector<std::string>& arguments) {
    NavigateArguments parsed;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == "--book" && hasValue) {
            parsed.book = arguments[++i];
        } else if (arg == "--position" && hasValue) {
            parsed.position = Decimal(arguments[++i]);
            if (!parsed.position) {
                std::fprintf(stderr, "ebquery: bad position '%s'\n", arguments[i].c_str());
                return std::nullopt;
            }
        } else if (arg == "--height" && hasValue) {
            const std::optional<int32_t> height = Decimal(arguments[++i]);
            if (!height || *height < 1 || *height > 10000) {
                std::fprintf(stderr, "ebquery: bad height '%s'\n", arguments[i].c_str());
                return std::nullopt;
            }
            parsed.height = *height;
        } else if (arg == "--steps" && hasValue) {
            if (!ParseSteps(arguments[++i], parsed.steps)) return std::nullopt;
        } else if (parsed.folder.empty() && !arg.starts_with("-")) {
            parsed.folder = arg;
        } else {
            std::fprintf(stderr, "ebquery: unexpected argument '%s'\n", arg.c_str());
            return std::nullopt;
        }
    }
    if (parsed.folder.empty() || parsed.book.empty() || !parsed.position) {
        std::fputs("ebquery: navigate needs DIR, --book and --position\n", stderr);
        return std::nullopt;
    }
    return parsed;
}

class NavigateWindow : public eb::DisplayWindow {
public:
    explicit NavigateWindow(int height) : size_(480, height) {}
    QSize ClientSize() const override { return size_; }

private:
    QSize size_;
};

// Keeps what the display last told it, as a bar of the viewer would show it.
class RecordingBar : public eb::ScrollBar {
public:
    void Apply(const eb::ScrollDescription& applied) override { description = applied; }
    bool IsShown() const override { return shown; }
    void SetShown(bool show) override { shown = show; }
    int Thickness() const override { return 16; }

    bool shown = false;
    eb::ScrollDescription description;
};

eb::Status Take(eb::EBDisplay& display, const Step& step) {
    switch (step.move) {
        case Move::LineDown: return display.ScrollBy(display.LineStep());
        case Move::LineUp: return display.ScrollBy(-display.LineStep());
        case Move::PageDown: return display.ScrollBy(display.PageStep());
        case Move::PageUp: return display.ScrollBy(-display.PageStep());
        case Move::Back: return display.Back();
        case Move::Forward: return display.Forward();
        case Move::Show: return display.ShowPosition(display.book().selectedSubbook(), step.position);
    }
    return eb::Status::Ok;
}

void PrintState(const eb::EBDisplay& display, const RecordingBar& vertical) {
    size_t entries = 0;
    for (const eb::LineRecord& line : display.lines()) entries += line.entryPosition != eb::kFurtherLine;
    std::printf("%d\t%d\t%d\t%u\t%zu\n", vertical.description.position, vertical.description.maximum,
                display.history()[size_t(display.historyIndex())].position, display.HistoryState(), entries);
}

}  // namespace

int Navigate(const std::vector<std::string>& arguments, StderrNotifier& notifier) {
    const std::optional<NavigateArguments> args = ParseNavigateArguments(arguments);
    if (!args) {
        std::fputs(kNavigateUsage, stderr);
        return 2;
    }
    const PaintingApplication application;
    eb::BookContext context(notifier);
    eb::EBDisplay display(context);
    eb::SetGaijiSize(context, display.settings().fontSize);
    const int subbook = SelectNamedSubbook(context, display.book(), args->folder, args->book);
    if (subbook < 0) return 2;
    display.book().SetOutputOptions(eb::kOutputAll);
    NavigateWindow window(args->height);
    RecordingBar vertical;
    RecordingBar horizontal;
    display.SetWindow(&window);
    display.SetScrollBars(&vertical, &horizontal);
    if (const eb::Status shown = display.ShowPosition(subbook, *args->position); shown != eb::Status::Ok)
        return Fail("cannot show the position", shown);
    PrintState(display, vertical);
    for (const Step& step : args->steps) {
        const eb::Status status = Take(display, step);
        // Reaching either end of the text only stops the scrolling there.
        if (status != eb::Status::Ok && status != eb::Status::NothingDecoded) return Fail("step failed", status);
        PrintState(display, vertical);
    }
    return 0;
}

}  // namespace ebquery
