// Names of settings ignore letter case, with one fixed fold for every run.
#include <gtest/gtest.h>

#include "TextCompare.h"

namespace {

struct CompareCase {
    const char16_t* a;
    const char16_t* b;
    int sign;
};

const CompareCase kCases[] = {
    {u"Option", u"option", 0},  {u"Book10", u"Book2", -1}, {u"Bookmark", u"Book", 1},
    {u"ＡＢ", u"ａｂ", 0},      {u"Éa", u"éA", 0},         {u"ЖΩ", u"жω", 0},
    {u"×", u"÷", -1},            // the multiplication sign is no capital
    {u"a_", u"aB", -1},          // letters fold to small ones, which sort after '_'
    {u"検索履歴", u"検索履歴", 0}, {u"ｶﾅ", u"カナ", 1},
};

TEST(TextCompare, ComparesFoldedUnits) {
    for (const CompareCase& c : kCases) {
        const int result = eb::CompareIgnoringCase(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << eb::CompareIgnoringCase(c.a, c.b);
        EXPECT_EQ(eb::CompareIgnoringCase(c.b, c.a), -result);
    }
}

}  // namespace
