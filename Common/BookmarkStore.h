#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Status.h"

namespace eb {

// A lookup request and a bookmark at once: with a content offset it shows
// that place of the book, otherwise it repeats the lookup.
struct BookmarkEntry {
    std::u16string bookName;
    uint32_t contentOffset = 0;  // 0: a lookup bookmark
    std::u16string lookUpText;
    int32_t lookUpMode = 0;  // search method code; 0 = the method selected when it is used

    bool operator==(const BookmarkEntry&) const = default;
};

// The data of every bookmark; the bookmark tree's items hold indexes into
// it. An index stays valid for as long as the store lives, so entries are
// never moved: only the last one is ever taken out.
class BookmarkStore {
public:
    // The new entry's index, or -1 when memory runs out.
    int AddContentBookmark(std::u16string_view bookName, uint32_t contentOffset);
    int AddLookUpBookmark(std::u16string_view bookName, std::u16string_view lookUpText, int32_t lookUpMode);
    // The last entry is removed; an earlier one is emptied in its place, so
    // that the indexes after it still name their own entries.
    // IndexOutOfRange for an index that names no entry.
    Status RemoveBookmarkEntry(int index);
    void Clear() { entries_.clear(); }

    int Count() const { return static_cast<int>(entries_.size()); }
    // Null for an index that names no entry.
    const BookmarkEntry* Entry(int index) const;

private:
    int Add(BookmarkEntry entry);

    std::vector<BookmarkEntry> entries_;
};

}  // namespace eb
