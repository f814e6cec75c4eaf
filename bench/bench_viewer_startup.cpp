// The viewer's start with 0 and with 100 registered books (copies of the
// sample dictionary under their own titles):
//   BM_StartUpToFirstFrame  in this process, from reading the settings to the
//                           first paint of the document window's content
//                           (the Qt application already runs);
//   BM_WholeProcess         the program itself, started offscreen with
//                           --screenshot: exec, start-up, the first frame
//                           drawn into a PNG file and the exit, under
//                           /usr/bin/time; "peakRSS_MiB" is the maximum
//                           resident set size that reports.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QSettings>

#include "Catalog.h"
#include "FrameSettings.h"
#include "MainFrame.h"
#include "Notifier.h"
#include "SampleDictionary.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

// In full-width digits (U+FF10 on), which a catalog title can hold.
std::string FullWidthNumber(int number) {
    std::string text;
    for (const char digit : std::to_string(number)) text += {'\xEF', '\xBC', char(0x90 + (digit - '0'))};
    return text;
}

// Whether the widget has been painted since the watch began.
struct PaintWatch : QObject {
    explicit PaintWatch(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) seen = true;
        return false;
    }
    bool seen = false;
};

// A settings folder for each book count, with the books registered by a
// scan as the viewer's rescan does it.
struct Registered {
    Registered() {
        std::string pattern = "/tmp/bench-viewer-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root = pattern;
        ebmake::Dictionary dictionary = ebmake::ReadDictionary(EB_SAMPLE_DICTIONARY_SOURCE);
        const std::string title = dictionary.book.subbooks[0].title;
        for (int book = 0; book < 100; ++book) {
            dictionary.book.subbooks[0].title = title + FullWidthNumber(book + 1);
            ebmake::WriteBook(root / "books" / std::to_string(book), dictionary.book);
        }
        for (const int count : {0, 100}) {
            eb::RecordingNotifier notifier;
            eb::ViewerSession session(Settings(count), notifier);
            fs::create_directories(Settings(count));
            if (count > 0 && (eb::ScanBooks(session.books, root / "books") != eb::Status::Ok ||
                              session.books.subbooks.Count() != count))
                abort();
            if (session.Save() != eb::Status::Ok) abort();
        }
    }
    ~Registered() { fs::remove_all(root); }

    fs::path Settings(int count) const { return root / ("settings-" + std::to_string(count)); }

    fs::path root;
};

const Registered& Books() {
    static Registered registered;
    return registered;
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
    const fs::path settings = Books().Settings(int(state.range(0)));
    QSettings layout(QString::fromStdString((Books().root / "layout.ini").string()), QSettings::IniFormat);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        eb::RecordingNotifier notifier;
        eb::ViewerSession session(settings, notifier);
        eb::MainFrame frame(session, layout);
        eb::ApplyWindowPlacement(frame, session.settings.window);
        eb::EBView* view = frame.NewDocumentWindow();
        PaintWatch painted(*view->contentArea());
        frame.show();
        const auto deadline = start + std::chrono::seconds(10);
        while (!painted.seen && std::chrono::steady_clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!painted.seen) {
            state.SkipWithError("the content was not painted within 10 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (session.books.subbooks.Count() != state.range(0)) state.SkipWithError("the books were not loaded");
    }
}

// The program's peak memory comes from /usr/bin/time: a child started from
// this process would count this process's own peak too, which Linux carries
// over into the child's at exec.
void BM_WholeProcess(benchmark::State& state) {
    const fs::path settings = Books().Settings(int(state.range(0)));
    const fs::path picture = Books().root / "frame.png";
    const fs::path peak = Books().root / "peak.txt";
    std::vector<std::string> arguments = {"/usr/bin/time", "-f",           "%M",           "-o",
                                          peak.string(),   EB_PLAYER_PATH, "--settings-dir", settings.string(),
                                          "--screenshot",  picture.string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    long peakKiB = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the viewer did not start or failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::ifstream peakFile(peak);
        long kib = 0;
        if (!(peakFile >> kib)) {
            state.SkipWithError("/usr/bin/time wrote no peak");
            break;
        }
        peakKiB = std::max(peakKiB, kib);
    }
    state.counters["peakRSS_MiB"] = double(peakKiB) / 1024;
}

}  // namespace

BENCHMARK(BM_StartUpToFirstFrame)->Arg(0)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeProcess)->Arg(0)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The program started by BM_WholeProcess inherits these.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    Books();
    setenv("XDG_CONFIG_HOME", (Books().root / "config").c_str(), 1);
    fs::create_directory(Books().root / "runtime");
    fs::permissions(Books().root / "runtime", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (Books().root / "runtime").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
