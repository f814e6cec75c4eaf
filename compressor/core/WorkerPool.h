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
// The thread that started a batch takes part when it calls Finish, so it can
// do other work first (reading and writing the neighbouring batches) while
// the others compress; a pool of one worker starts no thread at all and runs
// everything in Finish.
class WorkerPool {
public:
    using Task = std::function<void(size_t item, unsigned worker)>;

    // Starts workers − 1 threads; fewer when the system refuses more, which
    // only makes the run slower.
    explicit WorkerPool(unsigned workers);
    // Items of a started batch that no thread has taken yet are dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The number of threads that take part, the caller's included.
    unsigned workers() const { return static_cast<unsigned>(threads_.size()) + 1; }
    // Has task(item, worker) called once for every item below `count`.
    // `worker` (below workers()) tells which thread runs it, so per-thread
    // state needs no lock. The task must not throw and must live until
    // Finish returns.
    void Start(size_t count, const Task& task);
    // Works on the started batch's remaining items, then waits until all
    // are done. Nothing happens when no batch was started.
    void Finish();

private:
    void Serve(unsigned worker);
    void Work(unsigned worker);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Task* task_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    size_t busy_ = 0;  // threads still working on the current batch
    unsigned long long generation_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace compressor
