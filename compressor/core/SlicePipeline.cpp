#include "SlicePipeline.h"

#include <algorithm>
#include <system_error>

namespace compressor {

SlicePipeline::SlicePipeline(std::vector<SlicePacker>& packers, uint32_t sliceSize, size_t slotsPerThread)
    : packers_(packers),
      slots_(std::max<size_t>(1, packers.size()) * slotsPerThread, SliceSlot(sliceSize)),
      packed_(slots_.size(), false) {
    for (unsigned worker = 1; worker < packers.size(); ++worker) {
        try {
            threads_.emplace_back([this, worker] { Serve(worker); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

SlicePipeline::~SlicePipeline() {
    Stop();
    for (std::thread& thread : threads_) thread.join();
}

bool SlicePipeline::Run(uint64_t count, const Reader& read, const Writer& write) {
    for (uint64_t written = 0; written < count;) {
        if (!FillRing(written, count, read)) return Stop();
        AwaitPacked(written);
        // Everything packed in order goes out at once, so that the ring is
        // refilled in bunches and the packing threads are woken less often.
        do {
            if (!write(written, SlotOf(written))) return Stop();
            ++written;
        } while (written < count && Release(written - 1));
    }
    return true;
}

// Every slot whose slice has been written takes the next slice to read.
bool SlicePipeline::FillRing(uint64_t written, uint64_t count, const Reader& read) {
    const uint64_t before = read_;
    while (read_ < count && read_ - written < slots_.size()) {
        if (!read(read_, SlotOf(read_))) return false;
        ++read_;
    }
    if (read_ == before) return true;
    {
        std::lock_guard lock(mutex_);
        published_ = read_;
    }
    work_.notify_all();
    return true;
}

// Frees the slot of a written slice; true when the next slice is packed too.
bool SlicePipeline::Release(uint64_t slice) {
    std::lock_guard lock(mutex_);
    packed_[slice % slots_.size()] = false;
    return packed_[(slice + 1) % slots_.size()];
}

// Packs other slices while the one to write next is still being packed.
void SlicePipeline::AwaitPacked(uint64_t slice) {
    std::unique_lock lock(mutex_);
    while (!packed_[slice % slots_.size()]) {
        if (taken_ < published_) {
            const uint64_t next = taken_++;
            lock.unlock();
            Pack(next, 0);
            lock.lock();
            packed_[next % slots_.size()] = true;
            continue;
        }
        callerWaiting_ = true;
        packedOne_.wait(lock);
        callerWaiting_ = false;
    }
}

void SlicePipeline::Pack(uint64_t slice, unsigned worker) {
    SliceSlot& slot = SlotOf(slice);
    slot.checksum = adler32(adler32(0, nullptr, 0), slot.input.data(), static_cast<uInt>(slot.length));
    slot.outcome = packers_[worker].Pack(slot.input, slot.packed.data());
}

void SlicePipeline::Serve(unsigned worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || taken_ < published_; });
        if (stopping_) return;
        const uint64_t slice = taken_++;
        lock.unlock();
        Pack(slice, worker);
        lock.lock();
        packed_[slice % slots_.size()] = true;
        if (callerWaiting_) packedOne_.notify_one();
    }
}

bool SlicePipeline::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    return false;
}

}  // namespace compressor
