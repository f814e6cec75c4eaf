#include "HitList.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace eb {

// Every successful lookup records its word, so this stays cheap: a repeated
// word moves to the front, a new one goes in front and the oldest drops out.
void SearchHistory::Record(const std::u16string& word) {
    const size_t hash = std::hash<std::u16string_view>{}(word);
    auto same = std::ranges::find(hashes_, hash);
    for (; same != hashes_.end(); same = std::find(same + 1, hashes_.end(), hash)) {
        const std::ptrdiff_t at = same - hashes_.begin();
        if (words_[static_cast<size_t>(at)] != word) continue;
        if (at == 0) return;
        words_.erase(words_.begin() + at);
        hashes_.erase(same);
        break;
    }
    // The oldest word's storage takes the new word, when the list is full.
    std::u16string entry;
    if (words_.size() >= kCapacity) {
        entry = std::move(words_.back());
        words_.pop_back();
        hashes_.pop_back();
    }
    entry.assign(word);
    words_.push_front(std::move(entry));
    hashes_.insert(hashes_.begin(), hash);
}

}  // namespace eb
