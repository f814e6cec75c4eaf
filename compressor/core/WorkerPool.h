#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace compressor {

// A fixed set of threads that work through the items of one batch at a time.
// The thread that calls Run takes part, so a pool of one worker runs
// everything where it is called and starts no thread at all.
class WorkerPool {
public:
    using Task = std::function<void(size_t item, unsigned worker)>;

    // Starts workers − 1 threads; fewer when the system refuses more, which
    // only makes the run slower.
    explicit WorkerPool(unsigned workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The number of threads that take part, the caller's included.
    unsigned workers() const { return static_cast<unsigned>(threads_.size()) + 1; }
    // Calls task(item, worker) once for every item below `count` and returns
    // when all are done. `worker` (below workers()) tells which thread runs
    // it, so per-thread state needs no lock. The task must not throw.
    void Run(size_t count, const Task& task);

private:
    void Serve(unsigned worker);
    void Work(unsigned worker);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Task* task_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    size_t busy_ = 0;
    unsigned long long generation_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace compressor
