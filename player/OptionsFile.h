#pragma once
#include <filesystem>

#include <QStandardItemModel>

#include "BookContext.h"
#include "BookmarkStore.h"
#include "IniFile.h"
#include "Options.h"
#include "Status.h"

namespace eb {

inline constexpr const char* kOptionsFileName = "options.ini";
inline constexpr const char* kBookmarksFileName = "bookmarks.ini";

// What the options file records of the program that wrote it. Book records
// of files written before kFirstBuildDateWithBooks are not read.
inline constexpr const char16_t* kOptionsVersion = u"1.00";
inline constexpr const char16_t* kOptionsBuildDate = u"2003.03.20";
inline constexpr const char16_t* kFirstBuildDateWithBooks = u"2002.09.19";
inline constexpr const char16_t* kUnknownBuildDate = u"0000.00.00";

// Everything the settings files fill at start and record when saved.
struct SettingsFiles {
    std::filesystem::path directory;  // holds options.ini, bookmarks.ini and gaijicache.dat
    BookContext& books;               // book records, group names, memberships, gaiji cache
    ViewerSettings& settings;
    BookmarkStore& bookmarks;
    QStandardItemModel* bookmarkTree;  // null while the frame has no bookmark tree
};

// Loads the bookmarks file, then the options file; the gaiji glyphs take
// the content font's size, and when `FontCache` is on the gaiji cache file
// is read. A missing or unreadable file leaves the defaults. Expects a
// context that holds no books yet.
void LoadOptions(const SettingsFiles& files);
// Saves the bookmarks file, the options file, then (when `FontCache` is
// on) the gaiji cache. Answers the first failure; a failed bookmarks file
// does not keep the options from being written, a failed options file
// leaves the gaiji cache unwritten.
Status SaveOptions(const SettingsFiles& files);

// The options file's content, without the file.
void ReadOptions(const IniFile& ini, BookContext& books, ViewerSettings& settings);
Status WriteOptions(const BookContext& books, const ViewerSettings& settings, IniFile& ini);

}  // namespace eb
