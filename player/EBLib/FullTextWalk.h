#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstdint>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Book.h"
#include "EntryMap.h"
#include "FullTextScan.h"
#include "Subbooks.h"
#include "TextAreaWalk.h"

namespace eb {

// What the full-text walk learns of one entry.
struct EntryVerdict {
    int32_t next = -1;           // where the following entry starts; -1: none
    bool holds = false;          // its key text holds every term
    bool selfContained = false;  // its own bytes tell its key text and its end (TextAreaSkim::Skim)
};

// The full-text walk of the selected subbook's text area, one entry at a
// time: an entry that cannot hold the terms is passed over, any other is
// decoded in key mode and its key text tested.
class FullTextWalker {
public:
    FullTextWalker(Book& book, const std::vector<std::string>& terms, bool latin);

    const TextAreaWalk& walk() const { return walk_; }
    const std::vector<std::string>& terms() const { return terms_; }
    bool latin() const { return latin_; }
    // Whether a walk's entries make an entry map later searches can use.
    bool MapsEntries() const { return skim_.CanSkim(); }
    EntryVerdict Judge(uint32_t position);

    // With the entries of a walk made before: the first entry from `entry`
    // on that must be looked at, one that is always decoded or one where a
    // term could show; map.size() when none.
    size_t NextToJudge(const EntryMap& map, size_t entry);
    // Decodes the entry at `position` and tests its key text.
    bool Holds(uint32_t position);

private:
    Book& book_;
    const std::vector<std::string>& terms_;
    bool latin_;
    TextAreaWalk walk_;
    TextAreaSkim skim_;
    std::string key_;
    Status decoded_ = Status::Ok;  // of the last entry Holds decoded
};

// The walk over the second half of a text area, made ahead on a thread of
// its own with its own copy of the book, while the caller walks the first
// half. Walking from the middle of the area starts inside some entry, but
// the walk soon meets the caller's: from the first entry both walks reach,
// every verdict made here is the one the caller would make. An entry whose
// decoding has something to tell the user (damage) is left to the caller,
// with everything after it, so that what the user is told comes from the
// caller's thread, in the order of one walk. Its book reads through the
// caller's slice cache, so what either walk inflates serves both and the
// searches after.
class SecondHalfWalk {
public:
    SecondHalfWalk(const SubbookTable& subbooks, std::shared_ptr<SliceCache> slices, int subbook,
                   const std::vector<std::string>& terms, bool latin, uint32_t from);
    ~SecondHalfWalk();
    SecondHalfWalk(const SecondHalfWalk&) = delete;
    SecondHalfWalk& operator=(const SecondHalfWalk&) = delete;

    // Whether VerdictOn(position) answers without waiting: before the
    // walk's start, or once the walk has ended.
    bool Ready(uint32_t position) const { return position < from_ || done_; }
    // Waits for the walk to end, at most `time`.
    void Wait(std::chrono::milliseconds time);
    // The verdict on the entry at `position` when this walk made it; a
    // position at or after the walk's start waits for the walk to end.
    // Positions are asked for in increasing order.
    std::optional<EntryVerdict> VerdictOn(uint32_t position);

private:
    struct Judged {
        uint32_t position;
        bool holds;
        bool selfContained;
    };
    void Walk(SubbookTable subbooks, int subbook, std::vector<std::string> terms, bool latin);
    void JudgeEntries(const SubbookTable& subbooks, int subbook, const std::vector<std::string>& terms, bool latin);
    void Finish();

    uint32_t from_;
    std::shared_ptr<SliceCache> slices_;
    std::vector<Judged> judged_;
    int32_t after_ = -1;  // the entry after the last one judged; -1: the area ended
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    std::thread thread_;
    size_t cursor_ = 0;  // the first judged entry not yet asked for
};

}  // namespace eb
