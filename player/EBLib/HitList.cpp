#include "HitList.h"

#include <algorithm>

namespace eb {

void SearchHistory::Record(const std::u16string& word) {
    words_.erase(std::remove(words_.begin(), words_.end(), word), words_.end());
    words_.insert(words_.begin(), word);
    if (words_.size() > kCapacity) words_.resize(kCapacity);
}

}  // namespace eb
