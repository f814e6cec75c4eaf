#pragma once
#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "SlicePacker.h"

namespace compressor {

// One slice on its way from the file to the compressed file.
struct SliceSlot {
    explicit SliceSlot(uint32_t sliceSize) : input(sliceSize), packed(sliceSize) {}

    std::vector<uint8_t> input;   // the whole slice, zero-filled past `length`
    std::vector<uint8_t> packed;  // room for the packed slice
    size_t length = 0;            // bytes of the file in the slice
    uLong checksum = 0;           // Adler-32 of those bytes
    int64_t outcome = 0;          // SlicePacker::Pack's answer
};

// Slices travel through a ring of slots: the calling thread reads them from
// the file into free slots, every packing thread (the caller among them
// while it waits) takes the next unpacked slice, and the caller writes the
// slices out in file order, which frees their slots for the slices ahead.
// No thread waits for a whole group of slices, and memory stays at the
// ring's few slices per thread whatever the size of the file.
class SlicePipeline {
public:
    // Fills the slot's input and length with slice `slice` of the file.
    using Reader = std::function<bool(uint64_t slice, SliceSlot& slot)>;
    // Takes the slot's packed (or stored) slice in file order.
    using Writer = std::function<bool(uint64_t slice, const SliceSlot& slot)>;

    // One thread per packer; the caller of Run uses the first packer and
    // the pipeline starts a thread for each of the others (fewer when the
    // system refuses more, which only makes the run slower).
    SlicePipeline(std::vector<SlicePacker>& packers, uint32_t sliceSize, size_t slotsPerThread);
    ~SlicePipeline();
    SlicePipeline(const SlicePipeline&) = delete;
    SlicePipeline& operator=(const SlicePipeline&) = delete;

    // Reads, packs and writes slices 0 to count − 1; false as soon as the
    // reader or the writer answers false. One run per pipeline.
    bool Run(uint64_t count, const Reader& read, const Writer& write);

private:
    SliceSlot& SlotOf(uint64_t slice) { return slots_[slice % slots_.size()]; }
    bool FillRing(uint64_t written, uint64_t count, const Reader& read);
    void AwaitPacked(uint64_t slice);
    bool Release(uint64_t slice);
    void Pack(uint64_t slice, unsigned worker);
    void Serve(unsigned worker);
    bool Stop();

    std::vector<SlicePacker>& packers_;
    std::vector<SliceSlot> slots_;
    std::vector<bool> packed_;  // per slot, guarded by mutex_

    std::mutex mutex_;
    std::condition_variable work_;    // a slice was published, or the run stops
    std::condition_variable packedOne_;  // a slice was packed
    uint64_t read_ = 0;       // slices read so far (only the caller touches it)
    uint64_t published_ = 0;  // slices that may be packed
    uint64_t taken_ = 0;      // slices handed to a packing thread
    bool callerWaiting_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace compressor
