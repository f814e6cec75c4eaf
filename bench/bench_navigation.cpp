// Continuous view over a book of 100,000 entries: AppendNext while the window
// follows the end of the content, one entry per iteration, from the first
// entry to the last. The line array must stay about a window's worth.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "Catalog.h"
#include "EBDisplay.h"
#include "EntryText.h"
#include "TestSupport.h"

namespace {

// Also the iteration count of the benchmark, so that one run walks the book once, from its first
// entry to its end.
constexpr int kEntries = 100000;

// A fixed 800 by 600 client area, so the page height, and with it how many lines the display
// keeps, is the same on any machine or offscreen platform.
class Window : public eb::DisplayWindow {
public:
    QSize ClientSize() const override { return {800, 600}; }
};

struct LargeBook {
    LargeBook() {
        std::vector<ebmake::EntrySource> sources;
        sources.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i)
            sources.push_back({"e" + std::to_string(i), "見出し" + std::to_string(i),
                               "説明文がここに続きます。Example text " + std::to_string(i)});
        // Kept as a member because the benchmark takes the first entry's position from it.
        area = ebmake::LayOutTextArea(sources, 2);
        ebmake::BookSpec plan;
        ebmake::SubbookSpec subbook;
        subbook.title = "大辞典";
        subbook.directory = "LARGE";
        ebmake::AddTextArea(subbook, area);
        plan.subbooks = {subbook};
        ebmake::WriteBook(dir.path(), plan);
        eb::ScanBooks(context, dir.path());
        display.SetWindow(&window);
    }
    ebtest::TempDir dir;
    ebmake::TextArea area;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::EBDisplay display{context};
    Window window;
};

void BM_AppendNextThroughTheBook(benchmark::State& state) {
    // Built here, before the timed loop, so writing and scanning the book are not timed. Each call
    // of the benchmark function builds a fresh book.
    LargeBook book;
    const auto first = static_cast<int32_t>(book.area.entries.front().position);
    book.display.ShowPosition(0, first);
    size_t peakLines = 0;
    int64_t appended = 0;
    for (auto _ : state) {
        eb::EBDisplay& display = book.display;
        // Scrolls to the bottom of the content, as a reader following the end would. For example,
        // 5000 pixels of content and a 600 pixel page give 4400; content shorter than a page gives
        // 0.
        display.ScrollTo(std::max(0, display.contentHeight() - display.pageHeight()), 0);
        // A failed append is taken as the end of the book: the view goes back to the first entry
        // outside the clock, and the round adds nothing to either counter.
        if (display.AppendNext() != eb::Status::Ok) {
            state.PauseTiming();
            display.ShowPosition(0, first);
            state.ResumeTiming();
            continue;
        }
        ++appended;
        // The largest line array seen after any append, which shows whether old lines are dropped
        // as new ones come in.
        peakLines = std::max(peakLines, display.lines().size());
    }
    state.counters["entries"] = double(appended);
    state.counters["peakLines"] = double(peakLines);
}
// With exactly kEntries rounds and the first entry already shown, at most one round runs out of
// entries and resets.
BENCHMARK(BM_AppendNextThroughTheBook)->Iterations(kEntries)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform only when the user has not chosen one, so the benchmark
    // runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A GUI application object has to exist before the display and its window are created in the
    // benchmark.
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
