#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BookBuilder.h"
#include "EntryText.h"

// The search indexes of a subbook: word indexes (headwords by prefix and, with
// reversed keys, by suffix), keyword indexes, the compound index and menus.
// Every index is a tree of 2048-byte pages: leaves in key order on
// consecutive blocks (the last one flagged), branch pages above them whose
// entries carry the greatest key of each child.
namespace ebmake {

// A word that leads to an entry. `word` is UTF-8 as the user would type it.
struct IndexWord {
    std::string word;
    uint32_t textPosition = 0;
    uint32_t headingPosition = 0;
};

// How the pages of one index are made.
struct IndexOptions {
    bool latin = false;
    size_t leafEntryLimit = 0;  // most entries (records) per leaf page; 0: as many as fit
    bool reversedKana = false;  // kana groups of a suffix index: long vowels take the following vowel
};

// The kinds of index the writer knows.
enum class IndexKind {
    Word,      // plain leaf entries with key, text and heading positions (0x91, 0x92, 0x71, 0x72)
    KanaWord,  // group pages: normalised-kana headers over members with their own keys (0x90, 0x70)
    Keyword,   // group pages: a header per keyword and heading, members with text positions (0x80, 0x81)
    Compound,  // group pages: a header per keyword, members with text and heading positions (0xA1)
};

// The pages of an index whose root is at `startBlock`. Keys must already be
// in their index form (see IndexKeyOf). Throws std::runtime_error for a key
// longer than a page entry may be.
std::vector<uint8_t> IndexPages(std::vector<IndexWord> keyed, IndexKind kind, uint32_t startBlock,
                                const IndexOptions& options);

// The key a word has in index `id` (a word may hold external characters as
// "{gaiji XXXX}", which the key holds as their codes): separators removed, letters upper case,
// katakana as hiragana in the kana indexes, reversed for suffix indexes
// (single bytes in Latin books). Empty when the word does not belong in that
// index (kana index and a word that is not all kana, and so on).
std::string IndexKeyOf(const std::string& word, uint8_t id, bool latin);

// Adds the headword indexes 0x90-0x92 (and, with `suffix`, 0x70-0x72) for
// `words`, each word to the index its characters choose, from `nextBlock` on;
// `nextBlock` is advanced past what was written. Empty indexes are left out.
void AddHeadwordIndexes(SubbookSpec& subbook, const std::vector<IndexWord>& words, uint32_t& nextBlock,
                        const IndexOptions& options, bool suffix = true);

// Adds a keyword index (0x80 body keywords or 0x81 heading keywords).
void AddKeywordIndex(SubbookSpec& subbook, uint8_t id, const std::vector<IndexWord>& words, uint32_t& nextBlock,
                     const IndexOptions& options);

// Adds compound indexes 0xA1 with serials 1, 2, ... (one per list) to the
// subbook's multi-search table.
void AddCompoundIndexes(SubbookSpec& subbook, const std::vector<std::vector<IndexWord>>& serials,
                        uint32_t& nextBlock, const IndexOptions& options);

// Adds a menu (0x01, 0x20) or image menu (0x0E, 0x10) index holding `text`
// (encoded text, see EncodeText).
void AddMenuIndex(SubbookSpec& subbook, uint8_t id, const std::vector<uint8_t>& text, uint32_t& nextBlock);

// The words of a heading in the text form: tags left out.
std::string PlainHeading(const std::string& form);

// An entry and the words that find it.
struct SearchableEntry {
    EntrySource entry;
    std::vector<std::string> headwords;  // empty: the plain heading
    std::vector<std::string> keywords;   // body keywords (0x80)
};

// Lays the entries out from block 3 (after the index page and a multi-search
// table) and adds the headword indexes, the heading-keyword index (the words
// of each headword) and the body-keyword index. Returns the text area;
// `nextBlock` is left after the last index.
TextArea AddSearchableEntries(SubbookSpec& subbook, const std::vector<SearchableEntry>& entries,
                              const IndexOptions& options, uint32_t& nextBlock);

// Writes into `directory` a book of `kind` whose one subbook holds `entries`
// with the indexes AddSearchableEntries makes. Returns the text area.
TextArea WriteSearchableBook(const std::filesystem::path& directory, BookKind kind, const std::string& title,
                             const std::string& subbookDirectory, const std::vector<SearchableEntry>& entries,
                             const IndexOptions& options);

}  // namespace ebmake
