// How the compressor's walk of a folder grows with depth: a chain of folders
// one inside the other with a file at the bottom, gathered as a drop gathers
// it. The time per folder should not grow with the depth, and neither should
// the memory (the walk holds one folder open at a time).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FileList.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// `depth` folders named "d" and a file "f" in the last, made by relative steps.
void MakeChain(const fs::path& root, int depth) {
    fs::create_directories(root);
    int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth && folder >= 0; ++level) {
        mkdirat(folder, "d", 0755);
        const int down = openat(folder, "d", O_RDONLY | O_DIRECTORY);
        close(folder);
        folder = down;
    }
    if (folder >= 0) {
        close(openat(folder, "f", O_WRONLY | O_CREAT, 0644));
        close(folder);
    }
}

void BM_WalkChain(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    ebtest::TempDir dir;
    MakeChain(dir / "chain", depth);
    size_t files = 0;
    for (auto _ : state) {
        compressor::FileList list;
        list.Add((dir / "chain").string());
        files = list.files().size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = static_cast<double>(files);
    state.counters["folders"] = depth;
    state.counters["per_folder"] =
        benchmark::Counter(depth, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_kb"] = static_cast<double>(usage.ru_maxrss);
    // Deeper than a path can name: removed the way it was made.
    std::system(("rm -rf '" + (dir / "chain").string() + "'").c_str());
}

}  // namespace

// Up to the deepest chain whose paths the walk can still name at once.
BENCHMARK(BM_WalkChain)->Arg(100)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
