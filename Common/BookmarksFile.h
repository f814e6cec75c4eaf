#pragma once
#include <filesystem>

#include <QStandardItemModel>

#include "BookmarkStore.h"
#include "IniFile.h"
#include "Status.h"

namespace eb {

// Folders nest at most this deep. A deeper path in a file is damage: one
// line could otherwise make a tree too deep to write back or to free.
inline constexpr size_t kMaxFolderDepth = 256;

// Reads the bookmark sections "Bookmark0", "Bookmark1", ... into the tree,
// appending at its top level, and their data into the store. Stops at the
// first incomplete section, or one whose path is deeper than
// kMaxFolderDepth; what was read before it stays.
Status ReadBookmarks(const IniFile& ini, QStandardItemModel& tree, BookmarkStore& store);
// Writes the tree as bookmark sections in pre-order: a folder before its
// contents, siblings in tree order.
Status WriteBookmarks(const QStandardItemModel& tree, const BookmarkStore& store, IniFile& ini);

// The bookmarks file. WindowMissing without a tree; a missing file leaves
// the tree as it is.
Status LoadBookmarks(const std::filesystem::path& file, QStandardItemModel* tree, BookmarkStore& store);
Status SaveBookmarks(const std::filesystem::path& file, const QStandardItemModel* tree, const BookmarkStore& store);

}  // namespace eb
