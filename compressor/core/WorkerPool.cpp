/*
 * Runs batches of items on a fixed set of threads plus the caller. Start stores the task, the
 * count and a new generation under the mutex and wakes the threads; each thread then claims items
 * by incrementing the shared atomic counter until it passes the count. Finish has the caller claim
 * items the same way, then waits until every thread has taken busy_ down to zero before clearing
 * the task.
 */
#include "WorkerPool.h"

#include <system_error>

namespace compressor {

WorkerPool::WorkerPool(unsigned workers) {
    for (unsigned worker = 1; worker < workers; ++worker) {
        try {
            threads_.emplace_back([this, worker] { Serve(worker); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Whoever leaves before finishing a batch wants none of its rest.
        next_ = count_;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Start(size_t count, const Task& task) {
    {
        std::lock_guard lock(mutex_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        // Every started thread counts itself off once it runs out of items, even one that finds
        // the batch already empty, so Finish waits for all of them.
        busy_ = threads_.size();
        ++generation_;
    }
    wake_.notify_all();
}

void WorkerPool::Finish() {
    if (!task_) return;
    Work(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
}

void WorkerPool::Serve(unsigned worker) {
    unsigned long long seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Each thread remembers the generation it last served, so one batch wakes it into Work
            // only once.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        Work(worker);
        std::lock_guard lock(mutex_);
        if (--busy_ == 0) done_.notify_one();
    }
}

void WorkerPool::Work(unsigned worker) {
    // next_++ is atomic, so each index goes to one thread only. A thread stops at the first index
    // at or past count_. E.g. with count 3 and two threads, indices 0 to 2 are shared out and each
    // thread's last increment returns 3 or 4.
    for (size_t item = next_++; item < count_; item = next_++) (*task_)(item, worker);
}

}  // namespace compressor
