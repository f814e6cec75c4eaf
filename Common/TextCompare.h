#pragma once
#include <string_view>

namespace eb {

// Settings names (INI sections and keys, bookmark folder names) are matched
// without regard to letter case. The fold is fixed here rather than taken
// from the C locale, so that every run sorts a file the same way: A-Z,
// the Latin-1 capitals, Greek, Cyrillic and the full-width Latin capitals
// fold to their small letters, everything else compares as it is.
char16_t FoldCase(char16_t unit);

// Negative, zero or positive, comparing folded code units in order; a
// shorter text that is a prefix of the other sorts first.
int CompareIgnoringCase(std::u16string_view a, std::u16string_view b);

inline bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return CompareIgnoringCase(a, b) == 0;
}

// Ordering for sorted containers keyed by names that ignore case.
struct LessIgnoringCase {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return CompareIgnoringCase(a, b) < 0; }
};

}  // namespace eb
