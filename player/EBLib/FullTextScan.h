#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Book.h"
#include "TextAreaWalk.h"

namespace eb {

// The terms of a full-text search in the form key-mode text has: JIS pairs
// (single bytes in a Latin book), upper case, without spaces. Nothing when a
// term has no JIS form.
std::optional<std::vector<std::string>> FullTextTerms(std::u16string_view word, bool latin);

// Whether `term` occurs in `text` at a character boundary: key text holds
// JIS pairs and single line-break bytes (any byte in a Latin book).
bool ContainsTerm(std::string_view text, std::string_view term, bool latin);

// Passes over the entries of a text area that cannot hold the search terms,
// without decoding them. The area is looked at in large spans through the
// decoder's window; a vectorised search finds the places where a term could show in key text (its rarest
// looking character followed by the next one, or by anything key mode
// drops), and an entry with none of them, whose end is plain from its codes
// (SkimEntry), cannot hold the term. Every other entry is decoded as before,
// so the hits are those of decoding every entry.
class TextAreaSkim {
public:
    TextAreaSkim(Book& book, TextAreaWalk& walk, const std::vector<std::string>& terms, bool latin);

    // Whether entries are ever passed over: not in a Latin book, nor for
    // terms made only of what key mode drops or changes.
    bool CanSkim() const { return anchor_.has_value(); }

    // What the codes of an entry whose end is plain from them say.
    struct Skimmed {
        int32_t next;  // where the following entry starts, as TextAreaWalk::Next would say; -1: none
        bool mayHold;  // a place where a term could show lies inside it
    };
    // Nothing when the entry at `position` must be decoded to know, or
    // entries are not passed over.
    std::optional<Skimmed> Skim(uint32_t position);
    // The first place at or after `from`, before the end of the area, where
    // a term could show, or whose text cannot be read; nothing when there is
    // none.
    std::optional<uint64_t> NextCandidate(uint32_t from);

    // A character of a term as the raw text may hold it: itself, or the
    // small letter that key mode capitalises.
    struct Forms {
        uint16_t code = 0;
        uint16_t small = 0;  // 0: none
    };
    // Where one term could begin to show: `first`, then `second` or a unit
    // that key mode drops. No second for a term of one character.
    struct Anchor {
        Forms first;
        std::optional<Forms> second;
    };

private:
    uint64_t NextCandidateWithin(uint32_t from, std::span<const uint8_t> bytes);

    Book& book_;
    TextAreaWalk& walk_;
    std::optional<Anchor> anchor_;  // none: every entry is decoded
    // The first candidate at or after candidateFrom_.
    uint64_t candidateFrom_ = UINT64_MAX;
    uint64_t candidate_ = 0;
    // What NextCandidate has searched: no candidate from `from` to `to`,
    // and one at `to` when `found`.
    struct Scanned {
        uint64_t from = UINT64_MAX;
        uint64_t to = 0;
        bool found = false;
    } scan_;
};

// The offset of the first place in `bytes` where the anchor's first
// character stands with its follower; bytes.size() when none.
size_t FindAnchor(std::span<const uint8_t> bytes, const TextAreaSkim::Anchor& anchor);

}  // namespace eb
