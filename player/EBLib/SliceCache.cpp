/*
 * Keeps inflated slices for each registered file version behind one mutex. Register hands out an
 * id for a path and stamp, and Find and Keep look up or store copies under that id. Clear forgets
 * every file at once. The running total kept_ is the sum of every file's bytes and is adjusted
 * wherever a file or slice is added or dropped, so Keep can check the budget without walking the
 * map.
 */
#include "SliceCache.h"

#include <new>

namespace eb {

SliceCache::FileId SliceCache::Register(const std::string& path, const FileStamp& stamp) {
    const std::lock_guard lock(mutex_);
    // An entry with the same path but another stamp is a stale version. Erasing it and subtracting
    // its bytes keeps kept_ equal to the sum over the files that remain.
    for (auto file = files_.begin(); file != files_.end();) {
        if (file->second.path != path) {
            ++file;
        } else if (file->second.stamp == stamp) {
            return file->first;
        } else {
            kept_ -= file->second.bytes;
            file = files_.erase(file);
        }
    }
    // Ids count up from 1 and are never handed out twice, so an id still held for an erased
    // version finds nothing in Find or Keep.
    files_.emplace(++lastId_, File{path, stamp, {}, 0});
    return lastId_;
}

SliceCache::Slice SliceCache::Find(FileId file, uint64_t slice) const {
    const std::lock_guard lock(mutex_);
    const auto found = files_.find(file);
    if (found == files_.end()) return nullptr;
    const auto kept = found->second.slices.find(slice);
    return kept == found->second.slices.end() ? nullptr : kept->second;
}

SliceCache::Slice SliceCache::Keep(FileId file, uint64_t slice, std::span<const uint8_t> bytes) {
    const std::lock_guard lock(mutex_);
    const auto found = files_.find(file);
    if (found == files_.end()) return nullptr;
    File& kept = found->second;
    // Another reader of the same file may have kept it meanwhile.
    if (const auto same = kept.slices.find(slice); same != kept.slices.end()) return same->second;
    // kept_ never exceeds budget_, so the subtraction cannot wrap. For example, with a 256 MiB
    // budget and 255 MiB kept, a 2 MiB slice is refused.
    if (bytes.size() > budget_ - kept_) return nullptr;
    try {
        auto copy = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
        kept.slices.emplace(slice, copy);
        kept.bytes += bytes.size();
        kept_ += bytes.size();
        return copy;
    } catch (const std::bad_alloc&) {
        // Keeping slices only saves time; the reader has its slice anyway.
        return nullptr;
    }
}

void SliceCache::Clear() {
    const std::lock_guard lock(mutex_);
    files_.clear();
    kept_ = 0;
}

size_t SliceCache::bytesKept() const {
    const std::lock_guard lock(mutex_);
    return kept_;
}

}  // namespace eb
