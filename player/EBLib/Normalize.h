#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Codes.h"
#include "GaijiMap.h"

// Search words on their way to the indexes: cleaning, the check that a word
// can be searched at all, the key forms the indexes store, English base forms
// and the keyword list of keyword searches and highlighting.
//
// Words are UTF-16. Keys are JIS X 0208 byte pairs (row, then cell), as in
// Codes.h; a dangling last byte is no character and is ignored.
namespace eb {

// Shown by the search when ToJisKey fails.
inline constexpr const char* kUnsearchableWordText =
    "電子ﾌﾞｯｸ/EPWING規格では利用できない文字が検索語に含まれています";

// ---- English endings

// True when `word` fits an ending pattern. "!" first inverts the answer; "*"
// (first, after a possible "!") matches the end of the word, otherwise the
// whole word must match; "?" is any character, "@" a vowel (AEIOU), "#" any
// other character. Letters compare without regard to case, full-width letters
// as their ASCII forms, and the wildcards work from either side.
bool EndingPatternMatches(std::u16string_view pattern, std::u16string_view word);

// How a search compares its word with the keys of an index: with whole keys
// (exact search), or with their beginnings or ends (prefix, suffix and
// keyword searches).
enum class KeyMatch : uint8_t { Whole, Partial };

// Base forms shorter than this many letters are searched only against whole
// keys: "f", the base form "fly" yields, would find every key that begins
// with an f.
inline constexpr size_t kShortestPartialBaseForm = 3;

// The word as typed, then the base forms found by stripping English endings
// one after another ("studies", "study"), without duplicates (compared
// without regard to case), in the order the rules find them. A form stripped
// to nothing ends the chain. For a partial match the base forms shorter than
// kShortestPartialBaseForm are left out: a corrected word must never find
// more than the word typed could. Empty when the word holds an ASCII or
// ideographic space: such a word gets no candidates.
std::vector<std::u16string> BuildEndingCandidates(std::u16string_view word, KeyMatch match);

// ---- Cleaning and the representable form

// Removes leading and trailing ASCII and ideographic spaces; inner ones stay.
void CleanSearchWord(std::u16string& word);

// The word as JIS pairs: through code page 932, ASCII and half-width kana
// become their full-width forms, and a half-width kana followed by a (semi-)
// voiced sound mark becomes the one voiced kana. Control characters have no
// pair and are left out. nullopt when any character has no JIS X 0208 form:
// the word cannot be searched.
std::optional<std::string> ToJisKey(std::u16string_view word);
std::optional<std::string> ToJisKey(std::u16string_view word, SjisEncoder& encoder);
// The same into `key`, a buffer kept by a caller that converts a word on
// every lookup. False when the word cannot be searched.
bool ToJisKey(std::u16string_view word, SjisEncoder& encoder, std::string& key);
// The same for a word that may hold characters of the book's external
// characters: where the word has no JIS X 0208 form, the characters `map`
// names that have none are spelt as their gaiji codes, as the book's keys
// hold them; every other character is converted as it is.
bool ToJisKey(std::u16string_view word, const GaijiMap* map, SjisEncoder& encoder, std::string& key);

// ---- Key forms (JIS pairs)

// Takes out space, apostrophe, comma, hyphen (and minus), full stop and
// ideographic space in the forms ToJisKey gives them.
std::string RemoveKeySeparators(std::string_view key);
// Full-width a-z become A-Z.
std::string UppercaseJis(std::string_view key);
// Katakana ァ-ン become hiragana; ヴ, ヵ and ヶ, which have none, stay.
std::string KatakanaToHiragana(std::string_view key);
// The form group headers of the kana indexes are stored in: full-width
// digits and letters (upper case) stay, every kana becomes its plain,
// full-size, unvoiced hiragana, the long vowel mark becomes the vowel of the
// kana just before it (with `suffixSearch`, just after it) and is dropped when
// no kana is there; everything else is dropped.
std::string NormaliseKana(std::string_view key, bool suffixSearch);
// The same forms in place, for a caller that prepares a key on every lookup
// in a buffer it keeps. `normalised` must not be `key`'s own buffer.
void RemoveKeySeparatorsInPlace(std::string& key);
void UppercaseJisInPlace(std::string& key);
void KatakanaToHiraganaInPlace(std::string& key);
void NormaliseKanaInto(std::string_view key, bool suffixSearch, std::string& normalised);
// The pairs in reverse order (the key of a suffix search); a dangling last
// byte is dropped.
void ReversePairs(std::string& key);
// Every character in rows 0x21-0x23 (symbols, digits, letters). True for an
// empty key.
bool IsAlphabeticJis(std::string_view key);
// Every character a kana (rows 0x24-0x25) or the long vowel mark. True for an
// empty key.
bool IsKanaJis(std::string_view key);

// Keys of Latin books are single bytes: a-z become A-Z, and trailing spaces
// take no part in comparing.
std::string UppercaseLatin(std::string_view key);
std::string_view TrimLatinKey(std::string_view key);

// ---- Keyword list

// Terms of keyword searches and of highlighting, each in upper case.
using KeywordList = std::vector<std::u16string>;

// Spaces, tabs and ideographic spaces part the terms of a search word.
constexpr bool IsTermSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; }

// How a search word's double quotes count: as the bounds of a phrase that is
// one term (highlighting, full-text search, the phrase filter), or as one
// more separator (the keyword indexes, which hold single words).
enum class Quotes { MarkPhrases, Separate };

struct SearchTerm {
    std::u16string_view text;  // never empty
    bool phrase = false;       // it stood in double quotes
};

// Takes the next term off the front of `rest`; nothing when only separators
// are left. With MarkPhrases a term that begins with a double quote runs to
// the next one (or the end) and keeps its separators; a quote inside a word
// is a letter. Quotes around a phrase are dropped, and so are empty terms.
std::optional<SearchTerm> NextTerm(std::u16string_view& rest, Quotes quotes);

// The terms of `text` by MarkPhrases.
KeywordList ParseKeywordList(std::u16string_view text);
// The same into `keywords`, whose strings are reused: every lookup parses its
// word for highlighting.
void ParseKeywordList(std::u16string_view text, KeywordList& keywords);
// One line for the user: the terms in order, separated by one space, a term
// holding a separator enclosed in double quotes, all in lower case. Parsing
// the line gives the list back.
std::u16string FormatKeywordList(const KeywordList& keywords);

// The case mapping of keyword lists and of the highlighter's matching: ASCII,
// full-width Latin, Latin-1, Greek and Cyrillic letters; everything else is
// unchanged.
std::u16string UppercaseText(std::u16string_view text);
std::u16string LowercaseText(std::u16string_view text);

}  // namespace eb
