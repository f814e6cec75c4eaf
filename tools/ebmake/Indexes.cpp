/*
 * Builds search-index pages and adds them to a subbook. Words are keyed per index by IndexKeyOf,
 * turned into leaf records (plain, grouped by normalised kana, or grouped by keyword), packed into
 * 2048-byte leaf pages and topped with branch levels of greatest keys until one root remains.
 * IndexPages writes the root first and the leaves last, computing child block numbers from
 * startBlock. The Add functions place those pages at nextBlock, advance it by their page count and
 * record the index; AddSearchableEntries lays out the text at block 3 and derives headword,
 * heading-word and keyword indexes from it.
 */
#include "Indexes.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "Codes.h"
#include "Normalize.h"

namespace ebmake {
namespace {

constexpr size_t kPage = 2048;
// Page header: flags, key length and a two-byte record count.
constexpr size_t kPageHeader = 4;
constexpr size_t kBranchKeyLimit = 64;  // longer keys are cut: leaves still hold them whole

// Flags are combined: a middle leaf of a grouped index has 0x90, the last one 0xB0; branch pages
// have 0.
enum PageFlag : uint8_t { kLeafPage = 0x80, kLastPage = 0x20, kGroupPage = 0x10 };

// One leaf record and the key it sorts and branches by.
struct Record {
    std::string sortKey;
    std::vector<uint8_t> bytes;
};

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Four bytes of block number (from 1) and two of offset: 5000 gives 00 00 00 03 03 88.
void PutPosition(std::vector<uint8_t>& out, uint32_t position) {
    PutBigEndian(out, position / kPage + 1, 4);
    PutBigEndian(out, position % kPage, 2);
}

// A length byte then the key bytes, so 255 is the longest key.
void PutKey(std::vector<uint8_t>& out, const std::string& key) {
    if (key.size() > 255) throw std::runtime_error("index key too long");
    out.push_back(static_cast<uint8_t>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
}

// Key, text position and heading position: 1 + key length + 12 bytes.
Record PlainRecord(const IndexWord& word) {
    Record record{word.word, {}};
    PutKey(record.bytes, word.word);
    PutPosition(record.bytes, word.textPosition);
    PutPosition(record.bytes, word.headingPosition);
    return record;
}

// Group header: type, key length, member count, key, and for keyword indexes
// the heading every member shares.
Record GroupHeader(const std::string& key, uint32_t count, IndexKind kind, uint32_t headingPosition) {
    Record record{key, {0x80, static_cast<uint8_t>(key.size())}};
    if (key.size() > 255) throw std::runtime_error("index key too long");
    // Kana groups count members in two bytes, the other grouped kinds in four.
    PutBigEndian(record.bytes, count, kind == IndexKind::KanaWord ? 2 : 4);
    record.bytes.insert(record.bytes.end(), key.begin(), key.end());
    if (kind == IndexKind::Keyword) PutPosition(record.bytes, headingPosition);
    return record;
}

// The sort key is the group's key, so every member branches with its header. Kana members carry
// their own word; keyword members leave out the heading, which their header holds, while compound
// members keep it.
Record GroupMember(const std::string& groupKey, const IndexWord& word, IndexKind kind) {
    Record record{groupKey, {0xC0}};
    if (kind == IndexKind::KanaWord) PutKey(record.bytes, word.word);
    PutPosition(record.bytes, word.textPosition);
    if (kind != IndexKind::Keyword) PutPosition(record.bytes, word.headingPosition);
    return record;
}

// Keys compare by byte value, and equal keys keep text-position order.
bool ByKey(const IndexWord& a, const IndexWord& b) {
    if (a.word != b.word) return a.word < b.word;
    return a.textPosition < b.textPosition;
}

std::vector<Record> PlainRecords(std::vector<IndexWord> words) {
    std::sort(words.begin(), words.end(), ByKey);
    std::vector<Record> records;
    for (const IndexWord& word : words) records.push_back(PlainRecord(word));
    return records;
}

// Kana words grouped by their normalised form; members in key order.
std::vector<Record> KanaRecords(std::vector<IndexWord> words, bool reversed) {
    std::vector<std::pair<std::string, IndexWord>> keyed;
    for (IndexWord& word : words) keyed.emplace_back(eb::NormaliseKana(word.word, reversed), std::move(word));
    // Sorting by normalised form keeps each group's records next to each other, which the run scan
    // below relies on.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : ByKey(a.second, b.second);
    });
    std::vector<Record> records;
    // Each run of equal forms becomes a header with the run's length and one member per word: two
    // words with one form give a header counting 2 and two members.
    for (size_t i = 0; i < keyed.size();) {
        size_t end = i;
        while (end < keyed.size() && keyed[end].first == keyed[i].first) ++end;
        records.push_back(GroupHeader(keyed[i].first, static_cast<uint32_t>(end - i), IndexKind::KanaWord, 0));
        for (; i < end; ++i) records.push_back(GroupMember(keyed[i].first, keyed[i].second, IndexKind::KanaWord));
    }
    return records;
}

// Keyword indexes: one group per keyword and heading (the header holds the
// heading its members share); the compound index one group per keyword.
std::vector<Record> KeywordRecords(std::vector<IndexWord> words, IndexKind kind) {
    std::sort(words.begin(), words.end(), [](const IndexWord& a, const IndexWord& b) {
        if (a.word != b.word) return a.word < b.word;
        if (a.headingPosition != b.headingPosition) return a.headingPosition < b.headingPosition;
        return a.textPosition < b.textPosition;
    });
    // Keyword groups split by heading as well as word; compound groups split only by word.
    auto sameGroup = [kind](const IndexWord& a, const IndexWord& b) {
        return a.word == b.word && (kind == IndexKind::Compound || a.headingPosition == b.headingPosition);
    };
    std::vector<Record> records;
    for (size_t i = 0; i < words.size();) {
        size_t end = i;
        while (end < words.size() && sameGroup(words[end], words[i])) ++end;
        records.push_back(GroupHeader(words[i].word, static_cast<uint32_t>(end - i), kind, words[i].headingPosition));
        for (; i < end; ++i) {
            // The sort puts equal text positions next to each other, so comparing with the
            // previous word catches every repeat.
            const bool repeated = i > 0 && sameGroup(words[i], words[i - 1]) &&
                                  words[i].textPosition == words[i - 1].textPosition;
            if (repeated) continue;  // a keyword twice in one entry is one member
            records.push_back(GroupMember(words[i].word, words[i], kind));
        }
    }
    return records;
}

struct Page {
    std::vector<Record> records;
    size_t size = kPageHeader;
};

// A record goes into a new page when it would pass 2048 bytes or when the page holds `entryLimit`
// records; a limit of 0 means no count limit.
std::vector<Page> FillLeaves(const std::vector<Record>& records, size_t entryLimit) {
    std::vector<Page> pages(1);
    for (const Record& record : records) {
        const bool full = pages.back().size + record.bytes.size() > kPage ||
                          (entryLimit != 0 && pages.back().records.size() >= entryLimit);
        if (full) pages.emplace_back();
        pages.back().records.push_back(record);
        pages.back().size += record.bytes.size();
    }
    return pages;
}

// The longest sort key, at least 1 and at most kBranchKeyLimit bytes.
size_t BranchKeyLength(const std::vector<Record>& records) {
    size_t length = 1;
    for (const Record& record : records) length = std::max(length, record.sortKey.size());
    return std::min(length, kBranchKeyLimit);
}

// The pages of every level, leaves first; each level's keys are the greatest
// key of each page below.
std::vector<std::vector<std::string>> BranchLevels(const std::vector<Page>& leaves, size_t keyLength) {
    std::vector<std::vector<std::string>> levels;  // per level, the greatest key of each page
    std::vector<std::string> below;
    for (const Page& leaf : leaves) below.push_back(leaf.records.back().sortKey.substr(0, keyLength));
    // Each branch entry is a key and a four-byte block number: with 10-byte keys a page takes 2044
    // / 14 = 146 entries, with 64-byte keys 30.
    const size_t perBranch = (kPage - kPageHeader) / (keyLength + 4);
    levels.push_back(below);
    // Each level keeps the last key of every perBranch keys below it, until one remains. 200
    // leaves at 146 per branch give levels of 200, 2 and 1 key: a root page over two branch pages
    // over the leaves. A single leaf gives one level and no branch pages.
    while (levels.back().size() > 1) {
        std::vector<std::string> above;
        const auto& keys = levels.back();
        for (size_t i = 0; i < keys.size(); i += perBranch) above.push_back(keys[std::min(keys.size(), i + perBranch) - 1]);
        levels.push_back(above);
    }
    return levels;
}

void PutPageHeader(std::vector<uint8_t>& out, uint8_t flags, uint8_t keyLength, size_t count) {
    out.push_back(flags);
    out.push_back(keyLength);
    PutBigEndian(out, static_cast<uint32_t>(count), 2);
}

void PadToPage(std::vector<uint8_t>& out) { out.resize((out.size() + kPage - 1) / kPage * kPage, 0); }

}  // namespace

// Level L's pages number levels[L].size(), and each holds up to perBranch keys of level L - 1 with
// the child block numbers.
std::vector<uint8_t> IndexPages(std::vector<IndexWord> keyed, IndexKind kind, uint32_t startBlock,
                                const IndexOptions& options) {
    std::vector<Record> records;
    switch (kind) {
    case IndexKind::Word: records = PlainRecords(std::move(keyed)); break;
    case IndexKind::KanaWord: records = KanaRecords(std::move(keyed), options.reversedKana); break;
    default: records = KeywordRecords(std::move(keyed), kind); break;
    }
    // No records means no pages; callers then add no index.
    if (records.empty()) return {};
    const std::vector<Page> leaves = FillLeaves(records, options.leafEntryLimit);
    const size_t keyLength = BranchKeyLength(records);
    const auto levels = BranchLevels(leaves, keyLength);
    const size_t perBranch = (kPage - kPageHeader) / (keyLength + 4);

    // Blocks: the root first, then each lower branch level, the leaves last.
    std::vector<uint32_t> levelStart(levels.size());
    uint32_t block = startBlock;
    // Counts level down from the top to 1, so the root's block comes first and the leaves start
    // after all branches.
    for (size_t level = levels.size(); level-- > 1;) {
        levelStart[level] = block;
        block += static_cast<uint32_t>(levels[level].size());
    }
    levelStart[0] = block;

    std::vector<uint8_t> out;
    // Branch keys shorter than the key length are padded with spaces in Latin books and with zeros
    // otherwise.
    const uint8_t pad = options.latin ? ' ' : 0;
    for (size_t level = levels.size(); level-- > 1;) {
        const auto& childKeys = levels[level - 1];
        for (size_t first = 0; first < childKeys.size(); first += perBranch) {
            const size_t count = std::min(perBranch, childKeys.size() - first);
            PutPageHeader(out, 0, static_cast<uint8_t>(keyLength), count);
            for (size_t i = first; i < first + count; ++i) {
                std::string key = childKeys[i];
                key.resize(keyLength, static_cast<char>(pad));
                out.insert(out.end(), key.begin(), key.end());
                // A level's pages are consecutive and in key order, so child i is at that level's
                // first block plus i.
                PutBigEndian(out, levelStart[level - 1] + static_cast<uint32_t>(i), 4);
            }
            PadToPage(out);
        }
    }
    const uint8_t groupFlag = kind == IndexKind::Word ? 0 : kGroupPage;
    for (size_t i = 0; i < leaves.size(); ++i) {
        // Only the last leaf carries kLastPage; leaves have key length 0 in their header.
        const uint8_t flags = kLeafPage | groupFlag | (i + 1 == leaves.size() ? kLastPage : 0);
        PutPageHeader(out, flags, 0, leaves[i].records.size());
        for (const Record& record : leaves[i].records) out.insert(out.end(), record.bytes.begin(), record.bytes.end());
        PadToPage(out);
    }
    return out;
}

namespace {

constexpr std::string_view kGaijiTag = "{gaiji ";

// The JIS key of a word whose external characters are written as
// "{gaiji XXXX}": the key holds their codes, as a book's keys do.
std::optional<std::string> JisKeyOfWord(std::string_view word) {
    std::string key;
    for (;;) {
        const size_t tag = word.find(kGaijiTag);
        // When no tag is left, tag is npos and substr takes the rest of the word.
        const auto run = eb::ToJisKey(eb::Utf8ToUtf16(word.substr(0, tag)));
        if (!run) return std::nullopt;
        key += *run;
        if (tag == std::string_view::npos) return key;
        const size_t end = word.find('}', tag);
        if (end == std::string_view::npos) throw std::runtime_error("unclosed gaiji tag in the key " + std::string(word));
        const std::string digits(word.substr(tag + kGaijiTag.size(), end - tag - kGaijiTag.size()));
        const unsigned long code = std::stoul(digits, nullptr, 16);
        key += static_cast<char>(code >> 8 & 0xFF);
        key += static_cast<char>(code & 0xFF);
        word.remove_prefix(end + 1);
    }
}

}  // namespace

// Ids 0x70 to 0x72 are suffix forms of 0x90 to 0x92 and are keyed as those, then reversed. Latin
// keys drop spaces, apostrophes, commas, hyphens and dots and are uppercased. Otherwise 0x90 takes
// kana only, as hiragana; 0x92 only alphabetic keys; 0x91 anything else. An empty key means the
// word is not in this index.
std::string IndexKeyOf(const std::string& word, uint8_t id, bool latin) {
    const bool suffix = id >= 0x70 && id <= 0x72;
    std::string key;
    if (latin) {
        for (char c : word)
            if (c != ' ' && c != '\'' && c != ',' && c != '-' && c != '.') key += c;
        key = eb::UppercaseLatin(key);
        if (suffix) std::reverse(key.begin(), key.end());
        return key;
    }
    const auto jis = JisKeyOfWord(word);
    if (!jis) return {};
    key = eb::RemoveKeySeparators(*jis);
    const bool alphabetic = eb::IsAlphabeticJis(key);
    if (alphabetic) key = eb::UppercaseJis(key);
    const uint8_t kind = suffix ? static_cast<uint8_t>(id + 0x20) : id;
    if (kind == 0x90) {
        if (!eb::IsKanaJis(key) || alphabetic) return {};
        key = eb::KatakanaToHiragana(key);
    }
    if (kind == 0x92 && !alphabetic) return {};
    if (kind == 0x91 && (alphabetic || eb::IsKanaJis(key))) return {};
    if (suffix) {
        std::string reversed;
        // Reverses by two-byte characters: A1 A2 B1 B2 becomes B1 B2 A1 A2.
        for (size_t i = key.size(); i >= 2; i -= 2) reversed += key.substr(i - 2, 2);
        key = reversed;
    }
    return key;
}

namespace {

// Stores the pages at the current block and advances nextBlock by their page count.
uint32_t AddIndex(SubbookSpec& subbook, uint8_t id, std::vector<uint8_t> pages, uint32_t& nextBlock) {
    const uint32_t start = nextBlock;
    const auto count = static_cast<uint32_t>(pages.size() / kPage);
    subbook.blocks[start] = std::move(pages);
    nextBlock += count;
    (void)id;
    return count;
}

// Words without a key for this index are dropped.
std::vector<IndexWord> KeyedFor(const std::vector<IndexWord>& words, uint8_t id, bool latin) {
    std::vector<IndexWord> keyed;
    for (const IndexWord& word : words) {
        std::string key = IndexKeyOf(word.word, id, latin);
        if (!key.empty()) keyed.push_back({std::move(key), word.textPosition, word.headingPosition});
    }
    return keyed;
}

}  // namespace

// Builds 0x90, 0x91 and 0x92 (Latin books only 0x91), adding 0x70 to 0x72 for suffix search. Only
// 0x90 and 0x70 in non-Latin books are grouped as kana, and only 0x70 normalises kana reversed. An
// index with no keyed words gets no blocks and no entry.
void AddHeadwordIndexes(SubbookSpec& subbook, const std::vector<IndexWord>& words, uint32_t& nextBlock,
                        const IndexOptions& options, bool suffix) {
    std::vector<uint8_t> ids = {0x90, 0x91, 0x92};
    if (options.latin) ids = {0x91};  // single-byte words have one index
    if (suffix) {
        const size_t prefixCount = ids.size();
        for (size_t i = 0; i < prefixCount; ++i) ids.push_back(static_cast<uint8_t>(ids[i] - 0x20));
    }
    for (uint8_t id : ids) {
        IndexOptions pageOptions = options;
        pageOptions.reversedKana = id == 0x70;
        const bool kana = !options.latin && (id == 0x90 || id == 0x70);
        const uint32_t start = nextBlock;
        auto pages = IndexPages(KeyedFor(words, id, options.latin), kana ? IndexKind::KanaWord : IndexKind::Word, start,
                                pageOptions);
        if (pages.empty()) continue;
        const uint32_t count = AddIndex(subbook, id, std::move(pages), nextBlock);
        subbook.indexes.push_back({id, start, count});
    }
}

void AddKeywordIndex(SubbookSpec& subbook, uint8_t id, const std::vector<IndexWord>& words, uint32_t& nextBlock,
                     const IndexOptions& options) {
    const uint32_t start = nextBlock;
    auto pages = IndexPages(KeyedFor(words, id, options.latin), IndexKind::Keyword, start, options);
    if (pages.empty()) return;
    const uint32_t count = AddIndex(subbook, id, std::move(pages), nextBlock);
    subbook.indexes.push_back({id, start, count});
}

// Each list of words becomes one compound index with id 0xA1, all in one multi-search group that
// is added only when at least one index has pages.
void AddCompoundIndexes(SubbookSpec& subbook, const std::vector<std::vector<IndexWord>>& serials,
                        uint32_t& nextBlock, const IndexOptions& options) {
    MultiSearchGroup group{"複合検索", {}};
    for (const auto& words : serials) {
        const uint32_t start = nextBlock;
        auto pages = IndexPages(KeyedFor(words, 0xA1, options.latin), IndexKind::Compound, start, options);
        if (pages.empty()) continue;
        const uint32_t count = AddIndex(subbook, 0xA1, std::move(pages), nextBlock);
        group.entries.push_back({0xA1, start, count});
    }
    if (!group.entries.empty()) subbook.multiSearch.push_back(group);
}

// The text bytes are copied as they are and padded to whole pages.
void AddMenuIndex(SubbookSpec& subbook, uint8_t id, const std::vector<uint8_t>& text, uint32_t& nextBlock) {
    std::vector<uint8_t> pages = text;
    PadToPage(pages);
    const uint32_t start = nextBlock;
    const uint32_t count = AddIndex(subbook, id, std::move(pages), nextBlock);
    subbook.indexes.push_back({id, start, count});
}

// Removes tags and turns "{{" into "{": "{b}cat{/b} {{x" gives "cat {x". A tag left open drops the
// rest of the form.
std::string PlainHeading(const std::string& form) {
    std::string plain;
    bool inTag = false;
    for (size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '{' && i + 1 < form.size() && form[i + 1] == '{') {
            plain += '{';
            ++i;
        } else if (form[i] == '{') {
            inTag = true;
        } else if (form[i] == '}' && inTag) {
            inTag = false;
        } else if (!inTag) {
            plain += form[i];
        }
    }
    return plain;
}

// Lays the text out from block 3 and relies on area.entries matching `entries` one for one. An
// entry without headwords uses its plain heading. Each headword also yields heading words split at
// spaces outside tags: "red {gaiji A121}" gives "red" and "{gaiji A121}".
TextArea AddSearchableEntries(SubbookSpec& subbook, const std::vector<SearchableEntry>& entries,
                              const IndexOptions& options, uint32_t& nextBlock) {
    std::vector<EntrySource> sources;
    for (const SearchableEntry& entry : entries) sources.push_back(entry.entry);
    TextArea area = LayOutTextArea(sources, 3, options.latin);
    AddTextArea(subbook, area);
    std::vector<IndexWord> headwords, headingWords, keywords;
    for (size_t i = 0; i < entries.size(); ++i) {
        const LaidOutEntry& placed = area.entries[i];
        std::vector<std::string> words = entries[i].headwords;
        if (words.empty()) words.push_back(PlainHeading(entries[i].entry.heading));
        for (const std::string& word : words) {
            headwords.push_back({word, placed.position, placed.headingPosition});
            size_t start = 0;
            while (start < word.size()) {
                // A gaiji tag is one character: its space parts no words.
                size_t end = start;
                // A brace sets or clears inTag, so a space inside a gaiji tag does not end the
                // word.
                for (bool inTag = false; end < word.size() && (inTag || word[end] != ' '); ++end) {
                    if (word[end] == '{' || word[end] == '}') inTag = word[end] == '{';
                }
                if (end > start) headingWords.push_back({word.substr(start, end - start), placed.position, placed.headingPosition});
                // Skips the space; doubled spaces give end == start and add no word.
                start = end + 1;
            }
        }
        for (const std::string& word : entries[i].keywords)
            keywords.push_back({word, placed.position, placed.headingPosition});
    }
    // The indexes follow the text area's last block.
    nextBlock = area.startBlock + area.blockCount;
    AddHeadwordIndexes(subbook, headwords, nextBlock, options);
    AddKeywordIndex(subbook, 0x81, headingWords, nextBlock, options);
    AddKeywordIndex(subbook, 0x80, keywords, nextBlock, options);
    return area;
}

// Returns the laid-out area so callers know each entry's positions; AddSearchableEntries sets
// `next` before any use.
TextArea WriteSearchableBook(const std::filesystem::path& directory, BookKind kind, const std::string& title,
                             const std::string& subbookDirectory, const std::vector<SearchableEntry>& entries,
                             const IndexOptions& options) {
    BookSpec plan;
    plan.kind = kind;
    plan.latin = options.latin;
    SubbookSpec subbook;
    subbook.title = title;
    subbook.directory = subbookDirectory;
    uint32_t next = 0;
    TextArea area = AddSearchableEntries(subbook, entries, options, next);
    plan.subbooks.push_back(subbook);
    WriteBook(directory, plan);
    return area;
}

}  // namespace ebmake
