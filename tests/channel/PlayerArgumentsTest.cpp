// The viewer's command line: the pop-up request it makes of `--popup`, the
// start-up lookup of `--lookup`, its options, and one clear line for every
// wrong argument.
#include <gtest/gtest.h>

#include "PlayerArguments.h"

namespace {

using eb::Language;
using eb::PopupRequest;

// The parser treats the first entry as the program's name, so one is put in front. Error messages
// follow `language`, which defaults to English.
eb::PlayerArguments Parse(QStringList arguments, Language language = Language::English) {
    arguments.prepend(QStringLiteral("VarnelwickEBPlayer"));
    return eb::ParsePlayerArguments(arguments, language);
}

TEST(PlayerArguments, PopupOptionsMakeARequest) {
    // The word is trimmed of surrounding white space, and both `--popup=word` and `--popup word`
    // are accepted. The rectangle may contain spaces after its commas and have zero width and
    // height. 2147483547 + 100 = 2147483647 still fits in int, so that rectangle is accepted.
    const std::pair<QStringList, PopupRequest> cases[] = {
        {{"--popup", "apple"}, {std::nullopt, {u"", 0, u"apple", 0}}},
        {{"--popup", "  食べる\n"}, {std::nullopt, {u"", 0, u"食べる", 0}}},
        {{"--popup=apple", "--book", "Book A", "--method", "2", "--rect", "10,20,300,200"},
         {QRect(10, 20, 300, 200), {u"Book A", 0, u"apple", 2}}},
        {{"--popup", "a", "--method", "127", "--rect", "-1920, -5, 0, 0"}, {QRect(-1920, -5, 0, 0), {u"", 0, u"a", 127}}},
        {{"--popup", "a", "--method", "126"}, {std::nullopt, {u"", 0, u"a", 126}}},
        {{"--popup", "a", "--rect", "2147483547,-2147483648,100,1"},
         {QRect(2147483547, -2147483648, 100, 1), {u"", 0, u"a", 0}}},
    };
    for (const auto& [arguments, request] : cases) {
        const eb::PlayerArguments parsed = Parse(arguments);
        EXPECT_EQ(parsed.error, "") << arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.popup, request) << arguments.join(' ').toStdString();
    }
}

// A lookup leaves popup unset, and a pop-up leaves lookup unset.
TEST(PlayerArguments, LookupOptionsMakeAStartUpLookup) {
    const std::pair<QStringList, eb::BookmarkEntry> cases[] = {
        {{"--lookup", " 食べる "}, {u"", 0, u"食べる", 0}},
        {{"--lookup=apple", "--book", "Book A", "--method", "1"}, {u"Book A", 0, u"apple", 1}},
    };
    for (const auto& [arguments, entry] : cases) {
        const eb::PlayerArguments parsed = Parse(arguments);
        EXPECT_EQ(parsed.error, "") << arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.lookup, entry) << arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.popup, std::nullopt) << arguments.join(' ').toStdString();
    }
    EXPECT_EQ(Parse({"--popup", "a"}).lookup, std::nullopt);
}

// The paths are kept as given, and the `--scan=` form works like a separate value. With no
// arguments, every option stays unset and there is no error.
TEST(PlayerArguments, TheOtherOptionsAreReadAsGiven) {
    const eb::PlayerArguments parsed =
        Parse({"--settings-dir", "/tmp/s", "--scan=/srv/books", "--screenshot", "/tmp/v.png"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.settingsDir, "/tmp/s");
    EXPECT_EQ(parsed.scanDir, "/srv/books");
    EXPECT_EQ(parsed.screenshot, "/tmp/v.png");
    EXPECT_EQ(parsed.popup, std::nullopt);
    EXPECT_EQ(parsed.lookup, std::nullopt);

    const eb::PlayerArguments none = Parse({});
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(none.settingsDir, std::nullopt);
    EXPECT_EQ(none.scanDir, std::nullopt);
    EXPECT_EQ(none.screenshot, std::nullopt);
}

// In every wrong case, neither popup nor lookup is set, so the caller acts on the error alone.
TEST(PlayerArguments, WrongArgumentsAreNamedInOneLine) {
    std::vector<std::pair<QStringList, QString>> cases = {
        {{"--popup", " \t"}, "--popup needs a word"},
        {{"--popup", QString(1025, u'a')}, "--popup and --book take at most 1024 characters"},
        {{"--popup", "a", "--book", QString(1025, u'b')}, "--popup and --book take at most 1024 characters"},
        {{"--lookup", ""}, "--lookup needs a word"},
        {{"--lookup", QString(1025, u'a')}, "--lookup and --book take at most 1024 characters"},
        {{"--book", "Book A"}, "--book goes with --popup or --lookup"},
        {{"--rect", "1,2,3,4"}, "--rect goes with --popup"},
        {{"--lookup", "a", "--rect", "1,2,3,4"}, "--rect goes with --popup"},
        {{"--method", "1"}, "--method goes with --popup or --lookup"},
        {{"--lookup", "a", "--method", "8"},
         "--method needs a search method code (1, 2, 3, 4, 5, 6, 7, 126, 127), not '8'"},
        {{"--popup", "a", "--lookup", "b"}, "--popup and --lookup do not go together"},
        {{"--popups", "a"}, "unknown option '--popups'"},
        {{"-x"}, "unknown option '-x'"},
        {{"apple"}, "unexpected argument 'apple'"},
    };
    // Rejected rectangles: too few or too many numbers, a negative width, a non-number, an empty
    // value, and two that overflow. 2147483600 + 100 passes the int limit. x = −2147483648 with
    // width 0 gives a right edge of x − 1, which is below the int range.
    for (const char* rect : {"1,2,3", "1,2,3,4,5", "1,2,-3,4", "x,2,3,4", "", "2147483600,0,100,1", "-2147483648,0,0,1"}) {
        cases.push_back({{"--popup", "a", "--rect", rect},
                         QString("--rect needs X,Y,W,H: four whole numbers, the width and height not negative, "
                                 "not '%1'")
                             .arg(rect)});
    }
    // A value holding "%2" is shown as given.
    for (const char* method : {"8", "0", "prefix", "%2"}) {
        cases.push_back({{"--popup", "a", "--method", method},
                         QString("--method needs a search method code (1, 2, 3, 4, 5, 6, 7, 126, 127), not '%1'")
                             .arg(method)});
    }
    // The message must match in full, which fixes both its wording and the quoting of the bad
    // value.
    for (const auto& [arguments, error] : cases) {
        const eb::PlayerArguments parsed = Parse(arguments);
        EXPECT_EQ(parsed.error, error) << arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.popup, std::nullopt) << arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.lookup, std::nullopt) << arguments.join(' ').toStdString();
    }
    // The text of this message comes from the parser itself, so only its presence is checked.
    EXPECT_FALSE(Parse({"--popup"}).error.isEmpty());  // the parser's own "missing value"
}

TEST(PlayerArguments, ErrorsSpeakJapaneseToAJapaneseUser) {
    EXPECT_EQ(Parse({"--popup", "a", "--rect", "1"}, Language::Japanese).error,
              "--rect には X,Y,W,H (4 つの整数、幅と高さは 0 以上) を指定してください ('1' は使えません)");
    EXPECT_EQ(Parse({"apple"}, Language::Japanese).error, "余分な引数 'apple' があります");
    // A locale starting with ja selects Japanese, and the C locale selects English.
    EXPECT_EQ(eb::LanguageOfLocale("ja_JP.UTF-8"), Language::Japanese);
    EXPECT_EQ(eb::LanguageOfLocale("C.UTF-8"), Language::English);
}

}  // namespace
