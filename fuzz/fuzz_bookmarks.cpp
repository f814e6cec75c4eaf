// Fuzzes the reading of a bookmarks file. Beyond surviving any input: the
// tree read, once written, reads back as the same tree with the same
// bookmark data.
#include <QStandardItemModel>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "BookmarkTree.h"
#include "BookmarksFile.h"
#include "FuzzSeeds.h"

namespace {

// abort is not compiled out by NDEBUG the way assert is, so the check also holds in optimised
// builds and the fuzzer records a crash.
void Check(bool condition) {
    if (!condition) abort();
}

// Compares two trees row by row and recurses into folders. Bookmarks are compared by the entries
// their items point to in their own stores, not by their store indexes.
bool SameItems(const QStandardItem& a, const eb::BookmarkStore& storeA, const QStandardItem& b,
               const eb::BookmarkStore& storeB) {
    if (a.rowCount() != b.rowCount()) return false;
    for (int row = 0; row < a.rowCount(); ++row) {
        const QStandardItem& itemA = *a.child(row);
        const QStandardItem& itemB = *b.child(row);
        if (itemA.text() != itemB.text() || eb::IsFolder(itemA) != eb::IsFolder(itemB)) return false;
        if (eb::IsFolder(itemA)) {
            if (eb::IsExpanded(itemA) != eb::IsExpanded(itemB) || !SameItems(itemA, storeA, itemB, storeB)) return false;
            continue;
        }
        const eb::BookmarkEntry* entryA = storeA.Entry(eb::StoreIndex(itemA));
        const eb::BookmarkEntry* entryB = storeB.Entry(eb::StoreIndex(itemB));
        // A missing entry in either store fails the comparison, as does a bookmark item that has
        // children.
        if (!entryA || !entryB || *entryA != *entryB || itemA.rowCount() != 0) return false;
    }
    return true;
}

}  // namespace

namespace {

// One seed in the bookmarks file's INI form with CRLF line ends: two folder sections and one
// bookmark section.
void WriteSeeds(const std::filesystem::path& directory) {
    fuzzseeds::Write(directory, "folders-and-bookmark",
                     "[Bookmark0]\r\nName=\\A\\\r\nState=00000020\r\n\r\n"
                     "[Bookmark1]\r\nName=\\A\\B\\\r\nState=00000000\r\n\r\n"
                     "[Bookmark2]\r\nBookName=広辞苑\r\nLookUpMode=00000002\r\n");
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eb::IniFile ini;
    ini.Merge(std::string_view(reinterpret_cast<const char*>(data), size));
    QStandardItemModel tree;
    eb::BookmarkStore store;
    // Any input must read without error. The round trip then writes that tree and reads it back
    // into a fresh model and store.
    Check(eb::ReadBookmarks(ini, tree, store) == eb::Status::Ok);

    eb::IniFile written;
    Check(eb::WriteBookmarks(tree, store, written) == eb::Status::Ok);
    QStandardItemModel reread;
    eb::BookmarkStore rereadStore;
    Check(eb::ReadBookmarks(written, reread, rereadStore) == eb::Status::Ok);
    // Starting at the invisible roots covers every top-level row.
    Check(SameItems(*tree.invisibleRootItem(), store, *reread.invisibleRootItem(), rereadStore));
    return 0;
}
