// Lookups and full-text search on a built book of 200,000 entries whose text
// area is over 64 MB. The full-text figure is compared with GNU grep -c -F
// over the same area bytes, timed in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "Codes.h"
#include "Normalize.h"
#include "EntryText.h"
#include "Indexes.h"
#include "Search.h"

namespace {
namespace fs = std::filesystem;

constexpr int kEntries = 200000;

std::string Word(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "word%06d", i);
    return text;
}

struct BigBook {
    BigBook() {
        std::string pattern = "/tmp/bench-search-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root = pattern;
        std::vector<ebmake::SearchableEntry> entries;
        std::string body;
        for (int i = 0; i < 34; ++i) body += "辞書の本文";  // 170 characters: 340 bytes of text an entry
        for (int i = 0; i < kEntries; ++i)
            entries.push_back({{Word(i), Word(i), body + (i % 1000 == 7 ? "稀有" : "")}, {}, {}});
        ebmake::SubbookSpec subbook;
        subbook.title = "bench";
        uint32_t next = 0;
        area = ebmake::AddSearchableEntries(subbook, entries, {}, next);
        ebmake::BookSpec plan;
        plan.subbooks.push_back(subbook);
        ebmake::WriteBook(root, plan);
        eb::ScanBooks(context, root);
        areaFile = root / "area.bin";
        std::ofstream(areaFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(area.bytes.data()), static_cast<std::streamsize>(area.bytes.size()));
        // The JIS bytes of the full-text word, for grep.
        patternFile = root / "pattern.bin";
        std::ofstream(patternFile, std::ios::binary) << eb::ToJisKey(u"稀有").value_or("");
    }
    ~BigBook() { fs::remove_all(root); }

    fs::path root, areaFile, patternFile;
    ebmake::TextArea area;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
};

BigBook& Shared() {
    static BigBook book;
    return book;
}

void Lookup(benchmark::State& state, int method) {
    BigBook& big = Shared();
    eb::Book book(big.context);
    eb::Searcher searcher(book, {.englishEndingCorrection = false});
    int i = 0;
    for (auto _ : state) {
        const std::u16string word = eb::Utf8ToUtf16(method == eb::kMethodPrefix ? Word(i).substr(0, 9) : Word(i));
        benchmark::DoNotOptimize(searcher.Search(0, word, method));
        i = (i + 7919) % kEntries;
    }
    state.counters["hits"] = static_cast<double>(big.context.hits.Count());
}

void BM_ExactLookup(benchmark::State& state) { Lookup(state, eb::kMethodExact); }
void BM_PrefixLookup(benchmark::State& state) { Lookup(state, eb::kMethodPrefix); }

void BM_FullText(benchmark::State& state) {
    BigBook& big = Shared();
    eb::Book book(big.context);
    eb::Searcher searcher(book);
    for (auto _ : state) benchmark::DoNotOptimize(searcher.Search(0, u"稀有", eb::kMethodFullText));
    state.counters["hits"] = static_cast<double>(big.context.hits.Count());
    state.counters["MB"] = static_cast<double>(big.area.bytes.size()) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big.area.bytes.size()));
}

// GNU grep over the same bytes, for the ratio.
void BM_GrepFixed(benchmark::State& state) {
    BigBook& big = Shared();
    const std::string command = "LC_ALL=C grep -c -F -f '" + big.patternFile.string() + "' '" +
                                big.areaFile.string() + "'";
    long count = -1;
    for (auto _ : state) {
        FILE* output = popen(command.c_str(), "r");
        if (!output || std::fscanf(output, "%ld", &count) != 1) count = -1;
        if (output) pclose(output);
    }
    state.counters["lines"] = static_cast<double>(count);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big.area.bytes.size()));
}

}  // namespace

BENCHMARK(BM_ExactLookup);
BENCHMARK(BM_PrefixLookup);
BENCHMARK(BM_FullText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GrepFixed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
