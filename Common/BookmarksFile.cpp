#include "BookmarksFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BookmarkTree.h"
#include "TextCompare.h"

namespace eb {

namespace {

constexpr char16_t kSeparator = u'\\';
constexpr uint32_t kExpandedState = 0x20;

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

// A folder's path ends with the separator; an empty path is a folder too.
bool NamesFolder(std::u16string_view path) { return path.empty() || path.back() == kSeparator; }

std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
    if (!path.empty() && path.front() == kSeparator) path.remove_prefix(1);
    std::vector<std::u16string_view> parts;
    for (size_t at; (at = path.find(kSeparator)) != path.npos; path.remove_prefix(at + 1)) {
        parts.push_back(path.substr(0, at));
    }
    parts.push_back(path);  // after the last separator: a bookmark's title, empty for a folder
    return parts;
}

QStandardItem* LastChild(QStandardItem& parent) {
    return parent.rowCount() > 0 ? parent.child(parent.rowCount() - 1) : nullptr;
}

// Goes down the folders that `parts` names before its last part and answers
// the folder the last part belongs in. A part reuses the most recently
// added item of its parent when that is a folder of the same name; the last
// folder of a folder path is always new.
QStandardItem& PlaceFolders(QStandardItem& top, const std::vector<std::u16string_view>& parts, bool folderPath,
                            bool expanded) {
    QStandardItem* parent = &top;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const bool finalFolder = folderPath && i + 2 == parts.size();
        QStandardItem* last = LastChild(*parent);
        // Only a folder is gone into: a bookmark given children would lose
        // them at the next save, which writes no children of bookmarks.
        if (!finalFolder && last && IsFolder(*last) && EqualIgnoringCase(ToU16(last->text()), parts[i])) {
            parent = last;
            continue;
        }
        QStandardItem* folder = NewFolderItem(ToQString(parts[i]), expanded);
        parent->appendRow(folder);
        parent = folder;
    }
    return *parent;
}

// Adds one bookmark section's data to the store; -1 when the section is
// incomplete.
int ReadBookmarkEntry(const IniFile& ini, std::u16string_view section, BookmarkStore& store) {
    const auto bookName = ini.String(section, u"BookName");
    if (!bookName) return -1;
    const uint32_t contentOffset = ini.Hex(section, u"ContentOffset").value_or(0);
    if (contentOffset != 0) return store.AddContentBookmark(*bookName, contentOffset);
    const auto lookUpText = ini.String(section, u"LookUpText");
    const auto lookUpMode = ini.Hex(section, u"LookUpMode");
    if (!lookUpText || !lookUpMode) return -1;
    return store.AddLookUpBookmark(*bookName, *lookUpText, static_cast<int32_t>(*lookUpMode));
}

// Writes the items below `parent`, each under the next section number.
class BookmarkWriter {
public:
    BookmarkWriter(const BookmarkStore& store, IniFile& ini) : store_(store), out_(ini) {}

    Status WriteChildren(const QStandardItem& parent, const std::u16string& prefix) {
        for (int row = 0; row < parent.rowCount() && out_.status() == Status::Ok; ++row) {
            const QStandardItem& item = *parent.child(row);
            if (IsFolder(item)) {
                const std::u16string path = prefix + ToU16(item.text()) + kSeparator;
                const std::u16string section = NextSection();
                out_.Text(section, u"Name", path);
                out_.Hex(section, u"State", IsExpanded(item) ? kExpandedState : 0);
                WriteChildren(item, path);
            } else if (const BookmarkEntry* entry = store_.Entry(StoreIndex(item))) {
                // An item that names no entry has nothing to write.
                WriteBookmark(NextSection(), prefix + ToU16(item.text()), *entry);
            }
        }
        return out_.status();
    }

private:
    std::u16string NextSection() { return NumberedName(u"Bookmark", number_++); }

    void WriteBookmark(const std::u16string& section, const std::u16string& name, const BookmarkEntry& entry) {
        out_.Text(section, u"Name", name);
        out_.Text(section, u"BookName", entry.bookName);
        if (entry.contentOffset != 0) {
            out_.Hex(section, u"ContentOffset", entry.contentOffset);
        } else {
            out_.Text(section, u"LookUpText", entry.lookUpText);
            out_.Hex(section, u"LookUpMode", static_cast<uint32_t>(entry.lookUpMode));
        }
    }

    const BookmarkStore& store_;
    IniWriter out_;
    int number_ = 0;
};

}  // namespace

Status ReadBookmarks(const IniFile& ini, QStandardItemModel& tree, BookmarkStore& store) {
    QStandardItem& top = *tree.invisibleRootItem();
    for (int number = 0;; ++number) {
        const std::u16string section = NumberedName(u"Bookmark", number);
        const auto name = ini.String(section, u"Name");
        if (!name) break;
        const std::vector<std::u16string_view> parts = SplitPath(*name);
        if (parts.size() - 1 > kMaxFolderDepth) break;
        if (NamesFolder(*name)) {
            const auto state = ini.Hex(section, u"State");
            if (!state) break;
            PlaceFolders(top, parts, true, (*state & kExpandedState) != 0);
        } else {
            const int index = ReadBookmarkEntry(ini, section, store);
            if (index < 0) break;
            PlaceFolders(top, parts, false, false).appendRow(NewBookmarkItem(ToQString(parts.back()), index));
        }
    }
    return Status::Ok;
}

Status WriteBookmarks(const QStandardItemModel& tree, const BookmarkStore& store, IniFile& ini) {
    return BookmarkWriter(store, ini).WriteChildren(*tree.invisibleRootItem(), std::u16string(1, kSeparator));
}

Status LoadBookmarks(const std::filesystem::path& file, QStandardItemModel* tree, BookmarkStore& store) {
    if (!tree) return Status::WindowMissing;
    IniFile ini;
    ini.Load(file);  // a missing or unreadable file gives an empty store, and so no bookmarks
    return ReadBookmarks(ini, *tree, store);
}

Status SaveBookmarks(const std::filesystem::path& file, const QStandardItemModel* tree, const BookmarkStore& store) {
    if (!tree) return Status::WindowMissing;
    IniFile ini;
    const Status status = WriteBookmarks(*tree, store, ini);
    return status == Status::Ok ? ini.Save(file) : status;
}

}  // namespace eb
