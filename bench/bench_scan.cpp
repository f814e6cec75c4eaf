// The book scan over a folder tree 1,000 levels deep: one folder and one
// file a level, a book at the bottom. Scanning the lowest 100, 200, ...,
// 1,000 levels shows whether a folder costs more the deeper it lies
// ("per_folder" should stay flat).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "BookBuilder.h"
#include "Catalog.h"

namespace {
namespace fs = std::filesystem;

constexpr int kDepth = 1000;

struct DeepTree {
    DeepTree() {
        std::string pattern = "/tmp/bench-scan-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root = pattern;
        // Made relative to the folder above, as a path of 1,000 levels is
        // slow to make by name.
        int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < kDepth; ++level) {
            close(openat(folder, "note", O_WRONLY | O_CREAT, 0644));
            if (mkdirat(folder, "d", 0755) != 0) abort();
            const int below = openat(folder, "d", O_RDONLY | O_DIRECTORY);
            close(folder);
            folder = below;
        }
        close(folder);
        ebmake::BookSpec book;
        book.kind = ebmake::BookKind::EB;
        book.subbooks.resize(1);
        book.subbooks[0].title = "底";
        book.subbooks[0].directory = "BOTTOM";
        ebmake::WriteBook(Level(0), book);
    }
    ~DeepTree() { fs::remove_all(root); }

    // The folder `depth` levels above the bottom of the tree.
    fs::path Level(int depth) const {
        std::string path = root.string();
        for (int level = 0; level < kDepth - depth; ++level) path += "/d";
        return path;
    }

    fs::path root;
};

const DeepTree& Tree() {
    static DeepTree tree;
    return tree;
}

void BM_ScanDeepTree(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const fs::path top = Tree().Level(depth);
    eb::RecordingNotifier notifier;
    eb::BookContext context(notifier);
    for (auto _ : state) {
        if (eb::ScanBooks(context, top) != eb::Status::Ok || context.subbooks.Count() != 1) {
            state.SkipWithError("the book at the bottom was not found");
            break;
        }
    }
    state.counters["folders"] = depth + 1;
    state.counters["per_folder"] =
        benchmark::Counter(depth + 1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ScanDeepTree)->Arg(100)->Arg(200)->Arg(400)->Arg(700)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
