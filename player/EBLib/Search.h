#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Book.h"
#include "Codes.h"
#include "HitList.h"
#include "Notifier.h"
#include "Status.h"

// Searches of one word over one subbook or a group of them: method dispatch
// with the automatic choice, key preparation, index-page traversal, keyword
// intersection, full-text walking and menus. Hits go to the context's list.
namespace eb {

enum SearchMethod : int {
    kMethodNone = 0,
    kMethodExact = 1,
    kMethodPrefix = 2,
    kMethodSuffix = 3,
    kMethodBodyKeyword = 4,
    kMethodHeadingKeyword = 5,
    kMethodMenu = 6,
    kMethodImageMenu = 7,
    kMethodFullText = 126,
    kMethodAutomatic = 127,
};

inline constexpr const char* kHitListFullFormat =
    "ﾒﾓﾘ不足により該当項目をすべて表示できません\n最初の%d項目のみ表示されます";
inline constexpr const char* kSearchingFormat = "%sを検索中";
inline constexpr const char* kHitsFoundFormat = "%d件見つかりました";

class EntryMap;
class FullTextWalker;
class TextAreaWalk;

struct SearchOptions {
    bool englishEndingCorrection = true;
    bool keywordHighlight = true;
    bool automaticHiraganaConversion = true;
    bool useCompoundIndex = true;  // UseCompoundIndexForConditionMatch
    bool japaneseBaseFormCorrection = true;
    // A lookup the user asked for is remembered in the word history and an
    // unsearchable word is told; a lookup made while the user types is neither.
    bool recordHistory = true;
    bool tellUnsearchable = true;
    // The full-text walk of a text area of at least fullTextSplitFrom bytes
    // is shared between the caller's thread and a second one on a machine
    // with a second core; 1 keeps it on the caller's thread.
    unsigned fullTextThreads = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    uint32_t fullTextSplitFrom = 4 << 20;
};

// What a long search shows while it runs, and how it learns of a cancel.
class SearchProgress : public Progress {
public:
    virtual void SetPercent(int /*percent*/) {}
    virtual void SetStatusText(std::string_view /*utf8*/) {}
};

// Where words come from that the book's own indexes cannot give: readings
// (in hiragana) of a word holding kanji, and the dictionary forms of an
// inflected Japanese word.
class ReadingSource {
public:
    virtual ~ReadingSource() = default;
    virtual std::vector<std::u16string> Readings(std::u16string_view word) = 0;
    virtual std::vector<std::u16string> BaseForms(std::u16string_view word) = 0;
};

// Ok when `method` can be used on `subbook`, MethodNotOffered otherwise.
Status IsMethodAvailable(Book& book, int subbook, int method, const SearchOptions& options);

class Searcher {
public:
    Searcher(Book& book, SearchOptions options = {}, SearchProgress* progress = nullptr,
             ReadingSource* readings = nullptr);

    // Clears the hit list and searches `word` with `method` over `subbook`
    // (every member, for a group entry). Ok with hits; NothingFound;
    // Cancelled; IndexMissing when no subbook has the index the method needs.
    Status Search(int subbook, std::u16string_view word, int method);
    // The method that produced the hits (the automatic choice resolved).
    int methodUsed() const { return methodUsed_; }
    // The word that found the hits when it was not the word typed: an
    // English base form, a Japanese dictionary form or a reading; empty
    // when the typed word itself found them.
    const std::u16string& searchedWord() const { return searchedWord_; }
    // The index pages (blocks) the last search read, in reading order.
    const std::vector<uint32_t>& pagesRead() const { return pagesRead_; }

    // One subbook, one concrete method.
    Status SearchSubbook(int subbook, std::u16string_view word, int method);
    // One index of the selected subbook.
    Status SearchIndex(std::u16string_view word, uint16_t id, uint16_t serial = 0);
    Status AddHit(int subbook, uint32_t headingPosition, uint32_t textPosition);

private:
    // A search key in the forms an index compares.
    struct Key {
        std::string key;
        std::string normalised;  // group headers of word indexes
        bool exact = false;
        bool latin = false;
        bool keywordIndex = false;  // members carry no key
        bool compound = false;      // members carry their own heading
    };
    struct OpenGroup;

    HitList& hits() { return book_.context().hits; }
    Status SearchEndingCandidates(int subbook, std::u16string_view word, int method);
    Status SearchCandidates(int subbook, std::u16string_view word, int method);
    Status SearchWord(int subbook, std::u16string_view word, int method);
    Status SearchSubbooks(int subbook, std::u16string_view word, int method);
    Status SearchOneSubbook(int subbook, std::u16string_view word, int method);
    Status SearchWithReadings(int subbook, std::u16string_view word, int method);
    Status SearchBaseForms(int subbook, std::u16string_view word, int method);
    Status HeadwordSearch(std::u16string_view word, int method);
    Status KeywordSearch(int subbook, std::u16string_view word, int method);
    Status KeywordSearchIndex(int subbook, std::u16string_view word, const std::vector<std::u16string>& terms,
                              uint16_t id, uint16_t serial);
    Status FilterPhrases(int subbook, std::u16string_view word, size_t first);
    Status MenuSearch(int subbook, int method);
    Status FullTextSearch(int subbook, std::u16string_view word);
    Status WalkFullText(int subbook, FullTextWalker& walker, EntryMap* map);
    Status MappedFullTextSearch(int subbook, FullTextWalker& walker, const EntryMap& map);
    void ShowFullTextProgress(const TextAreaWalk& walk, uint32_t position, int& shownPercent);
    Status AddFullTextHit(int subbook, uint32_t position);
    Status Traverse(const SubbookIndexEntry& index, const Key& key);
    const std::string* JisKeyOf(std::u16string_view word);
    const GaijiMap* KeyMapFor(int subbook, std::u16string_view word);
    Status PrepareKey(std::u16string_view word, uint16_t id);
    bool FirstVisit(uint32_t block);
    bool ReadLeaf(const uint8_t* page, const Key& key, OpenGroup& group, bool& stop, Status& added);
    bool HeadingContainsFilter(uint32_t headingPosition);
    static uint64_t HitKey(int subbook, uint32_t textPosition) {
        return uint64_t{static_cast<uint32_t>(subbook)} << 32 | textPosition;
    }
    std::optional<size_t> ListedAt(int subbook, uint32_t textPosition);
    bool Cancelled() { return progress_ && progress_->Cancelled(); }
    // Records `word` as the one that found the hits, when it was the first to.
    void NoteSearchedWord(std::u16string_view word, size_t hitsBefore);
    void ShowProgress(std::string_view format, std::string_view argument);

    Book& book_;
    SearchOptions options_;
    SearchProgress* progress_;
    ReadingSource* readings_;
    int methodUsed_ = kMethodNone;
    std::u16string searchedWord_;
    std::vector<uint32_t> pagesRead_;
    // The word converted last and its JIS form (none: not representable),
    // with the external characters of the map of the subbook searched.
    SjisEncoder encoder_;
    const GaijiMap* keyMap_ = nullptr;
    const GaijiMap* jisMap_ = nullptr;
    std::u16string jisWord_;
    std::string jisKey_;
    bool jisRepresentable_ = false;
    bool jisKnown_ = false;
    // Reused by every lookup, so that a lookup allocates next to nothing.
    std::u16string word_;
    Key key_;
    std::vector<uint32_t> visited_;
    std::array<uint8_t, kBlockSize> page_{};
    // State of the search in progress that AddHit obeys.
    int method_ = kMethodNone;
    int subbook_ = 0;
    size_t keywordNumber_ = 0;     // keyword searches: which term is being searched
    size_t subbookFirstHit_ = 0;   // where this subbook's hits begin
    std::string filterKey_;        // headings must hold this (JIS key); empty: no filter
    bool listFull_ = false;
    // Hit-list positions by HitKey, once the list has kListedTableFrom hits.
    static constexpr size_t kListedTableFrom = 64;
    std::unordered_map<uint64_t, size_t> listed_;
};

}  // namespace eb
