#pragma once
// Helpers for the settings file tests: file bytes from readable text, and
// readable text from a store or a bookmark tree.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QStandardItemModel>

#include "BookmarkStore.h"
#include "BookmarkTree.h"
#include "Codes.h"
#include "IniFile.h"

namespace settingstest {

inline std::vector<uint8_t> AsBytes(const std::string& bytes) { return {bytes.begin(), bytes.end()}; }

// The Shift_JIS file of a UTF-8 text.
inline std::vector<uint8_t> SjisFile(std::string_view utf8) { return AsBytes(eb::ToSjis(eb::Utf8ToUtf16(utf8))); }

// The UTF-16 little-endian file of a UTF-8 text, with or without a byte-order mark.
inline std::vector<uint8_t> Utf16File(std::string_view utf8, bool byteOrderMark) {
    std::vector<uint8_t> bytes;
    if (byteOrderMark) bytes = {0xFF, 0xFE};
    for (char16_t unit : eb::Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

inline eb::IniFile IniFromText(std::string_view utf8) {
    eb::IniFile ini;
    const std::vector<uint8_t> bytes = SjisFile(utf8);
    ini.Merge(std::string(bytes.begin(), bytes.end()));
    return ini;
}

inline std::string U8(std::u16string_view text) { return eb::Utf16ToUtf8(text); }
inline std::u16string U16(std::string_view text) { return eb::Utf8ToUtf16(text); }

// The store as "[section]" and "key=value" lines, in stored order.
inline std::string Dump(const eb::IniFile& ini) {
    std::string text;
    for (const auto& [name, entries] : ini.sections()) {
        text += "[" + U8(name) + "]\n";
        for (const auto& [key, value] : entries) text += U8(key) + "=" + U8(value) + "\n";
    }
    return text;
}

// One line per item, indented two spaces a level: "+name" for a folder
// ("+name open" when expanded), "title > book @offset" for a content
// bookmark, "title > book ? text #mode" for a lookup bookmark.
inline void AppendShape(const QStandardItem& parent, const eb::BookmarkStore& store, int depth, std::string& text) {
    for (int row = 0; row < parent.rowCount(); ++row) {
        const QStandardItem& item = *parent.child(row);
        text += std::string(static_cast<size_t>(depth) * 2, ' ');
        if (eb::IsFolder(item)) {
            text += "+" + item.text().toStdString() + (eb::IsExpanded(item) ? " open" : "") + "\n";
            AppendShape(item, store, depth + 1, text);
            continue;
        }
        text += item.text().toStdString() + " > ";
        const eb::BookmarkEntry* entry = store.Entry(eb::StoreIndex(item));
        if (!entry) {
            text += "(no entry)\n";
        } else if (entry->contentOffset != 0) {
            text += U8(entry->bookName) + " @" + std::to_string(entry->contentOffset) + "\n";
        } else {
            text += U8(entry->bookName) + " ? " + U8(entry->lookUpText) + " #" + std::to_string(entry->lookUpMode) + "\n";
        }
    }
}

inline std::string Shape(const QStandardItemModel& tree, const eb::BookmarkStore& store) {
    std::string text;
    AppendShape(*tree.invisibleRootItem(), store, 0, text);
    return text;
}

}  // namespace settingstest
