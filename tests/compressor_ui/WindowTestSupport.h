#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>
#include <string>

#include "CompressorDialog.h"

class QWidget;

namespace compressoruitest {

// Serves the window's events until `condition` holds; false when it never
// does. Nothing here waits for a time to pass, only for things to happen.
template <typename Condition>
bool Eventually(Condition condition) {
    return QTest::qWaitFor(condition, 30000);
}

// Runs the real worker, but stops once in job `job` (0 = the first file of
// the window's run) when it reports `atThousandths` or more, or at once with
// kBeforeStart, until released. Stopping in the worker holds the window in
// the middle of a run for as long as a test needs.
class PausingWorker {
public:
    static constexpr int kBeforeStart = -1;

    PausingWorker(int job, int atThousandths);
    ~PausingWorker();  // releases a worker still held
    PausingWorker(const PausingWorker&) = delete;
    PausingWorker& operator=(const PausingWorker&) = delete;

    compressor::Worker worker() const;
    bool Paused() const;
    void Release();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A drop of `names` on `window`, as a file manager delivers it.
void Drop(QWidget& window, const QStringList& names);

// Text that compresses well, `size` bytes of it.
QByteArray TextBytes(int size);
// Writes `bytes` to `path`, making the directories on the way.
void WriteFile(const QString& path, const QByteArray& bytes);
std::string Bytes(const QString& path);

}  // namespace compressoruitest
