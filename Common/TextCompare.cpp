/*
 * Compares UTF-16 text without regard to case by folding each code unit's capital letters to small
 * ones before comparing them.
 */
#include "TextCompare.h"

#include <algorithm>

namespace eb {

namespace {

bool InRange(char16_t unit, char16_t first, char16_t last) { return unit >= first && unit <= last; }

}  // namespace

char16_t FoldCase(char16_t unit) {
    if (InRange(unit, u'A', u'Z')) return unit + 0x20;
    // The multiplication sign and U+03A2 lie inside these ranges but are left as they are.
    if (InRange(unit, u'\u00C0', u'\u00DE') && unit != u'\u00D7') return unit + 0x20;
    if (InRange(unit, u'\u0391', u'\u03A9') && unit != u'\u03A2') return unit + 0x20;
    if (InRange(unit, u'\u0410', u'\u042F')) return unit + 0x20;
    // Cyrillic U+0400 to U+040F fold to U+0450 to U+045F, which are 0x50 away, unlike the 0x20 of
    // U+0410 to U+042F.
    if (InRange(unit, u'\u0400', u'\u040F')) return unit + 0x50;
    if (InRange(unit, u'\uFF21', u'\uFF3A')) return unit + 0x20;
    return unit;
}

int CompareIgnoringCase(std::u16string_view a, std::u16string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t left = FoldCase(a[i]);
        const char16_t right = FoldCase(b[i]);
        if (left != right) return left < right ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // With an equal common part, the shorter text comes first, so "ab" against "ABC" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace eb
