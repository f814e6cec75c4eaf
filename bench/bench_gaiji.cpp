// How fast a subbook's gaiji block is built from 2,000 narrow and 2,000 wide
// glyphs, at display sizes 16 and 24, in time per glyph: from fonts already
// in memory (scaling, trimming and inverting alone), and through a book on
// disk as selection loads it (reading both font files as well).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "BookContext.h"
#include "Catalog.h"
#include "Gaiji.h"
#include "GaijiFont.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGlyphsPerFont = 2000;

// Glyphs of varied shapes: ink over a random span of columns and rows, so
// that trimming shifts by different amounts and some rows are empty.
ebmake::GaijiFontSpec VariedFont(int width, uint16_t firstCode, uint32_t seed) {
    std::mt19937 random(seed);
    ebmake::GaijiFontSpec font{width, 16, firstCode, {}};
    for (int g = 0; g < kGlyphsPerFont; ++g) {
        const int left = int(random() % unsigned(width));
        const int right = left + int(random() % unsigned(width - left));
        const int top = int(random() % 8);
        const int bottom = 8 + int(random() % 8);
        std::vector<std::string> rows(16, std::string(size_t(width), '.'));
        for (int r = top; r <= bottom; ++r) {
            for (int c = left; c <= right; ++c) {
                if (random() % 3 != 0) rows[size_t(r)][size_t(c)] = '#';
            }
        }
        font.glyphs.push_back(rows);
    }
    return font;
}

// The fonts and an EPWING book naming them, made once per process; the book
// is removed at its end.
class Fonts {
public:
    static const Fonts& Get() {
        static const Fonts fonts;
        return fonts;
    }
    const std::vector<eb::GaijiFont>& inMemory() const { return inMemory_; }
    const fs::path& bookDirectory() const { return directory_; }

    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

private:
    Fonts() : narrow_(VariedFont(8, 0xA121, 1)), wide_(VariedFont(16, 0xB021, 2)) {
        inMemory_ = {ebmake::ReadFontBytes(narrow_), ebmake::ReadFontBytes(wide_)};
        std::string pattern = (fs::temp_directory_path() / "bench_gaiji-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        directory_ = pattern;
        ebmake::SubbookSpec subbook;
        subbook.title = "外字";
        subbook.directory = "FONTS";
        subbook.narrowGaijiFileName = "GAI16H";
        subbook.narrowFont = narrow_;
        subbook.wideGaijiFileName = "GAI16F";
        subbook.wideFont = wide_;
        ebmake::BookSpec plan;
        plan.subbooks = {subbook};
        ebmake::WriteBook(directory_, plan);
    }
    ~Fonts() { fs::remove_all(directory_); }

    ebmake::GaijiFontSpec narrow_;
    ebmake::GaijiFontSpec wide_;
    std::vector<eb::GaijiFont> inMemory_;
    fs::path directory_;
};

void SetGlyphCounters(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * 2 * kGlyphsPerFont);
    state.counters["per_glyph"] = benchmark::Counter(double(state.iterations()) * 2 * kGlyphsPerFont,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BuildGaijiBlock(benchmark::State& state) {
    const std::vector<eb::GaijiFont>& fonts = Fonts::Get().inMemory();
    const int size = int(state.range(0));
    for (auto _ : state) {
        std::vector<uint8_t> block = eb::BuildGaijiBlock(fonts, size, false);
        benchmark::DoNotOptimize(block.data());
    }
    SetGlyphCounters(state);
}
BENCHMARK(BM_BuildGaijiBlock)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

// Selection built the block once; each round forgets it and loads it again
// from the two font files.
void BM_LoadGaijiFromBook(benchmark::State& state) {
    eb::RecordingNotifier notifier;
    eb::BookContext context(notifier);
    if (eb::ScanBooks(context, Fonts::Get().bookDirectory()) != eb::Status::Ok) {
        state.SkipWithError("the book was not found");
        return;
    }
    context.gaiji.SetSizes(int(state.range(0)), int(state.range(0)) / 2);
    eb::Book book(context);
    if (book.SelectSubbook(0) != eb::Status::Ok || !context.gaiji.FindGaijiBlock(0) ||
        context.gaiji.FindGaijiBlock(0)->size() < size_t(2 * kGlyphsPerFont) * size_t(state.range(0))) {
        state.SkipWithError("the book's fonts were not loaded");
        return;
    }
    for (auto _ : state) {
        context.gaiji.Forget(0);
        eb::LoadGaiji(book);
        benchmark::DoNotOptimize(context.gaiji.FindGaijiBlock(0));
    }
    SetGlyphCounters(state);
}
BENCHMARK(BM_LoadGaijiFromBook)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
