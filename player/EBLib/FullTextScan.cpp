#include "FullTextScan.h"

#include <algorithm>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "BookFile.h"
#include "Codes.h"
#include "Decoder.h"
#include "Normalize.h"

namespace eb {
namespace {

// An entry is skimmed when it ends within this many bytes (or the rest of
// the area); a longer one is decoded, so no entry skimmed could outgrow the
// key text that decoding it would have room for.
constexpr size_t kLeastAhead = 16 * 1024;
static_assert(kLeastAhead < kWorkBufferSize);
// Where no entry needs finding, the text is searched in spans this long.
constexpr size_t kScanSpan = 256 * 1024;
static_assert(kScanSpan < kWorkBufferSize);
// Past the end of the area the entry-boundary rule still looks at a few bytes.
constexpr size_t kPastTheEnd = 16;

constexpr uint16_t kFirstKeptJis = 0x2122;  // the ideographic space 0x2121 is dropped
constexpr uint16_t kLastKeptJis = 0x7426;
constexpr uint16_t kFirstCapital = 0x2341;
constexpr uint16_t kLastCapital = 0x235A;
constexpr uint16_t kSmallLetterStep = 0x20;

bool IsKept(uint16_t unit) { return unsigned(unit - kFirstKeptJis) <= unsigned{kLastKeptJis - kFirstKeptJis}; }

uint16_t UnitAt(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

TextAreaSkim::Forms FormsOf(uint16_t code) {
    const bool capital = code >= kFirstCapital && code <= kLastCapital;
    return {code, capital ? static_cast<uint16_t>(code + kSmallLetterStep) : uint16_t{0}};
}

bool IsForm(uint16_t unit, const TextAreaSkim::Forms& forms) {
    return unit == forms.code || (forms.small != 0 && unit == forms.small);
}

// The anchor of the term whose chosen character has the highest code (kanji
// of the second level before those of the first, kanji before kana): one
// rare anchor serves, as an entry must hold every term. A term that is not
// wholly JIS characters key mode keeps has none.
std::optional<TextAreaSkim::Anchor> ChooseAnchor(const std::vector<std::string>& terms) {
    std::optional<TextAreaSkim::Anchor> best;
    for (const std::string& term : terms) {
        const size_t count = term.size() / 2;
        if (term.size() % 2 != 0 || count == 0) continue;
        std::vector<uint16_t> codes;
        for (size_t i = 0; i < count; ++i) codes.push_back(UnitAt(reinterpret_cast<const uint8_t*>(term.data()) + 2 * i));
        if (!std::ranges::all_of(codes, IsKept)) continue;
        // The first character of a pair, so that its follower narrows it down.
        const size_t last = count > 1 ? count - 1 : 1;
        const size_t pick = static_cast<size_t>(std::max_element(codes.begin(), codes.begin() + last) - codes.begin());
        TextAreaSkim::Anchor anchor{FormsOf(codes[pick]), std::nullopt};
        if (pick + 1 < count) anchor.second = FormsOf(codes[pick + 1]);
        if (!best || anchor.first.code > best->first.code) best = anchor;
    }
    return best;
}

// Whether the first character found at `at` is followed as the anchor wants.
bool FollowerFits(std::span<const uint8_t> bytes, size_t at, const TextAreaSkim::Anchor& anchor) {
    if (!anchor.second || at + 4 > bytes.size()) return true;
    const uint16_t next = UnitAt(&bytes[at + 2]);
    return IsForm(next, *anchor.second) || !IsKept(next);
}

}  // namespace

std::optional<std::vector<std::string>> FullTextTerms(std::u16string_view word, bool latin) {
    std::vector<std::string> terms;
    for (const std::u16string& term : ParseKeywordList(word)) {
        std::string sjis = ToSjis(UppercaseText(term));
        std::erase_if(sjis, [](char c) { return c == ' ' || c == '\t'; });
        if (sjis.empty()) continue;
        if (latin) {
            terms.push_back(sjis);
            continue;
        }
        auto jis = SjisStringToJis(sjis);
        if (!jis) return std::nullopt;
        terms.push_back(*jis);
    }
    return terms;
}

bool ContainsTerm(std::string_view text, std::string_view term, bool latin) {
    if (latin) return text.find(term) != std::string_view::npos;
    size_t boundary = 0;
    for (size_t at = text.find(term); at != std::string_view::npos; at = text.find(term, at + 1)) {
        while (boundary < at) boundary += text[boundary] == '\n' ? 1 : 2;
        if (boundary == at) return true;
    }
    return false;
}

size_t FindAnchor(std::span<const uint8_t> bytes, const TextAreaSkim::Anchor& anchor) {
    const auto high = static_cast<uint8_t>(anchor.first.code >> 8);
    const auto low = static_cast<uint8_t>(anchor.first.code);
    // A small letter differs from its capital in the second byte only.
    const auto smallLow = static_cast<uint8_t>(anchor.first.small != 0 ? anchor.first.small : anchor.first.code);
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i wantHigh = _mm_set1_epi8(static_cast<char>(high));
    const __m128i wantLow = _mm_set1_epi8(static_cast<char>(low));
    const __m128i wantSmallLow = _mm_set1_epi8(static_cast<char>(smallLow));
    for (; at + 17 <= bytes.size(); at += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bytes[at]));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bytes[at + 1]));
        const __m128i lows = _mm_or_si128(_mm_cmpeq_epi8(second, wantLow), _mm_cmpeq_epi8(second, wantSmallLow));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, wantHigh), lows)));
             mask != 0; mask &= mask - 1) {
            const size_t found = at + static_cast<size_t>(__builtin_ctz(mask));
            if (FollowerFits(bytes, found, anchor)) return found;
        }
    }
#endif
    for (; at + 2 <= bytes.size(); ++at) {
        if (bytes[at] == high && (bytes[at + 1] == low || bytes[at + 1] == smallLow) && FollowerFits(bytes, at, anchor))
            return at;
    }
    return bytes.size();
}

TextAreaSkim::TextAreaSkim(Book& book, TextAreaWalk& walk, const std::vector<std::string>& terms, bool latin)
    : book_(book), walk_(walk), anchor_(latin || walk.empty() ? std::nullopt : ChooseAnchor(terms)) {}

std::optional<TextAreaSkim::Skimmed> TextAreaSkim::Skim(uint32_t position) {
    if (!anchor_) return std::nullopt;
    const uint64_t rest = uint64_t{walk_.end()} + kPastTheEnd - position;
    const std::span<const uint8_t> bytes = book_.TextAt(position, std::min<uint64_t>(kLeastAhead, rest));
    const std::optional<SkimmedEntry> entry = SkimEntry(bytes, walk_.end() - position);
    if (!entry) return std::nullopt;
    const uint64_t stop = uint64_t{position} + entry->end;
    const bool mayHold = NextCandidateWithin(position, bytes) < stop;
    // What decoding would have left: where it stopped, and whether that is
    // the start of a further entry of the context.
    const bool further = !entry->contextEnded && book_.IndexIdAt(static_cast<uint32_t>(stop)) == kIndexText;
    return Skimmed{walk_.Following(static_cast<int32_t>(position), further ? static_cast<int32_t>(stop) : -1,
                                   static_cast<int64_t>(stop)),
                   mayHold};
}

// The first candidate at or after `from`, whose text `bytes` are; a search
// that found none answers the end of the bytes it searched, before which
// there is none.
uint64_t TextAreaSkim::NextCandidateWithin(uint32_t from, std::span<const uint8_t> bytes) {
    if (from < candidateFrom_ || from > candidate_) {
        candidate_ = from + FindAnchor(bytes, *anchor_);
        candidateFrom_ = from;
    }
    return candidate_;
}

std::optional<uint64_t> TextAreaSkim::NextCandidate(uint32_t from) {
    if (!anchor_) return from < walk_.end() ? std::optional<uint64_t>(from) : std::nullopt;
    if (from < scan_.from || from > scan_.to) scan_ = {from, from, false};
    if (scan_.found) return scan_.to;
    while (scan_.to < walk_.end()) {
        const auto at = static_cast<uint32_t>(scan_.to);
        const uint64_t rest = walk_.end() - at;
        // A compressed file's slice is searched where the file keeps it,
        // other text in the decoder's window. Both end on a block boundary or
        // the area's end, and characters start on even offsets, so no
        // character stands across two spans.
        std::span<const uint8_t> bytes = book_.file().SliceAt(at);
        if (bytes.size() < 2) bytes = book_.TextAt(at, std::min<uint64_t>(kScanSpan, rest));
        bytes = bytes.first(std::min<uint64_t>(bytes.size(), rest));
        // Bytes that cannot be read (a damaged slice of a compressed file)
        // could hold anything: the entry over them is looked at.
        const size_t found = bytes.size() < 2 ? 0 : FindAnchor(bytes, *anchor_);
        if (found < std::max<size_t>(bytes.size(), 1)) {
            scan_.to += found;
            scan_.found = true;
            return scan_.to;
        }
        scan_.to += bytes.size();
    }
    return std::nullopt;
}

}  // namespace eb
