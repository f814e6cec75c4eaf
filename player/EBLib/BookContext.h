#pragma once
#include <array>
#include <memory>
#include <string>

#include "EntryMap.h"
#include "Gaiji.h"
#include "GaijiMap.h"
#include "HitList.h"
#include "JisTextTable.h"
#include "Normalize.h"
#include "Notifier.h"
#include "SliceCache.h"
#include "Subbooks.h"

namespace eb {

// The tables every open book shares: owned by the program, handed to each
// Book. Behaves as the program's one set of process-wide tables without being
// a global, so tests can run several side by side.
struct BookContext {
    explicit BookContext(Notifier& notifier) : notifier(notifier) {}

    Notifier& notifier;
    // Book data that failed its checks, told through the notifier.
    DamageReports damage{notifier};
    SubbookTable subbooks;
    // Every subbook's external characters, ready to draw.
    GaijiCache gaiji;
    // Every subbook's map of external characters to Unicode, read by the scan.
    GaijiMaps gaijiMaps;
    // Names of the book groups; an empty name is an unused slot.
    std::array<std::u16string, kGroupSlots> groupNames{};
    // Set by the content display: an entry asked for by a position inside it
    // is decoded from the start of its line.
    bool entryStartFlag = false;
    // The terms the highlighter marks in decoded entries (upper case).
    KeywordList keywordList;
    // The candidates of the last search and the words searched so far.
    HitList hits;
    SearchHistory searchHistory;
    // Inflated slices of compressed book files, for every Book of this
    // context and for the threads a search starts.
    std::shared_ptr<SliceCache> slices = std::make_shared<SliceCache>();
    // The entries of text areas that full-text searches walked.
    EntryMaps entryMaps;

    // JIS X 0208 to UTF-16, made on first use.
    const JisTextTable& jisText() {
        if (!jisText_) jisText_ = std::make_unique<JisTextTable>();
        return *jisText_;
    }

private:
    std::unique_ptr<JisTextTable> jisText_;
};

}  // namespace eb
