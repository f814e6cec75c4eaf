/*
 * Records, for each entry of a walked text area, its start and whether it must always be decoded,
 * and answers binary-search queries over those lists. EntryMaps keeps such maps under their keys
 * in a list ordered from most recently used to least. Find moves a hit to the front, and Keep
 * trims from the back to stay within the byte budget. Its mutex guards the list, while a map
 * handed out stays alive through its shared pointer even after it is dropped from the list.
 */
#include "EntryMap.h"

#include <algorithm>

namespace eb {

void EntryMap::Add(uint32_t start, bool selfContained) {
    // An equal start also clears inOrder_, since the binary searches below need starts_ strictly
    // ascending.
    if (!starts_.empty() && start <= starts_.back()) inOrder_ = false;
    // The entry's index is taken before the push, so decoded_ grows in ascending order and can be
    // binary-searched.
    if (!selfContained) decoded_.push_back(static_cast<uint32_t>(starts_.size()));
    starts_.push_back(start);
}

void EntryMap::Compact() {
    starts_.shrink_to_fit();
    decoded_.shrink_to_fit();
}

size_t EntryMap::NextDecoded(size_t entry) const {
    // For example, with decoded_ {2, 5}, entry 3 gives 5 and entry 6 gives size().
    const auto found = std::lower_bound(decoded_.begin(), decoded_.end(), entry);
    return found == decoded_.end() ? starts_.size() : *found;
}

size_t EntryMap::EntryHolding(uint64_t position, size_t from) const {
    // This finds the first start after `position`, searching from `from` on, for example starts
    // {0, 100, 250} with position 120 gives index 2.
    const auto after = std::upper_bound(starts_.begin() + static_cast<std::ptrdiff_t>(from), starts_.end(), position);
    const auto entry = static_cast<size_t>(after - starts_.begin());
    // Stepping back one gives the last start at or before the position (1 in the example); when
    // even starts_[from] lies after it, `from` is returned.
    return entry > from ? entry - 1 : from;
}

std::shared_ptr<const EntryMap> EntryMaps::Find(const EntryMapKey& key) {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(kept_, key, &Kept::key);
    if (found == kept_.end()) return nullptr;
    // Moving the hit to the front marks it most recently used; the iterator stays valid across the
    // splice.
    kept_.splice(kept_.begin(), kept_, found);
    return found->map;
}

void EntryMaps::Keep(const EntryMapKey& key, EntryMap map) {
    // The map is compacted before it is measured, so Bytes counts the room it will actually hold.
    map.Compact();
    auto kept = std::make_shared<const EntryMap>(std::move(map));
    const std::lock_guard lock(mutex_);
    // Any older map under the same key goes first, even when the new one is then refused.
    std::erase_if(kept_, [&](const Kept& k) { return k.key == key; });
    if (kept->Bytes() > budget_) return;
    kept_.push_front({key, std::move(kept)});
    size_t total = 0;
    // This walks from newest to oldest and drops each map that would not fit, so with a budget of
    // 10 and sizes 6, 5, 3 the 5 goes and the 3 stays.
    for (auto it = kept_.begin(); it != kept_.end();) {
        const size_t bytes = it->map->Bytes();
        if (total + bytes > budget_) {
            it = kept_.erase(it);
        } else {
            total += bytes;
            ++it;
        }
    }
}

void EntryMaps::Clear() {
    const std::lock_guard lock(mutex_);
    kept_.clear();
}

size_t EntryMaps::Bytes() const {
    const std::lock_guard lock(mutex_);
    size_t total = 0;
    for (const Kept& k : kept_) total += k.map->Bytes();
    return total;
}

}  // namespace eb
