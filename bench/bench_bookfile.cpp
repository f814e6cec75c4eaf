// How fast BookFile serves a 64 MB book file: plain, and EBZIP at every
// level, read whole in 2048-byte pages and as random single pages. Each EBZIP
// figure is set against its floor: zlib's one-call `uncompress` over exactly
// the slices that the reads need, straight from memory. The summary after the
// table gives the ratios (goals: sequential within 1.3x, random within 1.5x).
// On a busy machine run it with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true: the fastest repetition counts.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BookFile.h"
#include "Ebzip.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kDataSize = 64 << 20;
constexpr uint32_t kPageSize = 2048;
constexpr size_t kRandomPages = 4096;
constexpr size_t kHeaderSize = 22;
constexpr int kLevels = 4;

// The book files, made once per process and removed at its end.
class Books {
public:
    static const Books& Get() {
        static const Books books;
        return books;
    }
    fs::path PlainName() const { return directory_ / "plain"; }
    fs::path EbzipName(int level) const { return directory_ / ("level" + std::to_string(level)); }
    const Bytes& Encoded(int level) const { return encoded_[static_cast<size_t>(level)]; }
    const std::vector<uint32_t>& RandomPages() const { return randomPages_; }

private:
    Books() {
        std::string pattern = (fs::temp_directory_path() / "bench_bookfile-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        directory_ = pattern;
        const Bytes data = ebtest::SampleBytes(kDataSize);
        ebtest::WriteBytes(PlainName(), data);
        for (int level = 0; level < kLevels; ++level) {
            encoded_[static_cast<size_t>(level)] = ebmake::EncodeEbzip(data, level);
            ebtest::WriteBytes(fs::path(EbzipName(level)) += ".ebz", Encoded(level));
        }
        std::mt19937 random(2048);
        for (size_t i = 0; i < kRandomPages; ++i) randomPages_.push_back(random() % (kDataSize / kPageSize));
    }
    ~Books() {
        std::error_code ec;
        fs::remove_all(directory_, ec);
    }

    fs::path directory_;
    std::array<Bytes, kLevels> encoded_;
    std::vector<uint32_t> randomPages_;
};

// The floor's work for one slice: what any EBZIP reader must at least do.
class SliceUnpacker {
public:
    explicit SliceUnpacker(int level)
        : encoded_(Books::Get().Encoded(level)), sliceSize_(kPageSize << level), slice_(sliceSize_) {}

    uint32_t sliceSize() const { return sliceSize_; }

    void Unpack(uint32_t slice) {
        const uint32_t start = Entry(slice), end = Entry(slice + 1);
        if (end - start == sliceSize_) {
            std::memcpy(slice_.data(), encoded_.data() + start, sliceSize_);
        } else {
            uLongf length = sliceSize_;
            if (uncompress(slice_.data(), &length, encoded_.data() + start, end - start) != Z_OK) abort();
        }
        benchmark::DoNotOptimize(slice_.data());
    }

private:
    uint32_t Entry(uint32_t index) const {
        const uint8_t* entry = encoded_.data() + kHeaderSize + size_t{index} * 4;  // 64 MB: 4-byte entries
        return uint32_t{entry[0]} << 24 | uint32_t{entry[1]} << 16 | uint32_t{entry[2]} << 8 | entry[3];
    }

    const Bytes& encoded_;
    uint32_t sliceSize_;
    Bytes slice_;
};

void OpenOrFail(eb::BookFile& file, const fs::path& name, benchmark::State& state) {
    if (file.Open(name) != eb::Status::Ok) state.SkipWithError("cannot open the book file");
}

void ReadWholeFile(benchmark::State& state, const fs::path& name) {
    eb::BookFile file;
    OpenOrFail(file, name, state);
    Bytes page(kPageSize);
    for (auto _ : state) {
        file.Seek(0);
        while (file.Read(page.data(), kPageSize) == kPageSize) benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void SequentialPlain(benchmark::State& state) { ReadWholeFile(state, Books::Get().PlainName()); }

void SequentialEbzip(benchmark::State& state, int level) {
    ReadWholeFile(state, Books::Get().EbzipName(level));
}

void SequentialFloor(benchmark::State& state, int level) {
    SliceUnpacker unpacker(level);
    const uint32_t slices = kDataSize / unpacker.sliceSize();
    for (auto _ : state) {
        for (uint32_t slice = 0; slice < slices; ++slice) unpacker.Unpack(slice);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void RandomEbzip(benchmark::State& state, int level) {
    eb::BookFile file;
    OpenOrFail(file, Books::Get().EbzipName(level), state);
    Bytes page(kPageSize);
    for (auto _ : state) {
        for (const uint32_t pageNumber : Books::Get().RandomPages()) {
            file.Seek(static_cast<int32_t>(pageNumber * kPageSize));
            if (file.Read(page.data(), kPageSize) != kPageSize) state.SkipWithError("short read");
            benchmark::DoNotOptimize(page.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRandomPages));
}

void RandomFloor(benchmark::State& state, int level) {
    SliceUnpacker unpacker(level);
    const uint32_t pagesPerSlice = unpacker.sliceSize() / kPageSize;
    for (auto _ : state) {
        for (const uint32_t pageNumber : Books::Get().RandomPages()) unpacker.Unpack(pageNumber / pagesPerSlice);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRandomPages));
}

// The usual table, then each EBZIP figure divided by its floor, in real and
// in CPU time. With repetitions the fastest run of each counts, the one least
// disturbed by whatever else the machine was doing.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const auto entry =
                fastest_.try_emplace(run.benchmark_name(), Times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()})
                    .first;
            entry->second.real = std::min(entry->second.real, run.GetAdjustedRealTime());
            entry->second.cpu = std::min(entry->second.cpu, run.GetAdjustedCPUTime());
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %9s %9s %7s %9s %9s %7s %5s\n", "EBZIP read (ms)", "real", "floor", "ratio", "cpu",
                    "floor", "ratio", "goal");
        for (const auto& [name, times] : fastest_) {
            const auto at = name.find("Ebzip");
            if (at == std::string::npos) continue;
            const auto floor = fastest_.find(std::string(name).replace(at, 5, "Floor"));
            if (floor == fastest_.end()) continue;
            const double goal = name.starts_with("Sequential") ? 1.3 : 1.5;
            std::printf("%-24s %9.1f %9.1f %7.3f %9.1f %9.1f %7.3f %5.1f\n", name.c_str(), times.real,
                        floor->second.real, times.real / floor->second.real, times.cpu, floor->second.cpu,
                        times.cpu / floor->second.cpu, goal);
        }
    }

private:
    struct Times {
        double real;
        double cpu;
    };
    std::map<std::string, Times> fastest_;
};

// Each EBZIP benchmark right beside its floor, so that both see much the same
// machine; --benchmark_enable_random_interleaving mixes them further.
void RegisterWithFloor(const char* kind, void (*reader)(benchmark::State&, int),
                       void (*floor)(benchmark::State&, int)) {
    for (int level = 0; level < kLevels; ++level) {
        const std::string suffix = "/level:" + std::to_string(level);
        benchmark::RegisterBenchmark((kind + std::string("Ebzip") + suffix).c_str(), reader, level)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((kind + std::string("Floor") + suffix).c_str(), floor, level)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("SequentialPlain", SequentialPlain)->Unit(benchmark::kMillisecond);
    RegisterWithFloor("Sequential", SequentialEbzip, SequentialFloor);
    RegisterWithFloor("Random", RandomEbzip, RandomFloor);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
