#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Codes.h"
#include "Normalize.h"

namespace {

// The terms of `word` in order, a phrase shown in brackets.
std::vector<std::string> Terms(const char* word, eb::Quotes quotes) {
    const std::u16string text = eb::Utf8ToUtf16(word);
    std::u16string_view rest = text;
    std::vector<std::string> terms;
    while (const auto term = eb::NextTerm(rest, quotes)) {
        const std::string utf8 = eb::Utf16ToUtf8(term->text);
        terms.push_back(term->phrase ? "[" + utf8 + "]" : utf8);
    }
    return terms;
}

// Highlighting, full-text search and the phrase filter keep phrases whole;
// the keyword indexes take every quote for a separator. Both come out of the
// one splitter, so the cases sit side by side.
TEST(SearchTerms, SplitWithPhrasesOrAtEveryQuote) {
    struct Case {
        const char* word;
        std::vector<std::string> phrases;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"new \"new york\" city", {"new", "[new york]", "city"}, {"new", "new", "york", "city"}},
        {"気まま\u3000動物\tねこ ", {"気まま", "動物", "ねこ"}, {"気まま", "動物", "ねこ"}},
        {"\"unterminated phrase", {"[unterminated phrase]"}, {"unterminated", "phrase"}},
        {"a\"b c\"d", {"a\"b", "c\"d"}, {"a", "b", "c", "d"}},  // a quote inside a word is a letter of it
        {"\"a b\"c", {"[a b]", "c"}, {"a", "b", "c"}},
        {"\"tab\there\u3000wide\"", {"[tab\there\u3000wide]"}, {"tab", "here", "wide"}},
        {"\"\" \t\u3000\"\" ", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Terms(c.word, eb::Quotes::MarkPhrases), c.phrases) << c.word;
        EXPECT_EQ(Terms(c.word, eb::Quotes::Separate), c.words) << c.word;
    }
}

}  // namespace
