// Layout of a long entry, a full redraw of a 1000 by 800 client and a
// one-line scroll, which paints only the uncovered band of the surface.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "EBDisplay.h"

namespace {

class Window : public eb::DisplayWindow {
public:
    QSize ClientSize() const override { return {1000, 800}; }
};

eb::DisplayList LongEntry(int lines) {
    eb::DisplayList list;
    const std::u16string line = u"見出し語の説明文がここに続きます。Example text 123";
    for (int i = 0; i < lines; ++i) {
        if (i % 10 == 0) eb::AppendSetAttributes(list, eb::AttrBold, eb::AttrBold);
        list.insert(list.end(), line.begin(), line.end());
        if (i % 10 == 0) eb::AppendSetAttributes(list, eb::AttrBold, 0);
        eb::AppendRecord(list, eb::RecordType::LineBreak);
    }
    list.push_back(0);
    return list;
}

struct Fixture {
    Fixture() {
        display.SetWindow(&window);
        display.LayoutEntry(LongEntry(2000));
    }
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::EBDisplay display{context};
    Window window;
};

void BM_Layout2000Lines(benchmark::State& state) {
    Fixture fixture;
    const eb::DisplayList entry = LongEntry(2000);
    for (auto _ : state) {
        fixture.display.ClearContent();
        fixture.display.LayoutEntry(entry);
    }
    state.counters["lines"] = double(fixture.display.lines().size());
}
BENCHMARK(BM_Layout2000Lines)->Unit(benchmark::kMillisecond);

void BM_FullRedraw(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        fixture.display.ClearSelection();  // forces a whole repaint
        benchmark::DoNotOptimize(fixture.display.surface().constBits());
    }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

void BM_ScrollOneLine(benchmark::State& state) {
    Fixture fixture;
    fixture.display.Draw(0, 0);
    int position = 0;
    for (auto _ : state) {
        position = (position + 15) % 20000;
        fixture.display.Draw(position, 0);
    }
}
BENCHMARK(BM_ScrollOneLine)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
