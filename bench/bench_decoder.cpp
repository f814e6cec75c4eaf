// How fast the text decoder walks a large text area entry by entry, as the
// full-text search does: in key mode and in display mode, in MB of text per
// second. Each is set against a memchr scan of the same bytes for 0x1F, the
// least any decoder must do to find the control codes. The summary after the
// table gives the ratios (goal for key mode: within 4x).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "EntryText.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kEntries = 40000;
constexpr uint32_t kTextStart = 2;

// Dictionary-like entries: a kana heading, then lines of kana and kanji with
// emphasis, references to other entries, half-width Latin and the odd gaiji.
std::vector<ebmake::EntrySource> SampleEntries() {
    static const char* const kWords[] = {"辞書", "言葉", "意味", "使い方", "例文", "名詞", "動詞", "形容詞",
                                         "ことば", "あらわす", "もの", "こと", "する", "される", "かつて", "現在"};
    static const char* const kKana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "さ", "し", "た", "な", "は", "ま", "ら", "ん"};
    std::mt19937 random(1);
    std::vector<ebmake::EntrySource> entries;
    entries.reserve(kEntries);
    for (size_t i = 0; i < kEntries; ++i) {
        std::string heading;
        for (size_t k = 2 + random() % 4; k > 0; --k) heading += kKana[random() % std::size(kKana)];
        std::string body;
        for (size_t line = 1 + random() % 4; line > 0; --line) {
            for (size_t w = 4 + random() % 12; w > 0; --w) {
                switch (random() % 16) {
                    case 0: body += "{b}" + std::string(kWords[random() % std::size(kWords)]) + "{/b}"; break;
                    case 1:
                        if (i > 0) body += "{ref e" + std::to_string(random() % i) + "}→参照{/ref}";
                        break;
                    case 2: body += "{half}Latin text{/half}"; break;
                    case 3: body += "{gaiji A121}"; break;
                    default: body += kWords[random() % std::size(kWords)];
                }
            }
            body += "。\n";
        }
        body.pop_back();
        entries.push_back({"e" + std::to_string(i), heading, body});
    }
    return entries;
}

// The book, made once per process and removed at its end.
class SampleBook {
public:
    static const SampleBook& Get() {
        static const SampleBook book;
        return book;
    }
    const fs::path& directory() const { return directory_; }
    const std::vector<uint8_t>& text() const { return area_.bytes; }
    int32_t start() const { return static_cast<int32_t>(eb::BlockPosition(kTextStart)); }
    int32_t end() const { return static_cast<int32_t>(area_.End()); }
    size_t entries() const { return area_.entries.size(); }

private:
    SampleBook() : area_(ebmake::LayOutTextArea(SampleEntries(), kTextStart)) {
        std::string pattern = (fs::temp_directory_path() / "bench_decoder-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        directory_ = pattern;
        ebmake::WriteTextBook(directory_, "bench", "BENCH", area_);
    }
    ~SampleBook() {
        std::error_code ec;
        fs::remove_all(directory_, ec);
    }

    ebmake::TextArea area_;
    fs::path directory_;
};

class OpenBook {
public:
    explicit OpenBook(benchmark::State& state) : context_(notifier_), book_(context_) {
        if (eb::ScanBooks(context_, SampleBook::Get().directory()) != eb::Status::Ok ||
            book_.SelectSubbook(0) != eb::Status::Ok) {
            state.SkipWithError("cannot open the sample book");
        }
        book_.SetOutputOptions(eb::kOutputAll);
    }
    eb::Book& book() { return book_; }

private:
    eb::RecordingNotifier notifier_;
    eb::BookContext context_;
    eb::Book book_;
};

void SetBytes(benchmark::State& state) {
    const SampleBook& sample = SampleBook::Get();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (sample.end() - sample.start()));
}

// Walks the area entry by entry with `decode`; skips the run when the walk
// does not visit every entry.
template <typename Decode>
void Walk(benchmark::State& state, eb::Book& book, Decode decode) {
    const SampleBook& sample = SampleBook::Get();
    for (auto _ : state) {
        size_t visited = 0;
        for (int32_t position = sample.start(); position >= 0; position = book.NextEntryPosition()) {
            book.file().Seek(position);
            decode();
            ++visited;
        }
        if (visited != sample.entries()) state.SkipWithError("the walk missed entries");
    }
    SetBytes(state);
}

void KeyMode(benchmark::State& state) {
    OpenBook open(state);
    std::string key;
    Walk(state, open.book(), [&] {
        open.book().DecodeKeyText(key, 0, SampleBook::Get().end());
        benchmark::DoNotOptimize(key.data());
    });
}

void DisplayMode(benchmark::State& state) {
    OpenBook open(state);
    eb::DisplayList list;
    Walk(state, open.book(), [&] {
        open.book().DecodeText(eb::kDecodeDisplay, list);
        benchmark::DoNotOptimize(list.data());
    });
}

// The floor: every 0x1F of the same bytes found with memchr.
void MemchrScan(benchmark::State& state) {
    const std::vector<uint8_t>& text = SampleBook::Get().text();
    const uint8_t* const end = text.data() + (SampleBook::Get().end() - SampleBook::Get().start());
    for (auto _ : state) {
        size_t found = 0;
        for (const uint8_t* at = text.data(); at < end; ++at, ++found) {
            at = static_cast<const uint8_t*>(std::memchr(at, 0x1F, static_cast<size_t>(end - at)));
            if (!at) break;
        }
        benchmark::DoNotOptimize(found);
    }
    SetBytes(state);
}

// The usual table, then each decoding mode divided by the memchr scan of the
// same run, in real and in CPU time. With repetitions the fastest run of each
// counts, the one least disturbed by whatever else the machine was doing.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            Keep(real_, name, run.GetAdjustedRealTime());
            Keep(cpu_, name, run.GetAdjustedCPUTime());
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (!real_.count("MemchrScan")) return;
        const double megabytes = (SampleBook::Get().end() - SampleBook::Get().start()) / 1e6;
        std::printf("\n%zu entries, %.1f MB of text; times in ms, the fastest run of each\n",
                    SampleBook::Get().entries(), megabytes);
        std::printf("%-12s %9s %9s %9s %11s %10s %6s\n", "walk", "real", "cpu", "MB/s", "ratio real", "ratio cpu",
                    "goal");
        for (const auto& [name, real] : real_) {
            const double cpu = cpu_[name];
            std::printf("%-12s %9.2f %9.2f %9.1f %11.2f %10.2f %6s\n", name.c_str(), real, cpu,
                        megabytes / (real / 1000), real / real_["MemchrScan"], cpu / cpu_["MemchrScan"],
                        name == "KeyMode" ? "4.0" : "");
        }
    }

private:
    static void Keep(std::map<std::string, double>& fastest, const std::string& name, double time) {
        fastest[name] = fastest.count(name) ? std::min(fastest[name], time) : time;
    }

    std::map<std::string, double> real_;
    std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("MemchrScan", MemchrScan)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("KeyMode", KeyMode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DisplayMode", DisplayMode)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
