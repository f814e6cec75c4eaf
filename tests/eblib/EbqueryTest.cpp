// The ebquery program as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "BookBuilder.h"
#include "TestSupport.h"

namespace {

using QueryResult = ebtest::CommandRun;

// Runs ebquery's books and gaiji commands on books written to temporary directories and compares
// what they print. The EbqueryBooks fixture writes an EB book with Latin text under 1 and an
// EPWING book under 2. The EPWING book has a welcome file, gaiji file names, a search table, a
// multi-search and EBZIP compression, so one scan of the parent directory lists a subbook from
// each, in that order. The tests compare the tab-separated listing and the JSON form, the JSON by
// parsing both sides. The gaiji test builds its own book with a narrow font.
QueryResult Ebquery(const std::string& arguments) {
    return ebtest::RunCommand(std::string(EB_EBQUERY_PATH) + " " + arguments);
}

class EbqueryBooks : public ::testing::Test {
protected:
    void SetUp() override {
        ebmake::BookSpec eb;
        eb.kind = ebmake::BookKind::EB;
        eb.latin = true;
        eb.subbooks.resize(1);
        // The quotes in the title show that the plain listing prints them raw while the JSON
        // escapes them.
        eb.subbooks[0].title = "Latin \"quoted\"";
        eb.subbooks[0].directory = "LAT";
        ebmake::WriteBook(dir / "1", eb);

        ebmake::BookSpec epwing;
        epwing.welcome = ebmake::WelcomeFile({});
        epwing.subbooks.resize(1);
        epwing.subbooks[0].title = "国語";
        epwing.subbooks[0].directory = "KOKUGO";
        epwing.subbooks[0].wideGaijiFileName = "GAIZEN";
        epwing.subbooks[0].narrowGaijiFileName = "GAIHAN";
        epwing.subbooks[0].indexes = {{0x00, 3, 4}};
        epwing.subbooks[0].multiSearch = {{"複合", {{0xA1, 7, 2}}}};
        // With EBZIP level 1 the text is stored as HONMON.ebz, so the JSON reports that file for
        // text, graphics and sound.
        epwing.subbooks[0].ebzipLevel = 1;
        ebmake::WriteBook(dir / "2", epwing);
    }
    ebtest::TempDir dir;
};

TEST_F(EbqueryBooks, ListsOneLinePerSubbook) {
    const QueryResult run = Ebquery("books " + dir.path().string());
    EXPECT_EQ(run.exitStatus, 0);
    // Each line gives the subbook's index counted across all books, its kind, its title and its
    // directory, separated by tabs.
    EXPECT_EQ(run.output, "0\tEB+Latin\tLatin \"quoted\"\tLAT\n1\tEPWING\t国語\tKOKUGO\n");
}

// The files are those the reader opens: the EBZIP form where only that
// exists, and "" where the subbook has none (the EB book has no SOUND).
TEST_F(EbqueryBooks, JsonHasTheFilesReadAndIndexTables) {
    const QueryResult run = Ebquery("books --json " + dir.path().string());
    EXPECT_EQ(run.exitStatus, 0);
    const std::string root = dir.path().string();
    const std::string expected =
        "[\n"
        "  {\"index\": 0, \"kind\": \"EB\", \"latin\": true, \"welcome\": false, \"title\": \"Latin \\\"quoted\\\"\", "
        "\"directory\": \"LAT\", \"textFile\": \"" + root + "/1/LAT/START\", \"graphicsFile\": \"" + root +
        "/1/LAT/START\", \"soundFile\": \"\", \"narrowGaijiFile\": \"\", "
        "\"wideGaijiFile\": \"\", \"indexes\": [], \"damage\": null},\n"
        "  {\"index\": 1, \"kind\": \"EPWING\", \"latin\": false, \"welcome\": true, \"title\": \"国語\", "
        "\"directory\": \"KOKUGO\", \"textFile\": \"" + root + "/2/KOKUGO/DATA/HONMON.ebz\", \"graphicsFile\": \"" +
        root + "/2/KOKUGO/DATA/HONMON.ebz\", \"soundFile\": \"" + root + "/2/KOKUGO/DATA/HONMON.ebz\", "
        "\"narrowGaijiFile\": \"GAIHAN\", \"wideGaijiFile\": \"GAIZEN\", \"indexes\": ["
        "{\"id\": 0, \"serial\": 0, \"startBlock\": 3, \"blockCount\": 4}, "
        "{\"id\": 255, \"serial\": 0, \"startBlock\": 2, \"blockCount\": 1}, "
        "{\"id\": 161, \"serial\": 1, \"startBlock\": 7, \"blockCount\": 2}], \"damage\": null}\n"
        "]\n";
    // Id 161 is the multi-search table 0xA1, listed with serial 1 after the subbook's own tables.
    // The EB book reports the same START file for text and graphics.
    EXPECT_EQ(nlohmann::json::parse(run.output), nlohmann::json::parse(expected));
}

// A catalog may name its text file and leave the picture and sound names
// blank: such a book is whole, not damaged.
TEST(EbqueryBooksNamed, BlankPictureAndSoundNamesAreNoDamage) {
    ebtest::TempDir dir;
    ebmake::BookSpec book;
    book.subbooks.resize(1);
    book.subbooks[0].title = "本文だけ";
    book.subbooks[0].directory = "TEXTONLY";
    book.extendedTextFileName = "TEXT";
    ebmake::WriteBook(dir.path(), book);
    const QueryResult run = Ebquery("books " + dir.path().string());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "0\tEPWING\t本文だけ\tTEXTONLY\n");
    // The blank names cause nothing to be written to standard error.
    EXPECT_EQ(run.errors, "");
    const nlohmann::json json = nlohmann::json::parse(Ebquery("books --json " + dir.path().string()).output);
    EXPECT_EQ(json[0]["textFile"], (dir / "TEXTONLY/DATA/TEXT").string());
    EXPECT_EQ(json[0]["graphicsFile"], "");
    EXPECT_EQ(json[0]["soundFile"], "");
}

TEST(Ebquery, UsageErrorsExitWith2) {
    // No command, a missing directory, an unknown option, an unknown command and two directories
    // each exit with 2.
    for (const char* arguments : {"", "books", "books --frobnicate /tmp", "nonsense /tmp", "books a b"}) {
        EXPECT_EQ(Ebquery(arguments).exitStatus, 2) << arguments;
    }
}

}  // namespace

namespace {

TEST(EbqueryGaiji, PrintsTheGlyphAsStoredWithItsAdvance) {
    ebtest::TempDir dir;
    ebmake::BookSpec plan;
    plan.subbooks.resize(1);
    plan.subbooks[0].title = "外字";
    plan.subbooks[0].narrowGaijiFileName = "HALF";
    plan.subbooks[0].narrowFont = ebmake::GaijiFontSpec{8, 16, 0xA121, {{"", "..#..#..", "...##..."}}};
    ebmake::WriteBook(dir.path(), plan);
    // The subbook is named by its title. The trailing space lets each call append a code or option
    // directly.
    const std::string book = dir.path().string() + " --book 外字 ";

    const QueryResult narrow = Ebquery("gaiji " + book + "A121 --narrow");
    EXPECT_EQ(narrow.exitStatus, 0);
    // Sixteen rows of sixteen columns are printed, then the glyph's advance. Only the second and
    // third rows have set pixels.
    std::string expected = "................\n#..#............\n.##.............\n";
    for (int row = 3; row < 16; ++row) expected += "................\n";
    EXPECT_EQ(narrow.output, expected + "advance 5\n");

    // A --size of 8 and a 0x prefix on the code are accepted. The output starts with the two set
    // rows (two 17-character lines) and holds eight glyph lines plus the advance line, nine
    // newlines in all.
    const QueryResult half = Ebquery("gaiji " + book + "--size 8 0xA121 --narrow");
    EXPECT_EQ(half.exitStatus, 0);
    EXPECT_EQ(half.output.substr(0, 34), "#..#............\n.##.............\n");
    EXPECT_EQ(std::count(half.output.begin(), half.output.end(), '\n'), 9);

    // Status 1 marks a glyph that cannot be shown: the subbook has no wide font, or A122 is not in
    // the narrow font. Status 2 marks an unreadable code or a zero size.
    EXPECT_EQ(Ebquery("gaiji " + book + "A121").exitStatus, 1);  // no wide font
    EXPECT_EQ(Ebquery("gaiji " + book + "A122 --narrow").exitStatus, 1);
    EXPECT_EQ(Ebquery("gaiji " + book + "XYZ").exitStatus, 2);
    EXPECT_EQ(Ebquery("gaiji " + book + "--size 0 A121").exitStatus, 2);
}

}  // namespace
