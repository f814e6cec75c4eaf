#include "HitList.h"

#include <algorithm>
#include <cstring>

namespace eb {

// Every successful lookup records its word, so this stays cheap: a repeated
// word moves to the front, a new one goes in front and the oldest drops out.
void SearchHistory::Record(const std::u16string& word) {
    // Compared as bytes: a character-by-character compare of fifty words
    // costs more than the lookup's own work.
    const auto kept = std::ranges::find_if(words_, [&](const std::u16string& other) {
        return other.size() == word.size() && std::memcmp(other.data(), word.data(), word.size() * sizeof(char16_t)) == 0;
    });
    if (kept != words_.end()) {
        if (kept == words_.begin()) return;
        words_.erase(kept);
    }
    words_.push_front(word);
    if (words_.size() > kCapacity) words_.pop_back();
}

}  // namespace eb
