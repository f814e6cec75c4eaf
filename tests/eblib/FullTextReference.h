#pragma once
// The full-text scan as it was before entries were passed over: every entry
// of the walk decoded in key mode and its key text tested for every term.
// The tests and the fuzz target hold the search to it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Book.h"
#include "FullTextScan.h"
#include "TextAreaWalk.h"

namespace ebtest {

// The positions of the entries of the selected subbook that hold `word`.
inline std::vector<uint32_t> DecodeEveryEntry(eb::Book& book, const std::u16string& word, bool latin) {
    std::vector<uint32_t> hits;
    const auto terms = eb::FullTextTerms(word, latin);
    if (!terms || terms->empty()) return hits;
    eb::TextAreaWalk walk(book);
    std::string key;
    for (int32_t position = walk.empty() ? -1 : static_cast<int32_t>(walk.start()); position >= 0;) {
        book.file().Seek(position);
        key.clear();
        const eb::Status decoded = book.DecodeKeyText(key, 0, static_cast<int32_t>(walk.end()));
        const auto holds = [&](const std::string& term) { return eb::ContainsTerm(key, term, latin); };
        if (decoded == eb::Status::Ok && std::ranges::all_of(*terms, holds)) hits.push_back(static_cast<uint32_t>(position));
        position = walk.Next(position, decoded);
    }
    return hits;
}

}  // namespace ebtest
