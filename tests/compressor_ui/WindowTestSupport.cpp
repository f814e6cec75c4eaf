/*
 * Test helpers for driving the compressor window: a worker wrapper that runs the real
 * CompressWorker but blocks inside one chosen job, a simulated file drop, and helpers that build
 * fixture files. PausingWorker and every copy of its worker lambda share one State through a
 * shared_ptr. This lets the test thread poll Paused() and call Release() while a worker thread
 * waits in Hold(). Release sets a flag that is never cleared, so any hold after it returns at
 * once.
 */
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace compressoruitest {

// job and atThousandths are set once at construction; the other fields are read and written only
// under mutex.
struct PausingWorker::State {
    int job;
    int atThousandths;
    std::mutex mutex;
    std::condition_variable changed;
    int jobsStarted = 0;
    bool paused = false;
    bool released = false;

    // Blocks the calling worker thread until Release. paused is true only while the thread waits,
    // and that is the value Paused() reports.
    void Hold() {
        std::unique_lock lock(mutex);
        paused = true;
        changed.wait(lock, [this] { return released; });
        paused = false;
    }
};

namespace {

// Passes every call on, and holds the worker the first time progress
// reaches the mark.
class HoldingListener final : public compressor::CompressionListener {
public:
    HoldingListener(compressor::CompressionListener& window, std::function<void()> hold, int atThousandths)
        : window_(window), hold_(std::move(hold)), atThousandths_(atThousandths) {}

    void Progress(int thousandths) override {
        window_.Progress(thousandths);
        // The window sees the report before the hold. std::exchange empties hold_ before calling
        // it, so the worker holds at most once: with a mark of 620, reports of 600, 640 and 700
        // hold only at 640.
        if (hold_ && thousandths >= atThousandths_) std::exchange(hold_, nullptr)();
    }
    void Finished() override { window_.Finished(); }

private:
    compressor::CompressionListener& window_;
    std::function<void()> hold_;
    int atThousandths_;
};

}  // namespace

PausingWorker::PausingWorker(int job, int atThousandths) : state_(std::make_shared<State>()) {
    state_->job = job;
    state_->atThousandths = atThousandths;
}

// Releasing here keeps a worker thread from staying blocked on the condition variable after the
// test that owns it has finished.
PausingWorker::~PausingWorker() { Release(); }

compressor::Worker PausingWorker::worker() const {
    return [state = state_](compressor::CompressionJob& job, const compressor::CompressorEnvironment& environment,
                            compressor::CompressionListener& listener) {
        bool holding = false;
        {
            std::lock_guard lock(state->mutex);
            // The post-increment compares the count from before this call, so job 0 is the first
            // call. Taking the lock gives concurrent calls distinct indexes.
            holding = state->jobsStarted++ == state->job;
        }
        // With kBeforeStart the chosen job holds before any compression work; any other mark is
        // handed to the relay, which holds from inside a progress report.
        if (holding && state->atThousandths == kBeforeStart) state->Hold();
        const bool holdInRun = holding && state->atThousandths != kBeforeStart;
        HoldingListener relay(listener, holdInRun ? std::function<void()>([state] { state->Hold(); }) : nullptr,
                              state->atThousandths);
        compressor::CompressWorker(job, environment, relay);
    };
}

bool PausingWorker::Paused() const {
    std::lock_guard lock(state_->mutex);
    return state_->paused;
}

void PausingWorker::Release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
}

// The enter event is sent before the drop, the order a real drag delivers them. Both events share
// the same point and mime data, which only need to outlive these synchronous sendEvent calls.
void Drop(QWidget& window, const QStringList& names) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& name : names) urls.append(QUrl::fromLocalFile(name));
    data.setUrls(urls);
    const QPoint where(20, 20);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

// Appends numbered, near-identical lines until size is reached, then cuts the last line short; a
// size of zero or less gives an empty array.
QByteArray TextBytes(int size) {
    QByteArray bytes;
    for (int line = 0; bytes.size() < size; ++line)
        bytes += QByteArray("entry ") + QByteArray::number(line) + " of the sample dictionary text\n";
    bytes.truncate(size);
    return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed open or a short write stops the test through qFatal instead of leaving a partial
    // fixture.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

// Returns the path as filesystem bytes from QFile::encodeName.
std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace compressoruitest
