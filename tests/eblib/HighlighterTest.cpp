// The keyword highlighter over finished display lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Codes.h"
#include "DecoderTestSupport.h"
#include "Highlighter.h"

namespace {

using dectest::Describe;

// Builds a list from pieces: text, or a gaiji record for "#XXXX", a line
// break for "\n", a bold switch for "*".
eb::DisplayList List(const std::vector<std::string>& pieces) {
    eb::DisplayList list;
    for (const std::string& piece : pieces) {
        if (piece == "\n") {
            eb::AppendRecord(list, eb::RecordType::LineBreak);
        } else if (piece == "*") {
            eb::AppendSetAttributes(list, eb::AttrBold, eb::AttrBold);
        } else if (piece.starts_with("#")) {
            const size_t record = eb::AppendRecord(list, eb::RecordType::GaijiChar);
            // The hex digits after '#' give the gaiji code.
            const auto code = static_cast<uint16_t>(std::stoul(piece.substr(1), nullptr, 16));
            eb::PutField(list, record, eb::record::GaijiChar::kCode, code);
            // Width class 2, which Describe prints as w2.
            eb::PutField(list, record, eb::record::GaijiChar::kWidthClass, 2);
        } else {
            const std::u16string text = eb::Utf8ToUtf16(piece);
            list.insert(list.end(), text.begin(), text.end());
        }
    }
    // The list ends with a zero unit.
    list.push_back(0);
    return list;
}

struct HighlightCase {
    const char* name;
    std::vector<std::string> pieces;
    eb::KeywordList keywords;
    std::string expected;
};

// How Describe prints the attribute records that switch the mark on and off.
constexpr const char* kOn = "<attr 400000:400000>";
constexpr const char* kOff = "<attr 400000:0>";

TEST(Highlighter, MarksEveryOccurrence) {
    const std::vector<HighlightCase> cases = {
        {"a word in the middle", {"the dictionary"}, {u"DICTION"},
         std::string("the ") + kOn + "diction" + kOff + "ary"},
        {"letters compare in upper case, full-width too", {"ａｂｃ aBc"}, {u"ＡＢＣ", u"ABC"},
         std::string(kOn) + "ａｂｃ aBc" + kOff},
        {"spaces in the text are ignored", {"new york"}, {u"NEWYORK"}, std::string(kOn) + "new york" + kOff},
        {"spaces in a keyword are ignored", {"newyork"}, {u"NEW YORK"}, std::string(kOn) + "newyork" + kOff},
        {"a space does not start a marked run", {"a b"}, {u"B"}, std::string("a ") + kOn + "b" + kOff},
        {"a gaiji counts as a question mark", {"x", "#A121", "y"}, {u"X?Y"},
         std::string(kOn) + "x<gaiji A121 w2>y" + kOff},
        {"occurrences of one keyword do not overlap", {"aaa"}, {u"AA"}, std::string(kOn) + "aa" + kOff + "a"},
        {"occurrences of different keywords may", {"abc"}, {u"AB", u"BC"}, std::string(kOn) + "abc" + kOff},
        {"records in a marked run are kept", {"ab", "*", "\n", "cd"}, {u"BC"},
         std::string("a") + kOn + "b<attr 2000:2000><br>c" + kOff + "d"},
        {"a run at the end is closed", {"end"}, {u"ND"}, std::string("e") + kOn + "nd" + kOff},
        {"kana and kanji", {"日本語の辞書"}, {u"辞書", u"日本"},
         std::string(kOn) + "日本" + kOff + "語の" + kOn + "辞書" + kOff},
        {"empty keywords match nothing", {"abc"}, {u"", u" "}, "abc"},
    };
    eb::RecordingNotifier notifier;
    for (const HighlightCase& c : cases) {
        eb::DisplayList list = List(c.pieces);
        // A true return is wanted exactly when some keyword matches. In these cases, that is when
        // the expected text differs from the unmarked list.
        const bool wanted = c.expected != Describe(list);
        EXPECT_EQ(eb::HighlightKeywords(list, c.keywords, eb::kWorkBufferSize, notifier), wanted) << c.name;
        EXPECT_EQ(Describe(list), c.expected) << c.name;
    }
    EXPECT_TRUE(notifier.notices.empty());
}

TEST(Highlighter, CapacityZeroOnlyAnswers) {
    eb::RecordingNotifier notifier;
    // A gaiji between spaces, to check that the wildcard and space rules still hold at capacity 0.
    eb::DisplayList list = List({"new ", "#B021", " york"});
    const eb::DisplayList before = list;
    // "W?Y" matches w, the gaiji and y once spaces are skipped. The match is reported even though
    // nothing is marked.
    EXPECT_TRUE(eb::HighlightKeywords(list, {u"W?Y"}, 0, notifier));
    EXPECT_FALSE(eb::HighlightKeywords(list, {u"BOSTON"}, 0, notifier));
    EXPECT_EQ(list, before);
    EXPECT_TRUE(notifier.notices.empty());
}

TEST(Highlighter, MarkedListTooLargeStaysUnmarked) {
    eb::RecordingNotifier notifier;
    eb::DisplayList list = List({"abcabc"});
    const eb::DisplayList before = list;
    // The marked list needs 6 text units, 4 records of 7 units and the end unit.
    EXPECT_TRUE(eb::HighlightKeywords(list, {u"B"}, 2 * (6 + 4 * 7 + 1) - 1, notifier));
    EXPECT_EQ(list, before);
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].caption, "ｴﾗｰ");
    EXPECT_EQ(notifier.notices[0].text, "本文記憶ﾊﾞｯﾌｧが足りません");

    // At exactly 70 bytes, both b's are marked and no further notice is posted.
    EXPECT_TRUE(eb::HighlightKeywords(list, {u"B"}, 2 * (6 + 4 * 7 + 1), notifier));
    EXPECT_EQ(Describe(list), std::string("a") + kOn + "b" + kOff + "ca" + kOn + "b" + kOff + "c");
    EXPECT_EQ(notifier.notices.size(), 1u);
}

}  // namespace
