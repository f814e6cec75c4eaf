#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DisplayList.h"

namespace eb {

// One candidate of the last search.
struct Hit {
    int subbook = 0;
    uint32_t textPosition = 0;
    uint32_t headingPosition = 0;
    uint32_t marks = 0;                    // bit 0: a later keyword found this entry too
    std::unique_ptr<DisplayList> heading;  // decoded by the candidate list when first shown
};

inline constexpr uint32_t kMarkedByKeyword = 1;

// The results of the last search, in the order the indexes gave them.
class HitList {
public:
    void Clear() { hits_.clear(); }
    size_t Count() const { return hits_.size(); }
    Hit& Get(size_t index) { return hits_.at(index); }
    const Hit& Get(size_t index) const { return hits_.at(index); }
    std::vector<Hit>& hits() { return hits_; }
    const std::vector<Hit>& hits() const { return hits_; }

    // The list holds at most this many hits; a further one is refused as if
    // memory had run out.
    size_t limit() const { return limit_; }
    void SetLimit(size_t limit) { limit_ = limit; }

private:
    std::vector<Hit> hits_;
    size_t limit_ = std::numeric_limits<size_t>::max();
};

// Words searched successfully, newest first, each once.
class SearchHistory {
public:
    static constexpr size_t kCapacity = 50;
    void Record(const std::u16string& word);
    const std::deque<std::u16string>& words() const { return words_; }
    void Clear() {
        words_.clear();
        hashes_.clear();
    }

private:
    std::deque<std::u16string> words_;
    // The hash of each word, in the same order: the duplicate check of every
    // lookup compares numbers, and words only when their hashes agree.
    std::vector<size_t> hashes_;
};

}  // namespace eb
