#pragma once
// The books the main window's tests scan: the sample dictionary and a small
// book of English words.
#include <filesystem>
#include <string>
#include <vector>

#include "Indexes.h"
#include "SampleDictionary.h"

namespace frametest {

inline const std::u16string kDictionary = u"サンプル和英辞典";
inline const std::u16string kEnglish = u"果物辞典";  // of English words

inline void WriteBooks(const std::filesystem::path& folder) {
    ebmake::WriteBook(folder / "dict", ebmake::ReadDictionary(std::filesystem::path(EB_SAMPLES_DIR) / "dictionary").book);
    std::vector<ebmake::SearchableEntry> entries;
    for (const char* word : {"apple", "banana", "cherry"}) entries.push_back({{word, word, std::string("fruit ") + word}, {}, {}});
    ebmake::WriteSearchableBook(folder / "words", ebmake::BookKind::EPWING, "果物辞典", "WORDS", entries, {});
}

}  // namespace frametest
