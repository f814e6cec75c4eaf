// The worker: fills in the job and tells its listener how far it has got and
// that it is done, in that order, exactly once.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "CompressWorker.h"
#include "CompressorTestSupport.h"

namespace compressortest {
namespace {

using ebtest::TempDir;
using ebtest::WriteBytes;

constexpr int kFinished = -1;

// Progress values as they come, and kFinished for the end; the window will
// receive the same calls from the worker's thread.
class EventRecorder : public compressor::CompressionListener {
public:
    void Progress(int thousandths) override { Record(thousandths); }
    void Finished() override { Record(kFinished); }
    std::vector<int> events;

private:
    void Record(int event) {
        std::lock_guard lock(mutex_);
        events.push_back(event);
    }
    std::mutex mutex_;
};

struct WorkerRun {
    compressor::CompressionJob job;
    std::vector<int> events;
    std::vector<eb::RecordingNotifier::Notice> notices;
};

WorkerRun RunWorker(const std::string& path, int level) {
    WorkerRun run;
    run.job.path = path;
    run.job.level = level;
    run.job.succeeded = true;  // left from an earlier file: the worker must clear it
    run.job.sourceSize = 99;
    eb::RecordingNotifier notifier;
    compressor::PosixFileSystem files;
    const compressor::CompressorEnvironment environment{notifier, files, compressor::Language::English, 2};
    EventRecorder listener;
    std::thread worker([&] { compressor::CompressWorker(run.job, environment, listener); });
    worker.join();
    run.events = listener.events;
    run.notices = notifier.notices;
    return run;
}

TEST(CompressWorker, ReportsProgressThenFinishesOnce) {
    TempDir dir;
    WriteBytes(dir / "X", ebtest::SampleBytes(100 * 4096 + 1));
    const WorkerRun run = RunWorker((dir / "X").string(), 1);
    EXPECT_TRUE(run.job.succeeded);
    EXPECT_EQ(run.job.sourceSize, 100 * 4096 + 1);
    EXPECT_EQ(run.job.compressedSize, static_cast<int64_t>(std::filesystem::file_size(dir / "X.ebz")));
    ASSERT_GE(run.events.size(), 3u);
    EXPECT_EQ(run.events.front(), 0);
    EXPECT_EQ(run.events.end()[-2], 1000);
    EXPECT_EQ(run.events.back(), kFinished);
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(), kFinished), 1);
    EXPECT_TRUE(std::is_sorted(run.events.begin(), run.events.end() - 1));
}

TEST(CompressWorker, FileThatFailsStillFinishesOnce) {
    struct Case {
        const char* name;
        bool exists;
        size_t notices;
    };
    for (const Case c : {Case{"missing", false, 1}, Case{"refused.EBZ", true, 0}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.exists) WriteBytes(dir / c.name, {1});
        const WorkerRun run = RunWorker((dir / c.name).string(), 0);
        EXPECT_FALSE(run.job.succeeded);
        EXPECT_EQ(run.job.sourceSize, 0);
        EXPECT_EQ(run.job.compressedSize, 0);
        EXPECT_EQ(run.notices.size(), c.notices);
        EXPECT_EQ(std::count(run.events.begin(), run.events.end(), kFinished), 1);
        EXPECT_EQ(run.events.back(), kFinished);
    }
}

}  // namespace
}  // namespace compressortest
