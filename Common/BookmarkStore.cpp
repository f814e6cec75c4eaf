/*
 * Keeps bookmark entries in a vector and hands out their positions as indexes. Both public add
 * methods go through the private Add, which turns an allocation failure into -1. Removal empties
 * an entry in place unless it is the last one.
 */
#include "BookmarkStore.h"

#include <new>
#include <utility>

namespace eb {

int BookmarkStore::Add(BookmarkEntry entry) {
    try {
        entries_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // push_back put the entry at the end, so Count() - 1 is its index; for example, the fourth
    // entry gets 3.
    return Count() - 1;
}

int BookmarkStore::AddContentBookmark(std::u16string_view bookName, uint32_t contentOffset) {
    return Add({std::u16string(bookName), contentOffset, {}, 0});
}

int BookmarkStore::AddLookUpBookmark(std::u16string_view bookName, std::u16string_view lookUpText,
                                     int32_t lookUpMode) {
    return Add({std::u16string(bookName), 0, std::u16string(lookUpText), lookUpMode});
}

Status BookmarkStore::RemoveBookmarkEntry(int index) {
    if (!Entry(index)) return Status::IndexOutOfRange;
    if (index == Count() - 1) {
        entries_.pop_back();
    } else {
        // Erasing would shift every later entry down by one and leave tree items naming the wrong
        // entries.
        entries_[static_cast<size_t>(index)] = BookmarkEntry{};
    }
    return Status::Ok;
}

const BookmarkEntry* BookmarkStore::Entry(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

}  // namespace eb
