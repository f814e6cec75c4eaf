#include "Normalize.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "Codes.h"

namespace eb {
namespace {

// ---- Case

// Upper-case letters `first`..`last` and their lower-case forms `offset`
// above; `hole` (when set) is no letter.
struct CaseRange {
    char16_t first;
    char16_t last;
    char16_t offset;
    char16_t hole;
};

constexpr CaseRange kCaseRanges[] = {
    {u'A', u'Z', 0x20, 0},        // ASCII
    {0x00C0, 0x00DE, 0x20, 0xD7},  // À-Þ, but × (and ÷) are signs
    {0x0391, 0x03A9, 0x20, 0x3A2},  // Α-Ω
    {0x0400, 0x040F, 0x50, 0},     // Ѐ-Џ
    {0x0410, 0x042F, 0x20, 0},     // А-Я
    {0xFF21, 0xFF3A, 0x20, 0},     // Ａ-Ｚ
};

constexpr char16_t ToUpper(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;  // most words, quickly
    for (const CaseRange& range : kCaseRanges) {
        const char16_t upper = static_cast<char16_t>(c - range.offset);
        if (c >= range.first + range.offset && c <= range.last + range.offset && upper != range.hole) return upper;
    }
    return c;
}

constexpr char16_t ToLower(char16_t c) {
    for (const CaseRange& range : kCaseRanges) {
        if (c >= range.first && c <= range.last && c != range.hole) return static_cast<char16_t>(c + range.offset);
    }
    return c;
}

// ---- English endings

// One step of the ending rules: when `pattern` fits the word, either the
// sub-table decides, or `strip` is cut from the end and `append` added.
struct EndingRule {
    std::u16string_view pattern;
    std::u16string_view strip;
    std::u16string_view append;
    std::span<const EndingRule> subTable;
};

constexpr EndingRule Cut(std::u16string_view pattern, std::u16string_view strip, std::u16string_view append = {}) {
    return {pattern, strip, append, {}};
}

constexpr EndingRule Ask(std::u16string_view pattern, std::span<const EndingRule> subTable) {
    return {pattern, {}, {}, subTable};
}

// The tables are tried top to bottom; the first rule that fits decides.
// Their order carries the meaning: the doubled-consonant and vowel cases must
// come before the plain ending they are special cases of.

constexpr EndingRule kNessEndings[] = {
    Cut(u"*iness", u"iness", u"y"), Cut(u"*ness", u"ness"),
};

constexpr EndingRule kSEndings[] = {
    Cut(u"?ies", u"s"),   Cut(u"*#ies", u"ies", u"y"), Cut(u"*ies", u"s"), Cut(u"*@#es", u"s"),
    Cut(u"*@es", u"s"),   Cut(u"*es", u"es"),          Cut(u"*s", u"s"),
};

constexpr EndingRule kEdEndings[] = {
    Cut(u"*bbed", u"bed"), Cut(u"*dded", u"ded"),   Cut(u"*gged", u"ged"),  Cut(u"*mmed", u"med"),
    Cut(u"*nned", u"ned"), Cut(u"*pped", u"ped"),   Cut(u"*rred", u"red"),  Cut(u"*tted", u"ted"),
    Cut(u"*@led", u"ed"),  Cut(u"*lled", u"ed"),    Cut(u"*rled", u"ed"),   Cut(u"*wled", u"ed"),
    Cut(u"*led", u"d"),    Cut(u"*a@ted", u"ed"),   Cut(u"*i@ted", u"d"),   Cut(u"*u@ted", u"d"),
    Cut(u"*e@ted", u"ed"), Cut(u"*o@ted", u"ed"),   Cut(u"*wed", u"ed"),    Cut(u"*@@#ed", u"ed"),
    Cut(u"*@#ed", u"d"),   Cut(u"*ied", u"ied", u"y"), Cut(u"*@ed", u"d"), Cut(u"*ed", u"ed"),
};

constexpr EndingRule kErEndings[] = {
    Cut(u"*bber", u"ber"), Cut(u"*dder", u"der"),   Cut(u"*gger", u"ger"),  Cut(u"*mmer", u"mer"),
    Cut(u"*nner", u"ner"), Cut(u"*pper", u"per"),   Cut(u"*rrer", u"rer"),  Cut(u"*tter", u"ter"),
    Cut(u"*@ler", u"er"),  Cut(u"*ller", u"er"),    Cut(u"*rler", u"er"),   Cut(u"*wler", u"er"),
    Cut(u"*ler", u"r"),    Cut(u"*a@ter", u"er"),   Cut(u"*i@ter", u"r"),   Cut(u"*u@ter", u"r"),
    Cut(u"*e@ter", u"er"), Cut(u"*o@ter", u"er"),   Cut(u"*wer", u"er"),    Cut(u"*@@#er", u"er"),
    Cut(u"*@#er", u"r"),   Cut(u"*ier", u"ier", u"y"), Cut(u"*eer", u"eer"), Cut(u"*@er", u"r"),
    Cut(u"*er", u"er"),
};

constexpr EndingRule kStEndings[] = {
    Cut(u"*est", u"est"),         Cut(u"*@@#ist", u"ist"),       Cut(u"*gist", u"ist", u"y"),
    Cut(u"*list", u"ist"),        Cut(u"*ypist", u"ist", u"e"),  Cut(u"*arist", u"ist", u"y"),
    Cut(u"*urist", u"ist", u"e"), Cut(u"*rist", u"ist"),         Cut(u"*@#ist", u"ist", u"e"),
    Cut(u"*ist", u"ist"),         Cut(u"*st", u"st"),
};

constexpr EndingRule kAbleEndings[] = {
    Cut(u"*bbable", u"bable"),          Cut(u"*ddable", u"dable"),         Cut(u"*ggable", u"gable"),
    Cut(u"*mmable", u"mable"),          Cut(u"*nnable", u"nable"),         Cut(u"*ppable", u"pable"),
    Cut(u"*rrable", u"rable"),          Cut(u"*ttable", u"table"),         Cut(u"*ciable", u"ble", u"te"),
    Cut(u"*tiable", u"ble", u"te"),     Cut(u"*cable", u"ble", u"te"),     Cut(u"*gable", u"ble", u"te"),
    Cut(u"*#iable", u"iable", u"y"),    Cut(u"*yable", u"able"),           Cut(u"*wable", u"able"),
    Cut(u"*@@#able", u"able"),          Cut(u"*@#able", u"able", u"e"),    Cut(u"*@able", u"able"),
    Cut(u"*able", u"able"),
};

constexpr EndingRule kCyEndings[] = {
    Cut(u"*incy", u"cy"),        Cut(u"*oncy", u"y", u"e"),  Cut(u"*uncy", u"y", u"e"), Cut(u"*ncy", u"cy", u"t"),
    Cut(u"*acy", u"cy", u"te"),  Cut(u"*icy", u"y", u"e"),   Cut(u"*ucy", u"y", u"e"),  Cut(u"*@ecy", u"y", u"e"),
    Cut(u"*#ecy", u"cy", u"t"),  Cut(u"*ocy", u"cy", u"t"),  Cut(u"*cy", u"cy"),
};

constexpr EndingRule kLyEndings[] = {
    Cut(u"*bly", u"y", u"e"), Cut(u"*ily", u"ily", u"y"), Cut(u"*ly", u"ly"),
};

constexpr EndingRule kYingEndings[] = {
    Cut(u"*dying", u"ying", u"ie"), Cut(u"*lying", u"ying", u"ie"), Cut(u"*tying", u"ying", u"ie"),
    Cut(u"*vying", u"ying", u"ie"), Cut(u"*ying", u"ing"),
};

// A single consonant after a single vowel: "making" comes from "make", while
// after a double vowel ("looking") nothing is added back.
constexpr EndingRule kVowelConsonantIngEndings[] = {
    Cut(u"!*@@#ing", u"ing", u"e"),
};

constexpr EndingRule kIngEndings[] = {
    Ask(u"*ying", kYingEndings),        Cut(u"*wing", u"ing"),  Cut(u"*@ling", u"ing"),
    Cut(u"*lling", u"ing"),             Cut(u"*rling", u"ing"), Cut(u"*wling", u"ing"),
    Cut(u"*ling", u"ing", u"e"),        Ask(u"*@#ing", kVowelConsonantIngEndings),
    Cut(u"*bbing", u"bing"),            Cut(u"*dding", u"ding"), Cut(u"*gging", u"ging"),
    Cut(u"*mming", u"ming"),            Cut(u"*nning", u"ning"), Cut(u"*pping", u"ping"),
    Cut(u"*rring", u"ring"),            Cut(u"*tting", u"ting"), Cut(u"*ing", u"ing"),
};

constexpr EndingRule kIveEndings[] = {
    Cut(u"*esive", u"sive", u"re"),  Cut(u"*@sive", u"sive", u"de"), Cut(u"*nsive", u"sive", u"d"),
    Cut(u"*ssive", u"ive"),          Cut(u"*?sive", u"ive", u"e"),   Cut(u"*er@tive", u"ive", u"e"),
    Cut(u"*@r@tive", u"?tive", u"e"), Cut(u"*ive", u"ive", u"e"),
};

constexpr EndingRule kRootEndings[] = {
    Ask(u"*ness", kNessEndings), Ask(u"*s", kSEndings),    Ask(u"*ed", kEdEndings),  Ask(u"*er", kErEndings),
    Ask(u"*st", kStEndings),     Ask(u"*able", kAbleEndings), Ask(u"*cy", kCyEndings), Ask(u"*ly", kLyEndings),
    Ask(u"*ing", kIngEndings),   Ask(u"*ive", kIveEndings), Cut(u"*ae", u"e"),
};

constexpr char16_t kFullWidthOffset = 0xFEE0;  // U+FF01-FF5E are ASCII 0x21-0x7E widened

constexpr bool IsFullWidthAscii(char16_t c) { return c >= 0xFF01 && c <= 0xFF5E; }

// Letters typed full width are the same letters: a Japanese input method
// gives "ｓｔｕｄｉｅｄ" as readily as "studied".
constexpr char16_t FoldForEnding(char16_t c) {
    if (IsFullWidthAscii(c)) c = static_cast<char16_t>(c - kFullWidthOffset);
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

constexpr bool IsEndingLetter(char16_t c) {
    const char16_t folded = FoldForEnding(c);
    return folded >= u'A' && folded <= u'Z';
}

constexpr bool IsVowel(char16_t folded) { return std::u16string_view(u"AEIOU").find(folded) != std::u16string_view::npos; }

constexpr bool WildcardCovers(char16_t wildcard, char16_t folded) {
    switch (wildcard) {
        case u'?': return true;
        case u'@': return IsVowel(folded);
        case u'#': return !IsVowel(folded);
        default: return false;
    }
}

constexpr bool SameEndingCharacter(char16_t a, char16_t b) {
    a = FoldForEnding(a);
    b = FoldForEnding(b);
    return a == b || WildcardCovers(a, b) || WildcardCovers(b, a);
}

constexpr bool SameEndingText(std::u16string_view a, std::u16string_view b) {
    return std::ranges::equal(a, b, SameEndingCharacter);
}

constexpr bool EndsWithEnding(std::u16string_view word, std::u16string_view ending) {
    return word.size() >= ending.size() && SameEndingText(word.substr(word.size() - ending.size()), ending);
}

bool SameCandidate(std::u16string_view a, std::u16string_view b) {
    return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return FoldForEnding(x) == FoldForEnding(y); });
}

// The appended letters follow the letter they replace: "STUDIED" gives
// "STUDY", "ｓｔｕｄｉｅｄ" gives "ｓｔｕｄｙ".
std::u16string LettersLike(std::u16string_view letters, std::u16string_view word) {
    std::u16string result(letters);
    if (word.empty()) return result;
    const char16_t last = word.back();
    const bool upper = ToLower(last) != last;
    for (char16_t& c : result) {
        if (upper) c = ToUpper(c);
        if (IsFullWidthAscii(last)) c = static_cast<char16_t>(c + kFullWidthOffset);
    }
    return result;
}

std::u16string ApplyEnding(const EndingRule& rule, std::u16string_view word) {
    std::u16string result(word);
    if (!rule.strip.empty() && EndsWithEnding(word, rule.strip)) result.resize(word.size() - rule.strip.size());
    return result + LettersLike(rule.append, word);
}

// Adds `word` unless it is already there; answers whether it was new.
bool AddCandidate(std::vector<std::u16string>& candidates, const std::u16string& word) {
    const bool known = std::ranges::any_of(candidates, [&](const std::u16string& c) { return SameCandidate(c, word); });
    if (!known) candidates.push_back(word);
    return !known;
}

// The new base form one table finds for `word`, if any (empty when the
// word lost every letter). A sub-table that finds nothing lets the rules
// after it try; a form found before ends the chain.
std::optional<std::u16string> RunEndingTable(std::span<const EndingRule> table, std::u16string_view word,
                                             std::vector<std::u16string>& candidates) {
    for (const EndingRule& rule : table) {
        if (!EndingPatternMatches(rule.pattern, word)) continue;
        if (!rule.subTable.empty()) {
            if (auto found = RunEndingTable(rule.subTable, word, candidates)) return found;
            continue;
        }
        std::u16string base = ApplyEnding(rule, word);
        // "ness" or "ed" alone lose every letter: the chain ends there, but
        // the empty form is no candidate (an empty word would even be taken
        // for a menu request).
        if (base.empty()) return base;
        if (!AddCandidate(candidates, base)) return std::nullopt;
        return base;
    }
    return std::nullopt;
}

// ---- JIS pairs

constexpr uint16_t kIdeographicSpace = 0x2121;
constexpr uint16_t kComma = 0x2124;
constexpr uint16_t kFullStop = 0x2125;
constexpr uint16_t kVoicedMark = 0x212B;
constexpr uint16_t kSemiVoicedMark = 0x212C;
constexpr uint16_t kLongVowelMark = 0x213C;
constexpr uint16_t kHyphen = 0x213E;
constexpr uint16_t kApostrophe = 0x2147;
constexpr uint16_t kMinus = 0x215D;  // what a typed "-" becomes
constexpr uint16_t kKatakanaU = 0x2526;
constexpr uint16_t kKatakanaVu = 0x2574;

constexpr uint8_t kSymbolRow = 0x21;
constexpr uint8_t kAlphanumericRow = 0x23;
constexpr uint8_t kHiraganaRow = 0x24;
constexpr uint8_t kKatakanaRow = 0x25;
constexpr uint8_t kFirstKanaCell = 0x21;
constexpr uint8_t kLastHiraganaCell = 0x73;  // ん
constexpr uint8_t kLastKatakanaCell = 0x76;  // ヶ

constexpr uint8_t RowOf(uint16_t code) { return static_cast<uint8_t>(code >> 8); }
constexpr uint8_t CellOf(uint16_t code) { return static_cast<uint8_t>(code & 0xFF); }
constexpr uint16_t MakeCode(uint8_t row, uint8_t cell) { return static_cast<uint16_t>(row << 8 | cell); }

// The pair at byte `at` of a key.
uint16_t CodeAt(std::string_view key, size_t at) {
    return MakeCode(static_cast<uint8_t>(key[at]), static_cast<uint8_t>(key[at + 1]));
}

void PutCode(std::string& key, size_t at, uint16_t code) {
    key[at] = static_cast<char>(RowOf(code));
    key[at + 1] = static_cast<char>(CellOf(code));
}

// Keys are mapped, filtered and tested pair by pair in place: every lookup
// prepares its key through several of these, in a buffer the searcher keeps.
template <typename Map>
void MapPairs(std::string& key, Map map) {
    key.resize(key.size() & ~size_t{1});
    for (size_t i = 0; i < key.size(); i += 2) PutCode(key, i, map(CodeAt(key, i)));
}

// Each pair of `key` goes to `step(code, kept)`, where `kept` is how many
// bytes of the result lie before it; the result is what `step` keeps.
template <typename Step>
void RewritePairs(std::string& key, Step step) {
    size_t kept = 0;
    for (size_t i = 0; i + 1 < key.size(); i += 2) kept = step(CodeAt(key, i), kept);
    key.resize(kept);
}

template <typename Predicate>
bool AllPairs(std::string_view key, Predicate predicate) {
    for (size_t i = 0; i + 1 < key.size(); i += 2)
        if (!predicate(CodeAt(key, i))) return false;
    return true;
}

// The hiragana and katakana rows hold the kana in the same cells, in the
// order of U+3041 onwards; the katakana row has three more (ヴ, ヵ, ヶ).
constexpr bool IsKanaCode(uint16_t code) {
    const uint8_t cell = CellOf(code);
    if (RowOf(code) == kHiraganaRow) return cell >= kFirstKanaCell && cell <= kLastHiraganaCell;
    if (RowOf(code) == kKatakanaRow) return cell >= kFirstKanaCell && cell <= kLastKatakanaCell;
    return false;
}

constexpr uint16_t HiraganaCode(char16_t hiragana) {
    return MakeCode(kHiraganaRow, static_cast<uint8_t>(hiragana - u'ぁ' + kFirstKanaCell));
}

// For each kana cell from 0x21: the plain kana it is written with when size
// and voicing do not count.
constexpr std::u16string_view kPlainKana =
    u"ああいいううええおお"                // ぁあぃいぅうぇえぉお
    u"かかききくくけけここ"                // かが … こご
    u"ささししすすせせそそ"                // さざ … そぞ
    u"たたちちつつつててとと"              // ただちぢっつづてでとど
    u"なにぬねの"                          //
    u"はははひひひふふふへへへほほほ"      // はばぱ … ほぼぽ
    u"まみむめも"                          //
    u"ややゆゆよよ"                        // ゃやゅゆょよ
    u"らりるれろ"                          //
    u"わわゐゑをん"                        // ゎわゐゑをん
    u"うかけ";                             // ヴヵヶ (katakana only)
static_assert(kPlainKana.size() == kLastKatakanaCell - kFirstKanaCell + 1);

constexpr uint8_t PlainKanaCell(uint8_t cell) { return CellOf(HiraganaCode(kPlainKana[cell - kFirstKanaCell])); }

// The plain hiragana of a kana code (IsKanaCode).
constexpr uint16_t PlainHiragana(uint16_t kana) { return MakeCode(kHiraganaRow, PlainKanaCell(CellOf(kana))); }

// The kana of each vowel's column; the first one is the vowel itself.
constexpr std::u16string_view kVowelColumns[] = {
    u"あかさたなはまやらわ", u"いきしちにひみりゐ", u"うくすつぬふむゆる", u"えけせてねへめれゑ", u"おこそとのほもよろを",
};

// The vowel (あいうえお) a plain hiragana ends in; 0 for ん.
constexpr uint16_t VowelOf(uint16_t plain) {
    const char16_t kana = static_cast<char16_t>(u'ぁ' + CellOf(plain) - kFirstKanaCell);
    for (std::u16string_view column : kVowelColumns) {
        if (column.find(kana) != std::u16string_view::npos) return HiraganaCode(column.front());
    }
    return 0;
}

// The kana that `kana` followed by a sound mark spells, or 0. The voiced
// forms sit one cell after their plain kana, the semi-voiced ones two.
constexpr uint16_t VoicedKana(uint16_t kana, uint16_t mark) {
    if (!IsKanaCode(kana)) return 0;
    if (kana == kKatakanaU && mark == kVoicedMark) return kKatakanaVu;
    const uint16_t voiced = static_cast<uint16_t>(kana + (mark == kVoicedMark ? 1 : 2));
    const bool spells = IsKanaCode(voiced) && PlainKanaCell(CellOf(kana)) == CellOf(kana) &&
                        PlainKanaCell(CellOf(voiced)) == CellOf(kana);
    return spells ? voiced : 0;
}

// Half-width kana carry their sound marks as separate characters ("ｶﾞ"),
// which would otherwise be searched as "カ゛" and find nothing.
void JoinSoundMarks(std::string& key) {
    RewritePairs(key, [&](uint16_t code, size_t kept) {
        const bool mark = code == kVoicedMark || code == kSemiVoicedMark;
        const uint16_t voiced = mark && kept > 0 ? VoicedKana(CodeAt(key, kept - 2), code) : 0;
        if (voiced != 0) {
            PutCode(key, kept - 2, voiced);
            return kept;
        }
        PutCode(key, kept, code);
        return kept + 2;
    });
}

constexpr uint16_t UppercaseCode(uint16_t code) {
    const uint8_t cell = CellOf(code);
    return RowOf(code) == kAlphanumericRow && cell >= 0x61 && cell <= 0x7A ? static_cast<uint16_t>(code - 0x20) : code;
}

// The normalised form of one character, or 0 when it is dropped, taking the
// characters in the order the long vowel mark looks back along. `vowel` is
// that of the character just passed; 0 when that was no kana.
uint16_t NormalisedKana(uint16_t code, uint16_t& vowel) {
    if (code == kLongVowelMark) return vowel;
    if (IsKanaCode(code)) {
        const uint16_t plain = PlainHiragana(code);
        vowel = VowelOf(plain);
        return plain;
    }
    vowel = 0;
    return RowOf(code) == kAlphanumericRow ? UppercaseCode(code) : 0;
}

// Words typed in ASCII or kana need no converter: each character has its one
// pair. False when some character needs the converter.
bool FixedPairs(std::u16string_view word, std::string& key) {
    key.resize(2 * word.size());
    size_t at = 0;
    for (char16_t c : word) {
        if (c < 0x20) continue;  // control characters have no pair
        const uint16_t code = FixedJisCode(c);
        if (code == 0) return false;
        PutCode(key, at, code);
        at += 2;
    }
    key.resize(at);
    return true;
}

// The converter's way: code page 932, then JIS pairs.
bool ConvertedPairs(std::u16string_view word, SjisEncoder& encoder, std::string& key) {
    std::u16string printable(word);
    std::erase_if(printable, [](char16_t c) { return c < 0x20; });
    bool lossy = false;
    const std::string sjis = encoder.Encode(printable, &lossy);
    if (lossy) return false;
    std::optional<std::string> jis = SjisStringToJis(sjis);
    if (!jis) return false;
    key = std::move(*jis);
    return true;
}

constexpr bool IsSearchWordSpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

}  // namespace

bool EndingPatternMatches(std::u16string_view pattern, std::u16string_view word) {
    const bool negated = pattern.starts_with(u'!');
    if (negated) pattern.remove_prefix(1);
    const bool atEnd = pattern.starts_with(u'*');
    if (atEnd) pattern.remove_prefix(1);
    const bool fits = atEnd ? EndsWithEnding(word, pattern) : SameEndingText(word, pattern);
    return fits != negated;
}

std::vector<std::u16string> BuildEndingCandidates(std::u16string_view word, KeyMatch match) {
    if (std::ranges::any_of(word, IsSearchWordSpace)) return {};
    std::vector<std::u16string> candidates{std::u16string(word)};
    // Each run finds a new form or ends the chain; no rule lengthens a word
    // except to put back the "e" of a form it shortened.
    std::u16string current(word);
    while (auto base = RunEndingTable(kRootEndings, current, candidates)) {
        if (base->empty()) break;
        current = std::move(*base);
    }
    if (match == KeyMatch::Partial) {
        // The chain runs through a short form ("fly", "f") before it is left
        // out; the word as typed is always searched.
        const auto tooShort = [](const std::u16string& base) {
            return std::ranges::count_if(base, IsEndingLetter) < static_cast<std::ptrdiff_t>(kShortestPartialBaseForm);
        };
        candidates.erase(std::remove_if(candidates.begin() + 1, candidates.end(), tooShort), candidates.end());
    }
    return candidates;
}

void CleanSearchWord(std::u16string& word) {
    const auto first = std::ranges::find_if_not(word, IsSearchWordSpace);
    word.erase(word.begin(), first);
    while (!word.empty() && IsSearchWordSpace(word.back())) word.pop_back();
}

std::optional<std::string> ToJisKey(std::u16string_view word) {
    SjisEncoder encoder;
    return ToJisKey(word, encoder);
}

std::optional<std::string> ToJisKey(std::u16string_view word, SjisEncoder& encoder) {
    std::string key;
    if (!ToJisKey(word, encoder, key)) return std::nullopt;
    return key;
}

bool ToJisKey(std::u16string_view word, SjisEncoder& encoder, std::string& key) {
    // No character with a fixed pair is a sound mark: such a key has none to join.
    if (FixedPairs(word, key)) return true;
    if (!ConvertedPairs(word, encoder, key)) return false;
    JoinSoundMarks(key);
    return true;
}

bool ToJisKey(std::u16string_view word, const GaijiMap* map, SjisEncoder& encoder, std::string& key) {
    if (ToJisKey(word, encoder, key)) return true;
    if (!map) return false;
    // A character that has a JIS X 0208 form is looked up as it is even
    // where a map names it: the book spells it so everywhere but in a few
    // odd places, and its keys follow the text.
    key.clear();
    std::u16string run;
    std::string part;
    const auto endRun = [&] {
        if (!ToJisKey(run, encoder, part)) return false;
        key += part;
        run.clear();
        return true;
    };
    for (size_t i = 0; i < word.size();) {
        const std::optional<GaijiMatch> match = map->MatchAt(word.substr(i));
        if (!match || ToJisKey(word.substr(i, match->length), encoder, part)) {
            run += word[i++];
            continue;
        }
        if (!endRun()) return false;
        key += static_cast<char>(match->code >> 8);
        key += static_cast<char>(match->code & 0xFF);
        i += match->length;
    }
    return endRun();
}

std::string RemoveKeySeparators(std::string_view key) {
    std::string plain(key);
    RemoveKeySeparatorsInPlace(plain);
    return plain;
}

std::string UppercaseJis(std::string_view key) {
    std::string upper(key);
    UppercaseJisInPlace(upper);
    return upper;
}

std::string KatakanaToHiragana(std::string_view key) {
    std::string hiragana(key);
    KatakanaToHiraganaInPlace(hiragana);
    return hiragana;
}

std::string NormaliseKana(std::string_view key, bool suffixSearch) {
    std::string normalised;
    NormaliseKanaInto(key, suffixSearch, normalised);
    return normalised;
}

void RemoveKeySeparatorsInPlace(std::string& key) {
    RewritePairs(key, [&](uint16_t code, size_t kept) {
        switch (code) {
            case kIdeographicSpace: case kApostrophe: case kComma: case kHyphen: case kMinus: case kFullStop:
                return kept;
            default:
                PutCode(key, kept, code);
                return kept + 2;
        }
    });
}

void UppercaseJisInPlace(std::string& key) { MapPairs(key, UppercaseCode); }

void KatakanaToHiraganaInPlace(std::string& key) {
    MapPairs(key, [](uint16_t code) {
        const bool convertible = RowOf(code) == kKatakanaRow && IsKanaCode(MakeCode(kHiraganaRow, CellOf(code)));
        return convertible ? MakeCode(kHiraganaRow, CellOf(code)) : code;
    });
}

void NormaliseKanaInto(std::string_view key, bool suffixSearch, std::string& normalised) {
    const size_t pairs = key.size() / 2;
    normalised.resize(2 * pairs);  // no character becomes more than one
    size_t kept = 0;
    uint16_t vowel = 0;
    // Looking forward is looking back along the reversed key.
    for (size_t n = 0; n < pairs; ++n) {
        const size_t pair = suffixSearch ? pairs - 1 - n : n;
        const uint16_t code = NormalisedKana(CodeAt(key, 2 * pair), vowel);
        if (code == 0) continue;
        PutCode(normalised, kept, code);
        kept += 2;
    }
    normalised.resize(kept);
    if (suffixSearch) ReversePairs(normalised);
}

void ReversePairs(std::string& key) {
    key.resize(key.size() & ~size_t{1});
    std::ranges::reverse(key);
    for (size_t i = 0; i < key.size(); i += 2) std::swap(key[i], key[i + 1]);
}

bool IsAlphabeticJis(std::string_view key) {
    return AllPairs(key, [](uint16_t code) { return RowOf(code) >= kSymbolRow && RowOf(code) <= kAlphanumericRow; });
}

bool IsKanaJis(std::string_view key) {
    return AllPairs(key, [](uint16_t code) {
        return RowOf(code) == kHiraganaRow || RowOf(code) == kKatakanaRow || code == kLongVowelMark;
    });
}

std::string UppercaseLatin(std::string_view key) {
    std::string upper(key);
    for (char& byte : upper) {
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    }
    return upper;
}

std::string_view TrimLatinKey(std::string_view key) {
    const size_t end = key.find_last_not_of(' ');
    return key.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

KeywordList ParseKeywordList(std::u16string_view text) {
    KeywordList keywords;
    ParseKeywordList(text, keywords);
    return keywords;
}

std::optional<SearchTerm> NextTerm(std::u16string_view& rest, Quotes quotes) {
    const auto separates = [quotes](char16_t c) {
        return IsTermSeparator(c) || (quotes == Quotes::Separate && c == u'"');
    };
    while (true) {
        const auto start = std::ranges::find_if_not(rest, separates);
        rest.remove_prefix(static_cast<size_t>(start - rest.begin()));
        if (rest.empty()) return std::nullopt;
        SearchTerm term;
        if (quotes == Quotes::MarkPhrases && rest.front() == u'"') {
            const size_t close = std::min(rest.find(u'"', 1), rest.size());
            term = {rest.substr(1, close - 1), true};
            rest.remove_prefix(std::min(close + 1, rest.size()));
        } else {
            const size_t end = static_cast<size_t>(std::ranges::find_if(rest, separates) - rest.begin());
            term = {rest.substr(0, end), false};
            rest.remove_prefix(end);
        }
        if (!term.text.empty()) return term;
    }
}

void ParseKeywordList(std::u16string_view text, KeywordList& keywords) {
    size_t count = 0;
    while (const std::optional<SearchTerm> term = NextTerm(text, Quotes::MarkPhrases)) {
        if (count == keywords.size()) keywords.emplace_back();
        std::u16string& keyword = keywords[count++];
        keyword.assign(term->text);
        std::ranges::transform(keyword, keyword.begin(), ToUpper);
    }
    keywords.resize(count);
}

std::u16string FormatKeywordList(const KeywordList& keywords) {
    std::u16string line;
    for (const std::u16string& keyword : keywords) {
        // The ideographic space splits terms as well, so a phrase holding one
        // needs its quotes to come back as one term.
        const bool phrase = std::ranges::any_of(keyword, IsTermSeparator);
        line += phrase ? u"\"" + keyword + u"\" " : keyword + u" ";
    }
    if (!line.empty()) line.pop_back();
    return LowercaseText(line);
}

std::u16string UppercaseText(std::u16string_view text) {
    std::u16string upper(text);
    std::ranges::transform(upper, upper.begin(), ToUpper);
    return upper;
}

std::u16string LowercaseText(std::u16string_view text) {
    std::u16string lower(text);
    std::ranges::transform(lower, lower.begin(), ToLower);
    return lower;
}

}  // namespace eb
