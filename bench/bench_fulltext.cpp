// Full-text search against GNU grep over the very same text-area bytes, on a
// generated book of 100,000 entries and on its EBZIP copies (levels 0 and 3).
//
// Both sides are measured as CPU time of the work alone: the search by the
// process's CPU clock around it, grep by the CPU time the kernel accounts to
// the child, less what grep spends on an empty file (its startup). Wall time
// of a shell and a child would mostly measure process creation. An absent
// word is set against `grep -a -c -F`, which reads everything; a common word
// against `grep -a -o -F`, which must find every occurrence (`grep -c` would
// skip the rest of a line after its first match, and book text has few
// line breaks).
//
// A compressed book's inflated slices, and the entry map of the text area a
// whole walk found, are kept between searches, so the first search and the
// ones after it are measured apart: "first" is a search in a book just
// opened, with nothing kept yet, the other figures searches after one that
// left the cache and the map behind.
//
// Every repetition of every figure runs interleaved with the others (the
// defaults below ask for seven); the summary after the table gives the
// medians and their ratios to grep's, for first and for repeated searches,
// then the first searches against the repeated ones, then the CPU and wall
// times of the first search on one thread and on two.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "EntryText.h"
#include "Indexes.h"
#include "Normalize.h"
#include "Search.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

constexpr int kEntries = 100000;
constexpr const char* kBooks[] = {"plain", "ebzip0", "ebzip3"};
constexpr int kBookLevels[] = {-1, 0, 3};

// The words searched for: one that no entry holds, and the most common word
// of the generated text (about a fifth of the entries hold it).
const std::u16string kAbsentWord = u"稀有";
const std::u16string kCommonWord = u"日本";
const char* const kWordNames[] = {"absent", "common"};

// Entry text from a vocabulary of two-kanji words with particles between
// them, some words in bold or emphasis and a line break in each entry, like
// a dictionary's definitions.
std::vector<std::string> Vocabulary() {
    const std::u16string kanji = u"日本語辞書文字言葉意味説明例用法発音歴史地名人物動植科学技術経済社会政治芸";
    std::vector<std::string> words;
    for (size_t first = 0; first < kanji.size(); ++first)
        for (size_t second = 0; second < kanji.size(); ++second)
            if (first != second) words.push_back(eb::Utf16ToUtf8(std::u16string{kanji[first], kanji[second]}));
    // The common word is the first; 80 words in all.
    std::shuffle(words.begin() + 1, words.end(), std::mt19937(7));
    words.resize(80);
    return words;
}

std::string Body(std::mt19937& random, const std::vector<std::string>& words) {
    static const char* const particles[] = {"の", "は", "を", "に", "が", "と", "で", "も"};
    std::uniform_int_distribution<size_t> word(0, words.size() - 1);
    std::uniform_int_distribution<size_t> particle(0, std::size(particles) - 1);
    std::string body = "{indent 2}";
    for (int i = 0; i < 18; ++i) {
        const std::string& w = words[word(random)];
        body += i % 5 == 3 ? "{b}" + w + "{/b}" : w;
        body += particles[particle(random)];
        if (i == 8) body += "。\n{indent 3}";
    }
    return body + "。";
}

struct Books {
    Books() {
        std::string pattern = "/tmp/bench-fulltext-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root = pattern;
        std::mt19937 random(22);
        const std::vector<std::string> words = Vocabulary();
        std::vector<ebmake::SearchableEntry> entries;
        for (int i = 0; i < kEntries; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "見出し%06d", i);
            entries.push_back({{name, name, Body(random, words)}, {}, {}});
        }
        ebmake::SubbookSpec subbook;
        subbook.title = "bench";
        uint32_t next = 0;
        const ebmake::TextArea area = ebmake::AddSearchableEntries(subbook, entries, {}, next);
        areaBytes = area.bytes.size();
        for (size_t book = 0; book < std::size(kBooks); ++book) {
            ebmake::BookSpec plan;
            plan.subbooks.push_back(subbook);
            plan.subbooks.back().ebzipLevel = kBookLevels[book];
            ebmake::WriteBook(root / kBooks[book], plan);
        }
        areaFile = root / "area.bin";
        std::ofstream(areaFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(area.bytes.data()), static_cast<std::streamsize>(area.bytes.size()));
        emptyFile = root / "empty.bin";
        std::ofstream{emptyFile};
        for (size_t word = 0; word < 2; ++word) {
            patternFiles[word] = root / ("pattern-" + std::string(kWordNames[word]));
            std::ofstream(patternFiles[word], std::ios::binary)
                << eb::ToJisKey(word == 0 ? kAbsentWord : kCommonWord).value_or("");
        }
    }
    ~Books() { fs::remove_all(root); }

    fs::path root, areaFile, emptyFile;
    fs::path patternFiles[2];
    size_t areaBytes = 0;
};

Books& Shared() {
    static Books books;
    return books;
}

double ClockSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6; }

struct GrepRun {
    double cpuSeconds = 0;
    long lines = 0;  // what grep wrote, counted as `wc -l` would
};

// grep run directly (no shell), its output read here, its CPU time as the
// kernel accounts it to the child.
GrepRun RunGrep(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "grep", &actions, nullptr, argv.data(), envp.data()) != 0) abort();
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    GrepRun run;
    char buffer[65536];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.lines += std::count(buffer, buffer + got, '\n');
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) abort();
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return run;
}

std::vector<std::string> GrepArguments(size_t word, const fs::path& file) {
    const Books& books = Shared();
    return {"grep", "-a", word == 0 ? "-c" : "-o", "-F", "-f", books.patternFiles[word].string(), file.string()};
}

// grep's CPU time on an empty file with the same arguments: the median of
// a few runs, measured once.
double GrepStartup(size_t word) {
    static std::map<size_t, double> measured;
    if (const auto found = measured.find(word); found != measured.end()) return found->second;
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) times.push_back(RunGrep(GrepArguments(word, Shared().emptyFile)).cpuSeconds);
    std::ranges::sort(times);
    return measured[word] = times[times.size() / 2];
}

// One of the books, found and opened as the viewer opens it.
struct OpenBook {
    OpenBook(size_t book, unsigned threads) : searcher(reader, Options(threads)) {
        eb::ScanBooks(context, Shared().root / kBooks[book]);
    }
    static eb::SearchOptions Options(unsigned threads) {
        eb::SearchOptions options;
        options.fullTextThreads = threads;
        return options;
    }
    eb::Status Search(size_t word) {
        return searcher.Search(0, word == 0 ? kAbsentWord : kCommonWord, eb::kMethodFullText);
    }

    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book reader{context};
    eb::Searcher searcher;
};

// Times `search`, after an untimed `prepare`, as a search on one thread or
// two: its CPU time is that of every thread of the process, and the wall
// time it took is reported beside it. On a machine that other work keeps busy the wall time
// says little about two threads, so the CPU time of the busier thread (this
// one, or all the others together) is reported too: about what the search
// takes on free processors.
template <typename Preparing, typename Searching>
void Timed(benchmark::State& state, Preparing prepare, Searching search) {
    double wall = 0, busiest = 0;
    for (auto _ : state) {
        prepare();
        const double start = ProcessCpuSeconds();
        const double threadStart = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double wallStart = ClockSeconds(CLOCK_MONOTONIC);
        benchmark::DoNotOptimize(search());
        wall += ClockSeconds(CLOCK_MONOTONIC) - wallStart;
        const double all = ProcessCpuSeconds() - start;
        const double mine = ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        busiest += std::max(mine, all - mine);
        state.SetIterationTime(all);
    }
    const auto perIteration = [&](double seconds) { return seconds * 1e3 / static_cast<double>(state.iterations()); };
    state.counters["wall_ms"] = perIteration(wall);
    state.counters["busiest_ms"] = perIteration(busiest);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Shared().areaBytes));
}

// A search after another: what a user's second and later searches in the
// book take. The first one, untimed, fills the slice cache and leaves the
// entry map. The heap this book and its first search hold afterwards,
// slices and map with their bookkeeping, is reported beside the bytes of
// slices kept.
void FullText(benchmark::State& state, size_t book, size_t word) {
    const size_t heapBefore = mallinfo2().uordblks;
    OpenBook open(book, 1);
    open.Search(word);
    state.counters["heap_MB"] = static_cast<double>(mallinfo2().uordblks - heapBefore) / 1e6;
    Timed(state, [] {}, [&] { return open.Search(word); });
    state.counters["hits"] = static_cast<double>(open.context.hits.Count());
    state.counters["cache_MB"] = static_cast<double>(open.context.slices->bytesKept()) / 1e6;
}

// The first search in a book just opened, on one thread or two.
void FullTextFirst(benchmark::State& state, size_t book, size_t word, unsigned threads) {
    std::unique_ptr<OpenBook> open;
    // Finding and opening the book is not part of the search.
    Timed(state, [&] { open = std::make_unique<OpenBook>(book, threads); }, [&] { return open->Search(word); });
}

void Grep(benchmark::State& state, size_t word) {
    Books& books = Shared();
    const std::vector<std::string> arguments = GrepArguments(word, books.areaFile);
    const double startup = GrepStartup(word);
    GrepRun run;
    for (auto _ : state) {
        run = RunGrep(arguments);
        state.SetIterationTime(std::max(run.cpuSeconds - startup, 1e-6));
    }
    state.counters["lines"] = static_cast<double>(run.lines);
    state.counters["startup_ms"] = startup * 1e3;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * books.areaBytes));
}

// The usual table, then the median CPU time of each figure's repetitions
// and the ratios the speed goals are stated in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            if (const auto wall = run.counters.find("wall_ms"); wall != run.counters.end())
                walls_[run.run_name.function_name].push_back(wall->second.value);
            if (const auto busiest = run.counters.find("busiest_ms"); busiest != run.counters.end())
                busiest_[run.run_name.function_name].push_back(busiest->second.value);
            if (const auto kept = run.counters.find("cache_MB"); kept != run.counters.end())
                kept_[run.run_name.function_name].push_back(kept->second.value);
            if (const auto heap = run.counters.find("heap_MB"); heap != run.counters.end())
                heap_[run.run_name.function_name].push_back(heap->second.value);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double megabytes = static_cast<double>(Shared().areaBytes) / 1e6;
        std::printf("\ntext area %.1f MB; CPU medians (ms) of %zu repetitions\n", megabytes,
                    times_.empty() ? size_t{0} : times_.begin()->second.size());
        for (const bool repeated : {false, true}) {
            std::printf("\n%s\n", repeated ? "repeated search (the slices and the entry map kept)"
                                            : "first search in a book just opened");
            RatioTable(repeated, megabytes);
        }
        std::printf("ratio: grep's time / the search's time (goal: absent >= 1.0, common >= 0.5); "
                    "vs plain: the time / the plain book's (goal <= 1.5)\n");
        ReportFirstAndRepeated();
        std::printf("\nfirst search on one thread and two: CPU, wall and busiest thread's CPU medians (ms)\n");
        std::printf("%-8s %-8s %9s %9s %9s %9s %11s %10s %13s\n", "book", "word", "cpu 1", "cpu 2", "wall 1",
                    "wall 2", "wall 2 / 1", "busiest 2", "busiest 2 / 1");
        for (size_t word = 0; word < 2; ++word) {
            for (size_t book = 0; book < std::size(kBooks); ++book) {
                const double wall1 = Median(walls_, FirstName(book, word, 1));
                const double wall2 = Median(walls_, FirstName(book, word, 2));
                if (wall1 <= 0 || wall2 <= 0) continue;
                const double cpu1 = Median(FirstName(book, word, 1));
                const double busiest2 = Median(busiest_, FirstName(book, word, 2));
                std::printf("%-8s %-8s %9.2f %9.2f %9.2f %9.2f %10.2fx %10.2f %12.2fx\n", kBooks[book],
                            kWordNames[word], cpu1, Median(FirstName(book, word, 2)), wall1, wall2, wall2 / wall1,
                            busiest2, busiest2 / cpu1);
            }
        }
    }

    // The first search in a book just opened against the searches after it,
    // each set against the plain book's, and the memory the slices kept for
    // the repeated searches take: their bytes, and the heap the book holds
    // after its first search (the plain book's heap is what a book takes
    // without slices).
    void ReportFirstAndRepeated() {
        std::printf("\nfirst search and repeated ones, one thread: CPU medians (ms), slices kept and heap held (MB)\n");
        std::printf("%-8s %-8s %9s %11s %9s %11s %9s %9s\n", "book", "word", "first", "vs plain", "repeated",
                    "vs plain", "kept", "heap");
        for (size_t word = 0; word < 2; ++word) {
            const double plainFirst = Median(FirstName(0, word));
            const double plainRepeated = Median(FullTextName(0, word));
            for (size_t book = 0; book < std::size(kBooks); ++book) {
                const double first = Median(FirstName(book, word));
                const double repeated = Median(FullTextName(book, word));
                if (first <= 0 || repeated <= 0) continue;
                std::printf("%-8s %-8s %9.2f %10.2fx %9.2f %10.2fx %9.1f %9.1f\n", kBooks[book], kWordNames[word],
                            first, first / plainFirst, repeated, repeated / plainRepeated,
                            Median(kept_, FullTextName(book, word)), Median(heap_, FullTextName(book, word)));
            }
        }
    }

    static std::string FirstName(size_t book, size_t word, unsigned threads = 1) {
        return std::string(threads == 1 ? "FullTextFirst/" : "FullTextFirstTwoThreads/") + kBooks[book] + "/" +
               kWordNames[word];
    }
    static std::string FullTextName(size_t book, size_t word) {
        return std::string("FullText/") + kBooks[book] + "/" + kWordNames[word];
    }

private:
    // Each search set against grep and against the plain book's.
    void RatioTable(bool repeated, double megabytes) {
        const auto name = [&](size_t book, size_t word) {
            return repeated ? FullTextName(book, word) : FirstName(book, word);
        };
        std::printf("%-8s %-8s %9s %9s %9s %9s %9s %11s\n", "book", "word", "search", "MB/s", "grep", "MB/s", "ratio",
                    "vs plain");
        for (size_t word = 0; word < 2; ++word) {
            const double grep = Median("Grep/" + std::string(kWordNames[word]));
            const double plain = Median(name(0, word));
            for (size_t book = 0; book < std::size(kBooks); ++book) {
                const double search = Median(name(book, word));
                if (search <= 0) continue;
                std::printf("%-8s %-8s %9.2f %9.0f %9.2f %9.0f %8.2fx %10.2fx\n", kBooks[book], kWordNames[word], search,
                            megabytes / search * 1e3, grep, megabytes / grep * 1e3, grep / search, search / plain);
            }
        }
    }

    using Samples = std::map<std::string, std::vector<double>>;

    double Median(const std::string& name) { return Median(times_, name); }
    static double Median(const Samples& samples, const std::string& name) {
        const auto found = samples.find(name);
        if (found == samples.end() || found->second.empty()) return 0;
        std::vector<double> values = found->second;
        std::ranges::sort(values);
        return values[values.size() / 2];
    }

    Samples times_;
    Samples walls_;    // ms
    Samples busiest_;  // ms
    Samples kept_;     // MB
    Samples heap_;     // MB
};

}  // namespace

int main(int argc, char** argv) {
    for (size_t word = 0; word < 2; ++word) {
        for (size_t book = 0; book < std::size(kBooks); ++book) {
            for (const unsigned threads : {1u, 2u}) {
                benchmark::RegisterBenchmark(RatioReporter::FirstName(book, word, threads).c_str(), FullTextFirst, book,
                                             word, threads)
                    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
            }
            benchmark::RegisterBenchmark(RatioReporter::FullTextName(book, word).c_str(), FullText, book, word)
                ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
        }
        benchmark::RegisterBenchmark(("Grep/" + std::string(kWordNames[word])).c_str(), Grep, word)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    }
    // Interleaved repetitions unless the command line says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=7", interleaving = "--benchmark_enable_random_interleaving=true";
    const bool chosen = std::any_of(argv + 1, argv + argc, [](const char* a) {
        return std::string_view(a).starts_with("--benchmark_repetitions");
    });
    if (!chosen) {
        arguments.push_back(repetitions.data());
        arguments.push_back(interleaving.data());
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
