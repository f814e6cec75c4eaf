#include "Search.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "ByteOrder.h"
#include "Catalog.h"
#include "Codes.h"
#include "FullTextScan.h"
#include "FullTextWalk.h"
#include "Highlighter.h"
#include "Normalize.h"
#include "TextAreaWalk.h"

namespace eb {
namespace {

enum PageFlag : uint8_t { kLeafPage = 0x80, kLastPage = 0x20, kGroupPage = 0x10 };
enum EntryType : uint8_t { kSingleEntry = 0x00, kGroupHeader = 0x80, kGroupMember = 0xC0 };

constexpr uint16_t kHeadwordIds[] = {kIndexHeadingC, kIndexHeadingA, kIndexHeadingB};
constexpr uint16_t kSuffixIds[] = {kIndexSuffixC, kIndexSuffixA, kIndexSuffixB};
// Menus, in the order they are tried.
constexpr uint16_t kMenuIds[] = {kIndexMenu20, kIndexMenu};
constexpr uint16_t kImageMenuIds[] = {kIndexImageMenu, kIndexImageMenu0E};

// The methods the automatic choice tries in turn, by the form of the word.
constexpr int kEmptyWordMethods[] = {kMethodImageMenu, kMethodMenu};
constexpr int kPhraseMethods[] = {kMethodPrefix, kMethodHeadingKeyword, kMethodBodyKeyword};
constexpr int kSuffixMethods[] = {kMethodSuffix};
constexpr int kPrefixMethods[] = {kMethodPrefix};
constexpr int kExactMethods[] = {kMethodExact};
// How often a search waiting for the second half of a full-text walk asks
// whether it was cancelled.
constexpr std::chrono::milliseconds kCancelPoll{20};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

// What the automatic choice searches: the word without the stars that chose
// the methods, and the methods to try in turn.
struct AutomaticChoice {
    std::u16string_view word;
    std::span<const int> methods;
};

AutomaticChoice ChooseMethods(std::u16string_view word) {
    if (word.empty()) return {word, kEmptyWordMethods};
    if (word.front() == u'*') {
        word.remove_prefix(1);
        if (!word.empty() && word.back() == u'*') return {word.substr(0, word.size() - 1), kPhraseMethods};
        return {word, kSuffixMethods};
    }
    if (word.back() == u'*') return {word.substr(0, word.size() - 1), kPrefixMethods};
    if (std::ranges::any_of(word, IsSpace)) return {word, kPhraseMethods};
    return {word, kExactMethods};
}

// Prefix, suffix and keyword searches find every key that begins (or ends)
// with the word.
bool MatchesPartOfKey(int method) {
    return method == kMethodPrefix || method == kMethodSuffix || method == kMethodBodyKeyword ||
           method == kMethodHeadingKeyword;
}

KeyMatch KeyMatchOf(int method, std::u16string_view word) {
    const bool partial = method == kMethodAutomatic ? std::ranges::any_of(ChooseMethods(word).methods, MatchesPartOfKey)
                                                    : MatchesPartOfKey(method);
    return partial ? KeyMatch::Partial : KeyMatch::Whole;
}

std::string Format(std::string_view format, std::string_view argument) {
    const size_t at = format.find("%s");
    if (at == std::string_view::npos) return std::string(format);
    return std::string(format.substr(0, at)) + std::string(argument) + std::string(format.substr(at + 2));
}

std::string FormatCount(const char* format, size_t count) {
    char text[256];
    std::snprintf(text, sizeof text, format, static_cast<int>(count));
    return text;
}

uint32_t PositionAt(const uint8_t* bytes) {
    const uint32_t block = format::ReadBigEndian<uint32_t>(bytes, 4);
    return block == 0 ? 0 : BlockPosition(block, format::ReadBigEndian<uint32_t>(bytes + 4, 2));
}

// Words of an index-based keyword search, longest first: for each place, any
// later longer term is swapped into it.
std::vector<std::u16string> KeywordTerms(std::u16string_view word) {
    std::vector<std::u16string> terms;
    while (const std::optional<SearchTerm> term = NextTerm(word, Quotes::Separate)) terms.emplace_back(term->text);
    for (size_t i = 0; i < terms.size(); ++i)
        for (size_t j = i + 1; j < terms.size(); ++j)
            if (terms[j].size() > terms[i].size()) std::swap(terms[i], terms[j]);
    return terms;
}

// The double-quoted phrases of a word.
std::vector<std::u16string> QuotedPhrases(std::u16string_view word) {
    std::vector<std::u16string> phrases;
    while (const std::optional<SearchTerm> term = NextTerm(word, Quotes::MarkPhrases))
        if (term->phrase) phrases.emplace_back(term->text);
    return phrases;
}

// Eight bytes as one number that orders as the bytes do.
uint64_t OrderedWord(const char* bytes) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

// The order of the first `length` bytes of two keys; only the sign counts.
// Every entry of a page is compared, and keys are short and share their
// beginnings with their neighbours: eight bytes a step, inline, cost less
// than a call to memcmp an entry.
[[gnu::always_inline]] inline int CompareBytes(std::string_view a, std::string_view b, size_t length) {
    size_t at = 0;
    if (length >= 8) {
        for (;; at += 8) {
            // The last step ends at `length`, going back over bytes the step
            // before found equal.
            const size_t from = std::min(at, length - 8);
            const uint64_t x = OrderedWord(a.data() + from);
            const uint64_t y = OrderedWord(b.data() + from);
            if (x != y) return x < y ? -1 : 1;
            if (from + 8 == length) return 0;
        }
    }
    for (; at < length; ++at) {
        const auto x = static_cast<uint8_t>(a[at]);
        const auto y = static_cast<uint8_t>(b[at]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::string_view TrimPadding(std::string_view key, bool latin) {
    const char pad = latin ? ' ' : '\0';
    while (!key.empty() && key.back() == pad) key.remove_suffix(1);
    return key;
}

}  // namespace

// The group whose header was read last: its members may go on over the next
// leaf page.
struct Searcher::OpenGroup {
    bool matches = false;
    uint32_t heading = 0;
};

Status IsMethodAvailable(Book& book, int subbook, int method, const SearchOptions& options) {
    const SubbookRecord* record = book.context().subbooks.Get(subbook);
    if (!record) return Status::MethodNotOffered;
    if (record->isGroupEntry()) {
        const bool offered = (method >= kMethodExact && method <= kMethodHeadingKeyword) ||
                             method == kMethodFullText || method == kMethodAutomatic;
        return offered ? Status::Ok : Status::MethodNotOffered;
    }
    if (method == kMethodAutomatic) return Status::Ok;
    // A subbook whose text file cannot be read offers nothing, but saying so
    // would blame the wrong thing: the selection's own status says why.
    if (const Status selected = book.SelectSubbook(subbook); selected != Status::Ok) return selected;
    auto any = [&](std::span<const uint16_t> ids, uint16_t serial = 0) {
        return std::ranges::any_of(ids, [&](uint16_t id) { return book.FindIndex(id, serial) != nullptr; });
    };
    // The first compound index (serial 1) stands in for a missing plain one.
    auto anyOrCompound = [&](std::span<const uint16_t> ids, std::span<const uint16_t> compoundIds) {
        return any(ids) || (options.useCompoundIndex && any(compoundIds, 1));
    };
    const uint16_t bodyKeyword[] = {kIndexBodyKeyword};
    const uint16_t compound[] = {kIndexCompound};
    bool offered = false;
    switch (method) {
    case kMethodExact:
    case kMethodPrefix: offered = anyOrCompound(kHeadwordIds, kHeadwordIds); break;
    case kMethodSuffix: offered = anyOrCompound(kSuffixIds, kSuffixIds); break;
    case kMethodBodyKeyword: offered = anyOrCompound(bodyKeyword, compound); break;
    case kMethodHeadingKeyword: offered = book.FindIndex(kIndexHeadingKeyword) != nullptr; break;
    case kMethodMenu: offered = any(kMenuIds); break;
    case kMethodImageMenu: offered = any(kImageMenuIds); break;
    case kMethodFullText: offered = book.FindIndex(kIndexText) != nullptr; break;
    default: break;
    }
    return offered ? Status::Ok : Status::MethodNotOffered;
}

Searcher::Searcher(Book& book, SearchOptions options, SearchProgress* progress, ReadingSource* readings)
    : book_(book), options_(options), progress_(progress), readings_(readings) {}

void Searcher::ShowProgress(std::string_view format, std::string_view argument) {
    if (progress_) progress_->SetStatusText(Format(format, argument));
}

Status Searcher::Search(int subbook, std::u16string_view typed, int method) {
    word_.assign(typed);
    CleanSearchWord(word_);
    const std::u16string_view word = word_;
    hits().Clear();
    listFull_ = false;
    methodUsed_ = kMethodNone;
    searchedWord_.clear();
    pagesRead_.clear();
    keyMap_ = KeyMapFor(subbook, word);
    const std::string* jis = JisKeyOf(word);
    if (!jis) {
        if (options_.tellUnsearchable)
            book_.context().notifier.Notify(kErrorCaption, kUnsearchableWordText, NoticeIcon::Error);
        return Status::NothingFound;
    }
    // Taken now: the searches below convert other words (base forms, readings).
    const bool english = !jis->empty() && IsAlphabeticJis(*jis);
    const bool japanese = !jis->empty() && !english;
    if (options_.keywordHighlight) ParseKeywordList(word, book_.context().keywordList);

    const unsigned damageBefore = book_.context().damage.count();
    Status status = options_.englishEndingCorrection && method != kMethodFullText && english
                        ? SearchEndingCandidates(subbook, word, method)
                        : SearchCandidates(subbook, word, method);
    const bool headwordMethod = method == kMethodAutomatic || (method >= kMethodExact && method <= kMethodSuffix);
    if (status != Status::Cancelled && hits().Count() == 0 && headwordMethod && options_.japaneseBaseFormCorrection &&
        japanese)
        status = SearchBaseForms(subbook, word, method);
    if (hits().Count() == 0) {
        // Nothing found because a page could not be read is no "nothing found".
        if (book_.context().damage.count() != damageBefore) return Status::FileMissing;
        return status == Status::Ok ? Status::NothingFound : status;
    }

    const bool recorded = (methodUsed_ >= kMethodExact && methodUsed_ <= kMethodHeadingKeyword) ||
                          methodUsed_ == kMethodFullText;
    if (recorded && options_.recordHistory) book_.context().searchHistory.Record(word_);
    return Status::Ok;
}

void Searcher::NoteSearchedWord(std::u16string_view word, size_t hitsBefore) {
    if (hitsBefore == 0 && hits().Count() > 0 && searchedWord_.empty() && word != word_) searchedWord_ = word;
}

// The word as typed, then its English base forms, until one finds something.
Status Searcher::SearchEndingCandidates(int subbook, std::u16string_view word, int method) {
    const std::vector<std::u16string> candidates = BuildEndingCandidates(word, KeyMatchOf(method, word));
    // A word with a space in it has no candidates: it is searched as it is.
    if (candidates.empty()) return SearchCandidates(subbook, word, method);
    Status status = Status::NothingFound;
    for (const std::u16string& candidate : candidates) {
        status = SearchCandidates(subbook, candidate, method);
        NoteSearchedWord(candidate, 0);
        if (status == Status::Cancelled || hits().Count() > 0) break;
    }
    return status;
}

// The automatic choice, then one search per chosen method while nothing is found.
Status Searcher::SearchCandidates(int subbook, std::u16string_view word, int method) {
    if (method != kMethodAutomatic) return SearchWord(subbook, word, method);
    const AutomaticChoice choice = ChooseMethods(word);
    Status status = Status::NothingFound;
    for (int chosen : choice.methods) {
        status = SearchWord(subbook, choice.word, chosen);
        if (status == Status::Cancelled || hits().Count() > 0) break;
    }
    return status;
}

Status Searcher::SearchWord(int subbook, std::u16string_view word, int method) {
    const Status status = SearchSubbooks(subbook, word, method);
    if (hits().Count() > 0) methodUsed_ = method;
    return status;
}

Status Searcher::SearchSubbooks(int subbook, std::u16string_view word, int method) {
    SubbookTable& table = book_.context().subbooks;
    const SubbookRecord* record = table.Get(subbook);
    if (!record) return Status::SubbookNotSelectable;
    // The subbook itself, or every real subbook of the group, in table order.
    const bool group = record->isGroupEntry();
    const int groupBits = static_cast<int>(record->groupBits);
    const auto covered = [&](int i) { return !group || (table.IsRealSubbook(i) && table.IsInGroup(i, groupBits)); };
    const int first = group ? 0 : subbook;
    const int end = group ? table.Count() : subbook + 1;
    bool anyMember = false;
    bool allMissing = true;
    for (int member = first; member < end; ++member) {
        if (!covered(member)) continue;
        anyMember = true;
        const Status status = SearchOneSubbook(member, word, method);
        if (status == Status::Cancelled) return status;
        allMissing = allMissing && status == Status::IndexMissing;
    }
    if (hits().Count() > 0) return Status::Ok;
    return anyMember && allMissing ? Status::IndexMissing : Status::NothingFound;
}

Status Searcher::SearchOneSubbook(int subbook, std::u16string_view word, int method) {
    const SubbookRecord* record = book_.context().subbooks.Get(subbook);
    if (method == kMethodFullText && record) ShowProgress(kSearchingFormat, Utf16ToUtf8(record->title));
    Status status = SearchSubbook(subbook, word, method);
    if (status != Status::NothingFound || !options_.automaticHiraganaConversion || method == kMethodFullText) return status;
    const std::string* jis = JisKeyOf(word);
    const bool kanjiWord = jis && !IsAlphabeticJis(*jis) && !IsKanaJis(*jis);
    if (record && record->isEB() && !record->isLatin() && kanjiWord) status = SearchWithReadings(subbook, word, method);
    return status;
}

// Readings of a kanji word, searched in turn; a heading must still hold the
// word itself, so a reading shared by other words finds only this one.
Status Searcher::SearchWithReadings(int subbook, std::u16string_view word, int method) {
    if (!readings_) return Status::NothingFound;
    const std::string* jis = JisKeyOf(word);
    filterKey_ = jis ? RemoveKeySeparators(*jis) : std::string();
    Status status = Status::NothingFound;
    const size_t hitsBefore = hits().Count();
    for (const std::u16string& reading : readings_->Readings(word)) {
        status = SearchSubbook(subbook, reading, method);
        NoteSearchedWord(reading, hitsBefore);
        if (status != Status::NothingFound) break;
    }
    filterKey_.clear();
    return status;
}

Status Searcher::SearchBaseForms(int subbook, std::u16string_view word, int method) {
    if (!readings_) return Status::NothingFound;
    Status status = Status::NothingFound;
    for (const std::u16string& form : readings_->BaseForms(word)) {
        if (form == word) continue;
        status = SearchCandidates(subbook, form, method);
        NoteSearchedWord(form, 0);
        if (status == Status::Cancelled || hits().Count() > 0) break;
    }
    return status;
}

Status Searcher::SearchSubbook(int subbook, std::u16string_view word, int method) {
    if (const Status selected = book_.SelectSubbook(subbook); selected != Status::Ok) return selected;
    method_ = method;
    subbook_ = subbook;
    keyMap_ = book_.context().gaijiMaps.For(subbook);
    keywordNumber_ = 0;
    subbookFirstHit_ = hits().Count();
    Status status = Status::NothingFound;
    switch (method) {
    case kMethodExact:
    case kMethodPrefix:
    case kMethodSuffix: status = HeadwordSearch(word, method); break;
    case kMethodBodyKeyword:
    case kMethodHeadingKeyword: status = KeywordSearch(subbook, word, method); break;
    case kMethodMenu:
    case kMethodImageMenu: status = MenuSearch(subbook, method); break;
    case kMethodFullText: status = FullTextSearch(subbook, word); break;
    default: return Status::MethodNotChosen;
    }
    if (status == Status::Cancelled || status == Status::IndexMissing) return status;
    return hits().Count() > subbookFirstHit_ ? Status::Ok : Status::NothingFound;
}

Status Searcher::HeadwordSearch(std::u16string_view word, int method) {
    const std::span<const uint16_t> ids = method == kMethodSuffix ? std::span(kSuffixIds) : std::span(kHeadwordIds);
    for (uint16_t serial = 0;; ++serial) {
        bool anyIndex = false;
        for (uint16_t id : ids) {
            if (!book_.FindIndex(id, serial)) continue;
            anyIndex = true;
            const Status status = SearchIndex(word, id, serial);
            if (status == Status::Cancelled || status == Status::HitListFull) return status;
            if (hits().Count() > subbookFirstHit_) return Status::Ok;
        }
        const bool nextSerial = options_.useCompoundIndex && (serial == 0 || anyIndex);
        if (!nextSerial) return Status::NothingFound;
    }
}

Status Searcher::SearchIndex(std::u16string_view word, uint16_t id, uint16_t serial) {
    const SubbookIndexEntry* index = book_.FindIndex(id, serial);
    if (!index) return Status::IndexMissing;
    if (id == kIndexMenu || id == kIndexMenu20 || id == kIndexImageMenu0E || id == kIndexImageMenu)
        return AddHit(subbook_, BlockPosition(index->startBlock), BlockPosition(index->startBlock));

    if (const Status prepared = PrepareKey(word, id); prepared != Status::Ok) return prepared;
    if (key_.key.empty()) return Status::NothingFound;
    return Traverse(*index, key_);
}

// Puts the word into the forms index `id` compares. NotRepresentable, or
// NothingFound when the index holds no word of this kind.
Status Searcher::PrepareKey(std::u16string_view word, uint16_t id) {
    const SubbookRecord* record = book_.context().subbooks.Get(book_.selectedSubbook());
    Key& key = key_;
    key.latin = record && record->isLatin();
    key.exact = method_ == kMethodExact;
    key.keywordIndex = id == kIndexBodyKeyword || id == kIndexHeadingKeyword || id == kIndexCompound;
    key.compound = id == kIndexCompound;
    const bool suffix = id >= kIndexSuffixA && id <= kIndexSuffixC;
    if (key.latin) {
        std::u16string cleaned(word);
        std::erase_if(cleaned, [](char16_t c) { return c == u' ' || c == u'\u3000' || c == u'\'' || c == u',' || c == u'-' || c == u'.'; });
        key.key = UppercaseLatin(ToSjis(cleaned));
        if (suffix) std::reverse(key.key.begin(), key.key.end());
        key.normalised = key.key;
        return Status::Ok;
    }
    // The JIS form keeps spaces and marks as full-width characters, which
    // RemoveKeySeparators takes out as the word's own spelling would.
    const std::string* jis = JisKeyOf(word);
    if (!jis) return Status::NotRepresentable;
    key.key.assign(*jis);
    RemoveKeySeparatorsInPlace(key.key);
    const bool alphabetic = IsAlphabeticJis(key.key);
    if (alphabetic) UppercaseJisInPlace(key.key);
    const bool kanaIndex = id == kIndexHeadingA || id == kIndexSuffixA;
    const bool alphabetIndex = id == kIndexHeadingC || id == kIndexSuffixC;
    if (kanaIndex && (!IsKanaJis(key.key) || alphabetic)) return Status::NothingFound;
    if (alphabetIndex && !alphabetic) return Status::NothingFound;
    if (kanaIndex) KatakanaToHiraganaInPlace(key.key);
    if (suffix) ReversePairs(key.key);
    if (kanaIndex || alphabetIndex) {
        NormaliseKanaInto(key.key, suffix, key.normalised);
    } else {
        key.normalised.assign(key.key);
    }
    return Status::Ok;
}

// Walks from the root down the branch pages and then along the leaves.
// Every page must lie inside the index and none is read twice: a damaged
// page ends the walk with a report naming it, instead of looping, reading
// elsewhere or passing for the end of the index.
Status Searcher::Traverse(const SubbookIndexEntry& index, const Key& key) {
    const uint32_t first = index.startBlock;
    const uint64_t end = uint64_t{index.startBlock} + index.blockCount;
    if (index.blockCount == 0) return Status::NothingFound;  // an index without pages holds no word
    visited_.clear();
    BookFile& file = book_.file();
    uint32_t block = first;
    int64_t pointer = -1;  // where the block number of the page to read was found
    std::array<uint8_t, kBlockSize>& page = page_;
    Status added = Status::NothingFound;
    // Group pages are sorted by the normalised kana form, plain pages by the
    // key itself. Going down by the smaller of the two lands on the first leaf
    // that may hold either; the walk along the leaves goes on from there.
    const std::string& descent = std::min(key.key, key.normalised);
    OpenGroup group;
    try {
        for (;;) {
            if (block < first || block >= end) {
                throw file.DamageAt(pointer, "points to block " + std::to_string(block) + ", outside the index (blocks " +
                                                 std::to_string(first) + " to " + std::to_string(end - 1) + ")");
            }
            if (!FirstVisit(block)) {
                throw file.DamageAt(pointer, "points back to block " + std::to_string(block) + ", read already");
            }
            if (Cancelled()) return Status::Cancelled;
            pagesRead_.push_back(block);
            const uint32_t pageStart = BlockPosition(block);
            file.SeekBlock(block);
            file.ReadExactly(page.data(), kBlockSize);
            const uint8_t flags = page[0];
            if (!(flags & kLeafPage)) {
                const size_t keyLength = page[1];
                const size_t count = format::ReadBigEndian<uint32_t>(&page[2], 2);
                if (keyLength == 0 || 4 + count * (keyLength + 4) > kBlockSize) {
                    throw file.DamageAt(pageStart, "a branch page of " + std::to_string(count) + " entries of " +
                                                       std::to_string(keyLength) + "-byte keys, which do not fit");
                }
                // Branch entries are sorted: the child is that of the first
                // entry not below the key, found by halving.
                auto entryAt = [&](size_t i) { return &page[4 + i * (keyLength + 4)]; };
                auto below = [&](size_t i) {
                    const std::string_view entryKey =
                        TrimPadding({reinterpret_cast<const char*>(entryAt(i)), keyLength}, key.latin);
                    return CompareBytes(entryKey, descent, std::min(entryKey.size(), descent.size())) < 0;
                };
                size_t low = 0, high = count;
                while (low < high) {
                    const size_t middle = low + (high - low) / 2;
                    if (below(middle)) low = middle + 1;
                    else high = middle;
                }
                // A key beyond every branch entry is beyond every leaf too.
                if (low == count) break;
                pointer = pageStart + (entryAt(low) + keyLength - page.data());
                block = format::ReadBigEndian<uint32_t>(entryAt(low) + keyLength, 4);
                continue;
            }
            bool stop = false;
            if (!ReadLeaf(page.data(), key, group, stop, added)) {
                throw file.DamageAt(pageStart, "a leaf page whose " + std::to_string(format::ReadBigEndian<uint32_t>(&page[2], 2)) +
                                                   " entries run past its end or are of no known kind");
            }
            if (added == Status::HitListFull || stop || (flags & kLastPage)) break;
            if (block + uint64_t{1} == end) throw file.DamageAt(pageStart, "the index ends on a leaf page not marked as its last");
            pointer = pageStart;
            ++block;
        }
    } catch (const BookDataError& error) {
        book_.context().damage.Report(error.damage());
    }
    return added;
}

// A search converts the same word for every index it tries: the last
// conversion is kept.
const std::string* Searcher::JisKeyOf(std::u16string_view word) {
    if (word != jisWord_ || keyMap_ != jisMap_ || !jisKnown_) {
        jisWord_.assign(word);
        jisMap_ = keyMap_;
        jisRepresentable_ = ToJisKey(word, keyMap_, encoder_, jisKey_);
        jisKnown_ = true;
    }
    return jisRepresentable_ ? &jisKey_ : nullptr;
}

// A group's members have maps of their own: the word can be searched when
// one of them spells it.
const GaijiMap* Searcher::KeyMapFor(int subbook, std::u16string_view word) {
    const SubbookTable& table = book_.context().subbooks;
    const SubbookRecord* record = table.Get(subbook);
    if (!record || !record->isGroupEntry()) return book_.context().gaijiMaps.For(subbook);
    std::string key;
    for (int member = 0; table.IsRealSubbook(member); ++member) {
        const GaijiMap* map = book_.context().gaijiMaps.For(member);
        if (map && table.IsInGroup(member, static_cast<int>(record->groupBits)) && ToJisKey(word, map, encoder_, key))
            return map;
    }
    return nullptr;
}

// Pages come mostly in rising order (leaves are read one after another), so
// the sorted list of visited blocks grows at its end.
bool Searcher::FirstVisit(uint32_t block) {
    const auto at = std::ranges::lower_bound(visited_, block);
    if (at != visited_.end() && *at == block) return false;
    visited_.insert(at, block);
    return true;
}

// Reads the entries of one leaf page, adding matches. False when the page is
// damaged (an entry running past its end).
bool Searcher::ReadLeaf(const uint8_t* page, const Key& key, OpenGroup& group, bool& stop, Status& added) {
    const bool grouped = (page[0] & kGroupPage) != 0;
    const size_t count = format::ReadBigEndian<uint32_t>(page + 2, 2);
    size_t at = 4;
    auto need = [&](size_t bytes) { return at + bytes <= kBlockSize; };
    // Compares the key with an entry key: <0 the key sorts before it (stop),
    // 0 a match, >0 after it.
    auto compare = [&](std::string_view search, std::string_view entryKey) {
        if (key.latin) entryKey = TrimPadding(entryKey, true);
        const int order = CompareBytes(search, entryKey, std::min(search.size(), entryKey.size()));
        if (order != 0) return order;
        if (search.size() > entryKey.size()) return 1;
        return key.exact && search.size() < entryKey.size() ? -1 : 0;
    };
    auto add = [&](uint32_t heading, uint32_t text) {
        const Status status = AddHit(subbook_, heading, text);
        if (status == Status::Ok) added = Status::Ok;
        if (status == Status::HitListFull) added = status;
        return status != Status::HitListFull;
    };
    for (size_t i = 0; i < count && !stop; ++i) {
        if (!need(grouped ? 2 : 1)) return false;
        const uint8_t type = grouped ? page[at++] : uint8_t{kSingleEntry};
        if (type == kSingleEntry || (type == kGroupMember && !key.keywordIndex)) {
            const size_t length = page[at++];
            if (!need(length + 12)) return false;
            const std::string_view entryKey(reinterpret_cast<const char*>(page + at), length);
            const int order = compare(key.key, entryKey);
            const bool considered = type == kSingleEntry || group.matches;
            if (considered && order < 0 && type == kSingleEntry) stop = true;
            if (considered && order == 0 && !add(PositionAt(page + at + length + 6), PositionAt(page + at + length)))
                return true;
            at += length + 12;
        } else if (type == kGroupHeader) {
            const size_t length = page[at];
            const size_t countBytes = key.keywordIndex ? 4 : 2;
            const size_t headingBytes = key.keywordIndex && !key.compound ? 6 : 0;
            at += 1 + countBytes;
            if (!need(length + headingBytes)) return false;
            const std::string_view headerKey(reinterpret_cast<const char*>(page + at), length);
            const int order = compare(key.normalised, headerKey);
            group.matches = order == 0;
            if (order < 0) stop = true;
            group.heading = headingBytes ? PositionAt(page + at + length) : 0;
            at += length + headingBytes;
        } else if (type == kGroupMember) {
            // Keyword members: the text position, and in the compound index
            // their own heading; otherwise the group's heading.
            const size_t bytes = key.compound ? 12 : 6;
            if (!need(bytes)) return false;
            const uint32_t heading = key.compound ? PositionAt(page + at + 6) : group.heading;
            if (group.matches && !add(heading, PositionAt(page + at))) return true;
            at += bytes;
        } else {
            return false;
        }
    }
    return true;
}

Status Searcher::AddHit(int subbook, uint32_t headingPosition, uint32_t textPosition) {
    std::vector<Hit>& list = hits().hits();
    if (list.size() >= hits().limit()) {
        if (!listFull_) {
            book_.context().notifier.Notify(kErrorCaption, FormatCount(kHitListFullFormat, list.size()),
                                            NoticeIcon::Information);
        }
        listFull_ = true;
        return Status::HitListFull;
    }
    // The full-text walk meets each entry once, going forward, and is the
    // only search of its subbook: nothing it finds can be listed already.
    const std::optional<size_t> listed = method_ == kMethodFullText ? std::nullopt : ListedAt(subbook, textPosition);
    const bool keyword = method_ == kMethodBodyKeyword || method_ == kMethodHeadingKeyword;
    if (keyword && keywordNumber_ > 0) {
        if (listed && *listed >= subbookFirstHit_) list[*listed].marks |= kMarkedByKeyword;
        return Status::Ok;
    }
    // One entry is listed once, whichever index or keyword group led to it.
    if (listed) return Status::DuplicateHit;
    if (!filterKey_.empty() && !HeadingContainsFilter(headingPosition)) return Status::NothingFound;
    if (!listed_.empty()) listed_.emplace(HitKey(subbook, textPosition), list.size());
    // Filled in place: a temporary Hit, copied in, cost a stalled load of
    // its halves on every hit.
    Hit& hit = list.emplace_back();
    hit.subbook = subbook;
    hit.textPosition = textPosition;
    hit.headingPosition = headingPosition;
    return Status::Ok;
}

// Where the entry stands in the hit list, if it is there. A short list is
// looked through; a long one keeps its positions in a table, so that the
// ten-thousandth hit of a short prefix is checked as fast as the first. The
// table is made again whenever the list changed size behind it (cleared, or
// filtered by keyword and phrase).
std::optional<size_t> Searcher::ListedAt(int subbook, uint32_t textPosition) {
    const std::vector<Hit>& list = hits().hits();
    if (list.size() < kListedTableFrom) {
        if (!listed_.empty()) listed_.clear();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].subbook == subbook && list[i].textPosition == textPosition) return i;
        return std::nullopt;
    }
    if (listed_.size() != list.size()) {
        listed_.clear();
        for (size_t i = 0; i < list.size(); ++i) listed_.emplace(HitKey(list[i].subbook, list[i].textPosition), i);
    }
    const auto found = listed_.find(HitKey(subbook, textPosition));
    if (found == listed_.end()) return std::nullopt;
    return found->second;
}

bool Searcher::HeadingContainsFilter(uint32_t headingPosition) {
    const int32_t saved = book_.file().Tell();
    book_.file().Seek(static_cast<int32_t>(headingPosition));
    std::string heading;
    const Status status = book_.DecodeKeyText(heading, 1);
    book_.file().Seek(saved);
    return status == Status::Ok && ContainsTerm(heading, filterKey_, false);
}

Status Searcher::KeywordSearch(int subbook, std::u16string_view word, int method) {
    const std::vector<std::u16string> terms = KeywordTerms(word);
    if (terms.empty()) return Status::NothingFound;
    if (method == kMethodHeadingKeyword) return KeywordSearchIndex(subbook, word, terms, kIndexHeadingKeyword, 0);
    if (book_.FindIndex(kIndexBodyKeyword)) return KeywordSearchIndex(subbook, word, terms, kIndexBodyKeyword, 0);
    if (!options_.useCompoundIndex) return Status::NothingFound;
    Status status = Status::NothingFound;
    for (uint16_t serial = 1; book_.FindIndex(kIndexCompound, serial); ++serial) {
        status = KeywordSearchIndex(subbook, word, terms, kIndexCompound, serial);
        if (status == Status::Cancelled || status == Status::HitListFull) break;
    }
    return status;
}

// The intersection of every term's hits in one index, then the phrases.
Status Searcher::KeywordSearchIndex(int subbook, std::u16string_view word, const std::vector<std::u16string>& terms,
                                    uint16_t id, uint16_t serial) {
    if (!book_.FindIndex(id, serial)) return Status::NothingFound;
    std::vector<Hit>& list = hits().hits();
    const size_t first = list.size();
    const size_t savedFirst = subbookFirstHit_;
    subbookFirstHit_ = first;
    Status status = Status::Ok;
    for (size_t i = 0; i < terms.size(); ++i) {
        keywordNumber_ = i;
        status = SearchIndex(terms[i], id, serial);
        if (status == Status::Cancelled || status == Status::HitListFull) break;
        if (i > 0) {
            const auto unmarked = [](const Hit& hit) { return (hit.marks & kMarkedByKeyword) == 0; };
            list.erase(std::remove_if(list.begin() + static_cast<std::ptrdiff_t>(first), list.end(), unmarked),
                       list.end());
            for (size_t h = first; h < list.size(); ++h) list[h].marks &= ~kMarkedByKeyword;
        }
        if (list.size() == first) break;  // nothing left to intersect
    }
    keywordNumber_ = 0;
    subbookFirstHit_ = savedFirst;
    if (status == Status::Cancelled) return status;
    if (Cancelled()) return Status::Cancelled;
    return FilterPhrases(subbook, word, first);
}

// Keeps the hits whose entry text holds every quoted phrase as a whole.
Status Searcher::FilterPhrases(int subbook, std::u16string_view word, size_t first) {
    std::vector<Hit>& list = hits().hits();
    for (const std::u16string& phrase : QuotedPhrases(word)) {
        const KeywordList wanted{UppercaseText(phrase)};
        const uint32_t savedOptions = book_.outputOptions();
        book_.SetOutputOptions(kOutputGaiji);
        bool failed = false;
        auto lacksPhrase = [&](const Hit& hit) {
            if (failed) return true;
            DisplayList text;
            if (book_.file().Seek(static_cast<int32_t>(hit.textPosition)) != static_cast<int32_t>(hit.textPosition) ||
                book_.DecodeText(kDecodeDisplay, text) != Status::Ok) {
                failed = true;
                return true;
            }
            return !HighlightKeywords(text, wanted, 0, book_.context().notifier);
        };
        list.erase(std::remove_if(list.begin() + static_cast<std::ptrdiff_t>(first), list.end(), lacksPhrase),
                   list.end());
        book_.SetOutputOptions(savedOptions);
        if (failed) {
            list.resize(first);
            return Status::NothingFound;
        }
    }
    (void)subbook;
    return list.size() > first ? Status::Ok : Status::NothingFound;
}

Status Searcher::FullTextSearch(int subbook, std::u16string_view word) {
    if (!book_.FindIndex(kIndexText)) return Status::IndexMissing;
    const SubbookRecord* record = book_.context().subbooks.Get(subbook);
    const bool latin = record && record->isLatin();
    const auto terms = FullTextTerms(word, latin);
    if (!terms) {
        book_.context().notifier.Notify(kErrorCaption, kOutOfMemoryText, NoticeIcon::Error);
        return Status::OutOfMemory;
    }
    if (terms->empty()) return Status::NothingFound;
    FullTextWalker walker(book_, *terms, latin);
    const TextAreaWalk& walk = walker.walk();
    // Where the entries of the area are known from an earlier walk, only
    // those that could hold the word are looked at.
    std::optional<EntryMapKey> key;
    if (const std::optional<FileStamp> stamp = book_.file().Stamp(); stamp && walker.MapsEntries() && !walk.empty())
        key = EntryMapKey{*stamp, walk.start(), walk.end()};
    const std::shared_ptr<const EntryMap> known = key ? book_.context().entryMaps.Find(*key) : nullptr;
    EntryMap map;
    const Status walked = known ? MappedFullTextSearch(subbook, walker, *known)
                                : WalkFullText(subbook, walker, key ? &map : nullptr);
    if (!known && walked == Status::Ok && key && map.InOrder()) book_.context().entryMaps.Keep(*key, std::move(map));
    if (walked == Status::Cancelled) return walked;
    if (progress_) progress_->SetPercent(100);
    return hits().Count() > subbookFirstHit_ ? Status::Ok : Status::NothingFound;
}

// Every entry of the area in turn, each one's end found as it is judged.
// `map`, when given, gets the entries met.
Status Searcher::WalkFullText(int subbook, FullTextWalker& walker, EntryMap* map) {
    const TextAreaWalk& walk = walker.walk();
    // A large area is walked from its middle on by a second thread at the
    // same time; its verdicts are taken over when this walk gets there.
    std::optional<SecondHalfWalk> secondHalf;
    if (options_.fullTextThreads >= 2 && !walk.empty() && walk.end() - walk.start() >= options_.fullTextSplitFrom) {
        secondHalf.emplace(book_.context().subbooks, book_.context().slices, subbook, walker.terms(), walker.latin(),
                           walk.start() + ((walk.end() - walk.start()) / 2 & ~1u));
    }
    int shownPercent = -1;
    for (int32_t position = walk.empty() ? -1 : static_cast<int32_t>(walk.start()); position >= 0;) {
        const auto here = static_cast<uint32_t>(position);
        if (Cancelled()) return Status::Cancelled;
        ShowFullTextProgress(walk, here, shownPercent);
        while (secondHalf && !secondHalf->Ready(here)) {
            if (Cancelled()) return Status::Cancelled;
            secondHalf->Wait(kCancelPoll);
        }
        std::optional<EntryVerdict> verdict = secondHalf ? secondHalf->VerdictOn(here) : std::nullopt;
        if (!verdict) verdict = walker.Judge(here);
        if (map) map->Add(here, verdict->selfContained);
        if (verdict->holds && AddFullTextHit(subbook, here) == Status::HitListFull) return Status::HitListFull;
        position = verdict->next;
    }
    return Status::Ok;
}

// The entries of an earlier walk that could hold the word, in turn.
Status Searcher::MappedFullTextSearch(int subbook, FullTextWalker& walker, const EntryMap& map) {
    int shownPercent = -1;
    for (size_t entry = walker.NextToJudge(map, 0); entry < map.size(); entry = walker.NextToJudge(map, entry + 1)) {
        const uint32_t here = map.start(entry);
        if (Cancelled()) return Status::Cancelled;
        ShowFullTextProgress(walker.walk(), here, shownPercent);
        if (walker.Holds(here) && AddFullTextHit(subbook, here) == Status::HitListFull) return Status::HitListFull;
    }
    return Status::Ok;
}

void Searcher::ShowFullTextProgress(const TextAreaWalk& walk, uint32_t position, int& shownPercent) {
    if (!progress_) return;
    const int percent = static_cast<int>(int64_t{position - walk.start()} * 100 / (walk.end() - walk.start()));
    if (percent != shownPercent) progress_->SetPercent(shownPercent = percent);
}

Status Searcher::AddFullTextHit(int subbook, uint32_t position) {
    const Status added = AddHit(subbook, position, position);
    if (added != Status::HitListFull && progress_)
        progress_->SetStatusText(FormatCount(kHitsFoundFormat, hits().Count() - subbookFirstHit_));
    return added;
}

Status Searcher::MenuSearch(int subbook, int method) {
    for (uint16_t id : method == kMethodMenu ? std::span(kMenuIds) : std::span(kImageMenuIds)) {
        if (!book_.FindIndex(id)) continue;
        if (SearchIndex(u"", id) == Status::Ok) return Status::Ok;
    }
    (void)subbook;
    return Status::NothingFound;
}

}  // namespace eb
