// How fast the compressor turns a 64 MB book-like file into its compressed
// form, at every level with one job and with one job per processor, set
// against `gzip -9` run as a child process on the same file in the same run
// (its wall-clock time, compressing to a file in the same directory). Times
// are wall-clock times. The summary after the table gives, per level, one
// job's time over gzip's (goal: at most 1.5) and one job's time over N jobs'
// (goal: at least 1.8 with two processors). On a machine that other work
// keeps busy, wall-clock time says little about N jobs, so the summary also
// shows the CPU time of all threads and of the busiest thread, which is
// about what N jobs take on N free processors. Last, --best (libdeflate at
// its highest level) with one job against the default and gzip -9: sizes
// and times.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FileCompressor.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kDataSize = 64 << 20;
constexpr int kLevels = 4;
constexpr double kMegabyte = 1e6;

// One JIS X 0208 character: two bytes of 0x21-0x7E.
void PutJis(Bytes& out, uint8_t row, uint8_t cell) {
    out.push_back(row);
    out.push_back(cell);
}

// The text of a dictionary as a book holds it: entries of a heading and a
// body, words from a vocabulary whose use follows Zipf's law (kana and kanji
// as JIS byte pairs), control codes around headings, emphasis and
// references, and now and then an English word.
class BookLikeText {
public:
    BookLikeText() : random_(6) {
        std::vector<double> weights;
        for (int rank = 1; rank <= 6000; ++rank) {
            Bytes word;
            const int length = 1 + static_cast<int>(random_() % 4);
            for (int i = 0; i < length; ++i) {
                const bool kana = random_() % 3 == 0;
                PutJis(word, kana ? 0x24 : static_cast<uint8_t>(0x30 + random_() % 0x20),
                       static_cast<uint8_t>(0x21 + random_() % 0x5E));
            }
            words_.push_back(word);
            weights.push_back(1.0 / rank);
        }
        pick_ = std::discrete_distribution<size_t>(weights.begin(), weights.end());
    }

    Bytes Make(size_t size) {
        Bytes out;
        out.reserve(size + 4096);
        while (out.size() < size) AppendEntry(out);
        out.resize(size);
        return out;
    }

private:
    void Append(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
    void AppendWord(Bytes& out) {
        const Bytes& word = words_[pick_(random_)];
        out.insert(out.end(), word.begin(), word.end());
    }

    void AppendEntry(Bytes& out) {
        static const char* const kEnglish[] = {"see ", "noun ", "verb ", "example ", "(archaic) ", "cf. "};
        Append(out, {0x1F, 0x41, 0x01, 0x00});  // heading
        for (int i = 1 + static_cast<int>(random_() % 2); i > 0; --i) AppendWord(out);
        Append(out, {0x1F, 0x61, 0x1F, 0x0A});
        for (int i = 20 + static_cast<int>(random_() % 100); i > 0; --i) {
            switch (random_() % 24) {
                case 0: Append(out, {0x1F, 0x0A}); break;  // new line
                case 1: {                                    // reference to a block and offset
                    Append(out, {0x1F, 0x42});
                    AppendWord(out);
                    Append(out, {0x1F, 0x62, 0x00, static_cast<uint8_t>(random_()), static_cast<uint8_t>(random_()),
                                 0x00, static_cast<uint8_t>(random_() & 0x07), static_cast<uint8_t>(random_())});
                    break;
                }
                case 2: {
                    const std::string word = kEnglish[random_() % std::size(kEnglish)];
                    out.insert(out.end(), word.begin(), word.end());
                    break;
                }
                default: AppendWord(out);
            }
        }
        Append(out, {0x1F, 0x0A});
    }

    std::mt19937 random_;
    std::vector<Bytes> words_;
    std::discrete_distribution<size_t> pick_;
};

// The book file, written once per process into a directory on disk and
// removed at the end.
class Book {
public:
    static const Book& Get() {
        static const Book book;
        return book;
    }
    const fs::path& directory() const { return directory_; }
    fs::path master() const { return directory_ / "HONMON.master"; }

private:
    Book() {
        std::string pattern = (fs::temp_directory_path() / "bench_compress-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        directory_ = pattern;
        const Bytes data = BookLikeText().Make(kDataSize);
        std::ofstream out(master(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) throw std::runtime_error("cannot write the book file");
    }
    ~Book() {
        std::error_code ec;
        fs::remove_all(directory_, ec);
    }
    fs::path directory_;
};

// CPU time of the whole process, every thread that ever ran in it included.
double ProcessCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto milliseconds = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

void SetCounters(benchmark::State& state, uintmax_t compressedSize) {
    state.counters["MB/s"] = benchmark::Counter(kDataSize / kMegabyte, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["size"] = static_cast<double>(compressedSize);
    state.counters["size%"] = 100.0 * static_cast<double>(compressedSize) / kDataSize;
}

// Each run compresses a fresh link to the master file, which the compressor
// removes when it is done; making the link costs nothing worth timing.
void Compress(benchmark::State& state) {
    const fs::path source = Book::Get().directory() / "HONMON";
    const fs::path compressed = fs::path(source) += ".ebz";
    const int level = static_cast<int>(state.range(0));
    eb::RecordingNotifier notifier;
    compressor::PosixFileSystem files;
    const compressor::CompressorEnvironment environment{
        notifier, files, compressor::Language::English, static_cast<unsigned>(state.range(1)),
        state.range(2) != 0 ? compressor::Packing::Best : compressor::Packing::Zlib};
    struct NoProgress : compressor::ProgressSink {
        void Progress(int) override {}
    } progress;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(source);
        fs::create_hard_link(Book::Get().master(), source);
        state.ResumeTiming();
        const double cpuBefore = ProcessCpuMilliseconds();
        compressor::FileCompressor compressor(environment);
        if (compressor.Compress(source.string(), level, progress) != 0)
            state.SkipWithError(notifier.notices.empty() ? "refused" : notifier.notices[0].text.c_str());
        cpu += ProcessCpuMilliseconds() - cpuBefore;
    }
    SetCounters(state, fs::exists(compressed) ? fs::file_size(compressed) : 0);
    state.counters["cpu all ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    fs::remove(compressed);
}

void Gzip9(benchmark::State& state) {
    const fs::path packed = Book::Get().directory() / "HONMON.gz";
    const std::string command = "gzip -9 -c '" + Book::Get().master().string() + "' > '" + packed.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("gzip failed");
    }
    SetCounters(state, fs::exists(packed) ? fs::file_size(packed) : 0);
    fs::remove(packed);
}

unsigned Processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// The usual table, then the ratios the goals speak of. With repetitions the
// fastest run of each counts, the one least disturbed by the machine's other
// work.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name +
                                     (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            const auto cpuAll = run.counters.find("cpu all ms");
            const auto size = run.counters.find("size");
            const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(),
                              cpuAll == run.counters.end() ? 0.0 : cpuAll->second.value,
                              size == run.counters.end() ? 0.0 : size->second.value};
            const auto [entry, fresh] = fastest_.try_emplace(name, times);
            if (!fresh && times.real < entry->second.real) entry->second = times;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto gzip = fastest_.find("Gzip9");
        if (gzip == fastest_.end()) return;
        const unsigned jobs = Processors();
        std::printf("\ngzip -9 (child process): %.0f ms; N = %u jobs\n", gzip->second.real, jobs);
        std::printf("%-5s %10s %10s %8s %10s | %10s %12s %12s %14s\n", "level", "1 job ms", "N jobs ms", "1/gzip",
                    "1/N wall", "1: cpu ms", "N: cpu all", "N: busiest", "1 cpu/busiest");
        for (int level = 0; level < kLevels; ++level) {
            const auto one = fastest_.find(Name(level, 1));
            const auto many = fastest_.find(Name(level, jobs));
            if (one == fastest_.end() || many == fastest_.end()) continue;
            // The thread that runs the benchmark is one of the N; the others
            // share the rest, about evenly.
            const double others = (many->second.allCpu - many->second.mainCpu) / std::max(1u, jobs - 1);
            const double busiest = std::max(many->second.mainCpu, others);
            std::printf("%-5d %10.0f %10.0f %8.2f %10.2f | %10.0f %12.0f %12.0f %14.2f\n", level, one->second.real,
                        many->second.real, one->second.real / gzip->second.real, one->second.real / many->second.real,
                        one->second.allCpu, many->second.allCpu, busiest, one->second.allCpu / busiest);
        }
        std::printf("goals: 1 job / gzip <= 1.5; 1 job / N jobs >= 1.8 with N = 2\n");
        std::printf("\n--best, one job, against the default and gzip -9 (%.0f ms, %.0f bytes)\n", gzip->second.real,
                    gzip->second.size);
        std::printf("%-5s %12s %12s %9s %10s %10s %9s %9s\n", "level", "default B", "best B", "best/def", "default ms",
                    "best ms", "best/def", "best/gzip");
        for (int level = 0; level < kLevels; ++level) {
            const auto plain = fastest_.find(Name(level, 1));
            const auto best = fastest_.find(Name(level, 1, true));
            if (plain == fastest_.end() || best == fastest_.end()) continue;
            std::printf("%-5d %12.0f %12.0f %9.4f %10.0f %10.0f %9.2f %9.2f\n", level, plain->second.size,
                        best->second.size, best->second.size / plain->second.size, plain->second.real,
                        best->second.real, best->second.real / plain->second.real,
                        best->second.real / gzip->second.real);
        }
    }

    static std::string Name(int level, unsigned jobs, bool best = false) {
        return "Compress/level:" + std::to_string(level) + "/jobs:" + std::to_string(jobs) + "/best:" +
               (best ? "1" : "0");
    }

private:
    struct Times {
        double real;
        double mainCpu;
        double allCpu;
        double size;  // bytes written
    };
    std::map<std::string, Times> fastest_;
};

}  // namespace

int main(int argc, char** argv) {
    // One job and N jobs of a level run one after the other, so that both
    // meet the machine in about the same state.
    auto* compress = benchmark::RegisterBenchmark("Compress", Compress)
                         ->ArgNames({"level", "jobs", "best"})
                         ->UseRealTime()
                         ->Iterations(1)
                         ->Unit(benchmark::kMillisecond);
    for (int64_t level = 0; level < kLevels; ++level) {
        compress->Args({level, 1, 0});
        if (Processors() > 1) compress->Args({level, Processors(), 0});
        compress->Args({level, 1, 1});
    }
    benchmark::RegisterBenchmark("Gzip9", Gzip9)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
