#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "DisplayList.h"
#include "Normalize.h"
#include "Notifier.h"

namespace eb {

inline constexpr const char* kHighlightCapacityText = "本文記憶ﾊﾞｯﾌｧが足りません";

// Marks every occurrence of the keywords in a finished display list with
// AttrHighlight records. Letters are compared in upper case, spaces (U+0020)
// are ignored in the text and in the keywords, and each gaiji counts as one
// "?". Occurrences of one keyword do not overlap; those of different keywords
// may. Answers whether any keyword occurs.
//
// With a capacity of 0 the list is only searched, never changed. Otherwise,
// when something matched, the list is replaced by the marked one, unless that
// would take more than `capacity` bytes: the user is then told and the list
// stays unmarked.
bool HighlightKeywords(DisplayList& list, const KeywordList& keywords, size_t capacity,
                       Notifier& notifier);

}  // namespace eb
