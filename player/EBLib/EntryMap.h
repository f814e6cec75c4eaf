#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "FileStamp.h"

namespace eb {

// The entries of a text area as a whole full-text walk met them, in order.
// Where each entry ends depends on the book alone, never on the word
// searched for, so a later search of the same area can go from one place
// where its word could stand to the next instead of finding every entry's
// end again. Entries whose key text their own bytes tell (no code in them
// that the decoder must act on) are passed over when no such place lies
// between their start and the next entry's; the others are decoded every
// time, as the walk decodes them.
class EntryMap {
public:
    // Entries are added in the walk's order, which moves forward only.
    void Add(uint32_t start, bool selfContained);
    // Whether every entry came after the one before it, as a walk's do.
    bool InOrder() const { return inOrder_; }
    // Gives back the room kept for further entries.
    void Compact();

    size_t size() const { return starts_.size(); }
    uint32_t start(size_t entry) const { return starts_[entry]; }
    // The first entry from `entry` on that is decoded every time; size()
    // when none.
    size_t NextDecoded(size_t entry) const;
    // The entry whose bytes hold `position`: the last one starting at or
    // before it, and never one before `from`.
    size_t EntryHolding(uint64_t position, size_t from) const;
    size_t Bytes() const { return (starts_.capacity() + decoded_.capacity()) * sizeof(uint32_t); }

private:
    std::vector<uint32_t> starts_;
    std::vector<uint32_t> decoded_;  // indexes into starts_
    bool inOrder_ = true;
};

// What an entry map was made of: a text file as it stood (a file that
// changes on disk stamps differently) and the area of it walked.
struct EntryMapKey {
    FileStamp file;
    uint32_t areaStart = 0;
    uint32_t areaEnd = 0;
    bool operator==(const EntryMapKey&) const = default;
};

// The entry maps the searches of a program made, shared by every book of
// its context. Kept within a memory budget: when a new map would pass it,
// the maps used longest ago go first. Safe to use from several threads.
class EntryMaps {
public:
    explicit EntryMaps(size_t budgetBytes = kDefaultBudget) : budget_(budgetBytes) {}

    std::shared_ptr<const EntryMap> Find(const EntryMapKey& key);
    // Keeps `map` for `key` unless it alone is over the budget.
    void Keep(const EntryMapKey& key, EntryMap map);
    void Clear();
    size_t Bytes() const;

    // Four bytes an entry: room for the maps of a few dictionaries of a
    // million entries each.
    static constexpr size_t kDefaultBudget = 32 << 20;

private:
    struct Kept {
        EntryMapKey key;
        std::shared_ptr<const EntryMap> map;
    };
    size_t budget_;
    mutable std::mutex mutex_;
    std::list<Kept> kept_;  // the one used last first
};

}  // namespace eb
