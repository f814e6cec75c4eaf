// Layout of a long entry, a full redraw of a 1000 by 800 client and a
// one-line scroll, which paints only the uncovered band of the surface. The
// entry's paragraphs differ as a real entry's do, so that no measure of one
// line serves the next.
#include <benchmark/benchmark.h>

#include <numeric>
#include <random>
#include <string_view>

#include <QGuiApplication>

#include "EBDisplay.h"

namespace {

class Window : public eb::DisplayWindow {
public:
    QSize ClientSize() const override { return {1000, 800}; }
};

// Words of the kinds entries hold: kanji, kana, half-width katakana, Latin
// with kerning pairs, digits and punctuation.
constexpr std::u16string_view kWords[] = {
    u"見出し語", u"説明", u"辞書", u"電子", u"意味", u"漢字", u"文章", u"表現", u"日本語", u"用例", u"参照",
    u"発音", u"名詞", u"動詞", u"形容詞", u"です", u"ます", u"これは", u"という", u"ことば", u"ひらがな",
    u"について", u"の", u"を", u"に", u"が", u"は", u"、", u"。", u"「", u"」", u"（", u"）", u"カタカナ",
    u"ページ", u"ｶﾀｶﾅ", u"ｼﾞｮｳﾎｳ", u"the ", u"example ", u"word ", u"dictionary ", u"AVAST ", u"To ",
    u"Hello, how are you? ", u"Wave ", u"kerning ", u"Typography ", u"(noun) ", u"\"verb\" ", u"123 ", u"2026年",
    u"ā ", u"Yesterday. ", u"office ",
};

// An entry of `lines` paragraphs that differ as an entry's do: a seeded,
// repeatable mix of words, from a few to a few lines' worth, with bold runs.
// With `newLatinWords` every Latin word is made up afresh from letters, so
// that no stretch of Latin text comes twice.
eb::DisplayList LongEntry(int lines, bool newLatinWords = false) {
    eb::DisplayList list;
    std::minstd_rand random(2026);  // its sequence is fixed by the standard
    const auto pick = [&](unsigned count) { return unsigned(random() % count); };
    constexpr std::u16string_view kLetters = u"AVTWYoaeyrnstlkfi";
    for (int i = 0; i < lines; ++i) {
        const unsigned words = 2 + pick(60);
        for (unsigned w = 0; w < words; ++w) {
            const bool bold = (i % 10 == 0 && w == 0) || pick(12) == 0;
            if (bold) eb::AppendSetAttributes(list, eb::AttrBold, eb::AttrBold);
            std::u16string word(kWords[pick(std::size(kWords))]);
            if (newLatinWords && word.back() == u' ') {
                word.clear();
                for (unsigned letters = 2 + pick(8); letters > 0; --letters) word += kLetters[pick(kLetters.size())];
                word += u' ';
            }
            list.insert(list.end(), word.begin(), word.end());
            if (bold) eb::AppendSetAttributes(list, eb::AttrBold, 0);
        }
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
    state.counters["pieces"] = double(std::transform_reduce(
        fixture.display.lines().begin(), fixture.display.lines().end(), size_t{0}, std::plus<>(),
        [](const eb::LineRecord& line) { return line.pieces.size(); }));
}
BENCHMARK(BM_Layout2000Lines)->Unit(benchmark::kMillisecond);

// The same entry with Latin words that never come twice: what measuring the
// Latin stretches once per entry cannot spare.
void BM_Layout2000LinesNewLatinWords(benchmark::State& state) {
    Fixture fixture;
    const eb::DisplayList entry = LongEntry(2000, true);
    for (auto _ : state) {
        fixture.display.ClearContent();
        fixture.display.LayoutEntry(entry);
    }
}
BENCHMARK(BM_Layout2000LinesNewLatinWords)->Unit(benchmark::kMillisecond);

// The same layout by a display that has measured nothing yet, as the first
// entry a view shows.
void BM_Layout2000LinesFirstEntry(benchmark::State& state) {
    const eb::DisplayList entry = LongEntry(2000);
    Window window;
    for (auto _ : state) {
        eb::RecordingNotifier notifier;
        eb::BookContext context{notifier};
        eb::EBDisplay display{context};
        display.SetWindow(&window);
        display.LayoutEntry(entry);
    }
}
BENCHMARK(BM_Layout2000LinesFirstEntry)->Unit(benchmark::kMillisecond);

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
