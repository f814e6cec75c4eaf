// The language choice and the filling of message texts.
#include <gtest/gtest.h>

#include "Messages.h"

namespace compressortest {
namespace {

using compressor::FormatMessage;
using compressor::Language;
using compressor::LanguageOfLocale;

// Matching is case-sensitive. "ja" counts as Japanese alone or with a territory or codeset, so
// "JA_JP" gets English. "C", "POSIX", an empty locale and any other language also get English.
TEST(Messages, JapaneseLocalesGetJapaneseAndAllOthersEnglish) {
    struct Case {
        const char* locale;
        Language language;
    };
    // Each iteration copies the small case struct out of the initializer list.
    for (const Case c : {Case{"ja_JP.UTF-8", Language::Japanese}, Case{"ja_JP.eucJP", Language::Japanese},
                         Case{"ja", Language::Japanese}, Case{"en_US.UTF-8", Language::English},
                         Case{"C", Language::English}, Case{"POSIX", Language::English}, Case{"", Language::English},
                         Case{"de_DE", Language::English}, Case{"JA_JP", Language::English}}) {
        // Streaming the locale names the failing row, because the loop otherwise reports every
        // case at the same place.
        EXPECT_EQ(LanguageOfLocale(c.locale), c.language) << c.locale;
    }
}

TEST(Messages, UserLanguageFollowsTheVariablesInTheirOrder) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        Language language;
    };
    // Values returned by getenv may be overwritten by the setenv calls below, so they are copied
    // into strings before the loop changes any variable.
    const char* const saved[] = {getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG")};
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    // An empty variable passes the choice on to the next one. Rows: empty LC_ALL and LC_MESSAGES
    // let LANG=ja_JP decide; LC_ALL=C overrides a Japanese LANG; LC_MESSAGES=ja_JP overrides
    // LANG=en_US; all empty gives English.
    for (const Case c : {Case{"", "", "ja_JP.UTF-8", Language::Japanese}, Case{"C", "", "ja_JP.UTF-8", Language::English},
                         Case{"", "ja_JP", "en_US", Language::Japanese}, Case{"", "", "", Language::English}}) {
        setenv("LC_ALL", c.all, 1);
        setenv("LC_MESSAGES", c.messages, 1);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(compressor::UserLanguage(), c.language) << c.all << "|" << c.messages << "|" << c.lang;
    }
    const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // A variable that was unset before is unset again rather than set to an empty value, so later
    // tests see the environment as it was.
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], keep[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(Messages, PlaceholdersAreFilledInOrder) {
    // "%%" yields a single "%". Each "%s" or "%d" takes the next argument in turn, including a
    // negative int64_t.
    EXPECT_EQ(FormatMessage("%s has %d%% of %d", {std::string_view("x"), int64_t{25}, int64_t{-4}}), "x has 25% of -4");
    // The second "%s" has no argument left and is replaced by nothing.
    EXPECT_EQ(FormatMessage("a %s b %s", {std::string_view("1")}), "a 1 b ") << "a missing argument stays empty";
    // "% " and "%x" are not placeholders and are copied unchanged; the argument that is left over
    // is ignored.
    EXPECT_EQ(FormatMessage("100% %x", {std::string_view("unused")}), "100% %x") << "other percent signs stay";
}

}  // namespace
}  // namespace compressortest
