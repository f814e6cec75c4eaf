#include "HitList.h"

#include <functional>
#include <string_view>

namespace eb {

// Every successful lookup records its word, so this stays cheap: a repeated
// word moves to the front, a new one goes in front and the oldest drops out.
void SearchHistory::Record(const std::u16string& word) {
    const size_t hash = std::hash<std::u16string_view>{}(word);
    for (size_t i = 0; i < hashes_.size(); ++i) {
        if (hashes_[i] != hash || words_[i] != word) continue;
        if (i == 0) return;
        words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(i));
        hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(i));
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
