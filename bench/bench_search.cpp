// Lookups on a built book of 200,000 entries whose text area is over 64 MB.
// Each lookup is set against reading just the index pages it reads. The
// full-text search has its own benchmark (bench_fulltext) beside GNU grep.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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
#include "TestSupport.h"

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
            entries.push_back({{Word(i), Word(i), body}, {}, {}});
        ebmake::SubbookSpec subbook;
        subbook.title = "bench";
        uint32_t next = 0;
        area = ebmake::AddSearchableEntries(subbook, entries, {}, next);
        ebmake::BookSpec plan;
        plan.subbooks.push_back(subbook);
        ebmake::WriteBook(root, plan);
        eb::ScanBooks(context, root);
    }
    ~BigBook() { fs::remove_all(root); }

    fs::path root;
    ebmake::TextArea area;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
};

BigBook& Shared() {
    static BigBook book;
    return book;
}

// The words of 1,000 lookups spread over the whole index, made before the
// clock runs.
std::vector<std::u16string> LookupWords(int method) {
    std::vector<std::u16string> words;
    for (int i = 0, n = 0; n < 1000; ++n, i = (i + 7919) % kEntries)
        words.push_back(eb::Utf8ToUtf16(method == eb::kMethodPrefix ? Word(i).substr(0, 9) : Word(i)));
    return words;
}

// The index pages each lookup reads.
std::vector<std::vector<uint32_t>> PagesOfLookups(eb::Searcher& searcher, int method) {
    std::vector<std::vector<uint32_t>> runs;
    for (const std::u16string& word : LookupWords(method)) {
        searcher.Search(0, word, method);
        runs.push_back(searcher.pagesRead());
    }
    return runs;
}

// Time per lookup, with the index pages a lookup reads and how many pages
// any lookup read more than once.
void Lookup(benchmark::State& state, int method) {
    BigBook& big = Shared();
    eb::Book book(big.context);
    eb::Searcher searcher(book, {.englishEndingCorrection = false});
    const std::vector<std::u16string> words = LookupWords(method);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(searcher.Search(0, words[next], method));
        next = (next + 1) % words.size();
    }
    state.counters["hits"] = static_cast<double>(big.context.hits.Count());
    size_t pages = 0, rereads = 0;
    auto runs = PagesOfLookups(searcher, method);
    for (std::vector<uint32_t>& read : runs) {
        pages += read.size();
        std::ranges::sort(read);
        rereads += static_cast<size_t>(read.end() - std::ranges::unique(read).begin());
    }
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(runs.size());
    state.counters["rereads"] = static_cast<double>(rereads);
}

// The floor of a lookup: seeking to and reading the very pages it reads,
// through the same book file, with nothing else done.
void ReadPagesOnly(benchmark::State& state, int method) {
    BigBook& big = Shared();
    eb::Book book(big.context);
    eb::Searcher searcher(book, {.englishEndingCorrection = false});
    const auto runs = PagesOfLookups(searcher, method);
    std::vector<uint8_t> page(eb::kBlockSize);
    size_t run = 0;
    for (auto _ : state) {
        for (uint32_t block : runs[run]) {
            book.file().SeekBlock(block);
            book.file().ReadExactly(page.data(), eb::kBlockSize);
        }
        benchmark::DoNotOptimize(page.data());
        run = (run + 1) % runs.size();
    }
}

void BM_ExactLookup(benchmark::State& state) { Lookup(state, eb::kMethodExact); }
void BM_PrefixLookup(benchmark::State& state) { Lookup(state, eb::kMethodPrefix); }
void BM_ExactPagesOnly(benchmark::State& state) { ReadPagesOnly(state, eb::kMethodExact); }
void BM_PrefixPagesOnly(benchmark::State& state) { ReadPagesOnly(state, eb::kMethodPrefix); }

// A short prefix that 10,000 headwords share: the duplicate check of every
// hit against the list so far.
void BM_PrefixTenThousandHits(benchmark::State& state) {
    BigBook& big = Shared();
    eb::Book book(big.context);
    eb::Searcher searcher(book, {.englishEndingCorrection = false});
    for (auto _ : state) benchmark::DoNotOptimize(searcher.Search(0, u"word01", eb::kMethodPrefix));
    state.counters["hits"] = static_cast<double>(big.context.hits.Count());
}

}  // namespace

BENCHMARK(BM_ExactLookup);
BENCHMARK(BM_PrefixLookup);
BENCHMARK(BM_ExactPagesOnly);
BENCHMARK(BM_PrefixPagesOnly);
BENCHMARK(BM_PrefixTenThousandHits)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
