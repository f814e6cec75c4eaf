// ebquery show and dump as a user runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "BookBuilder.h"
#include "EntryText.h"
#include "TestSupport.h"

namespace {

using QueryRun = ebtest::CommandRun;

// Runs the built ebquery program on a one-subbook text book in a temporary directory and checks
// its output and exit status for show and dump. Ebquery joins the program path and the argument
// string into one command for RunCommand. The EbqueryEntries fixture lays out two entries from
// block 3 and writes them as a book titled 国語. Its Show helper asks for one entry by subbook 0 and
// position. Positions are read back from the layout, so the expected outputs follow the layout
// rather than fixed offsets.
QueryRun Ebquery(const std::string& arguments) {
    return ebtest::RunCommand(std::string(EB_EBQUERY_PATH) + " " + arguments);
}

class EbqueryEntries : public ::testing::Test {
protected:
    // SetUp runs after member initialization, so `area` is already laid out when the book is
    // written from it.
    void SetUp() override { ebmake::WriteTextBook(dir.path(), "国語", "KOKUGO", area); }

    // `more` is appended as it stands, so extra options must begin with a space. Only standard
    // output comes back, not the exit status.
    std::string Show(uint32_t position, const std::string& more = "") {
        return Ebquery("show " + dir.path().string() + " --book 0 --position " + std::to_string(position) + more).output;
    }

    // Entry "ai" holds a reference to "koi", a line break and gaiji A121, so one entry exercises
    // text, link and gaiji output.
    ebmake::TextArea area = ebmake::LayOutTextArea(
        {{"ai", "あい", "人を{ref koi}→こい{/ref}\n{gaiji A121}字"}, {"koi", "こい", "恋"}}, 3);
    ebtest::TempDir dir;
};

TEST_F(EbqueryEntries, ShowPrintsTheEntryAsText) {
    const uint32_t ai = area.Position("ai");
    EXPECT_EQ(Show(ai), "あい\n人を→こい\n[FA121]字\n");
    EXPECT_EQ(Show(ai, " --heading"), "あい\n");
    // The subbook may be named by its title instead of its index, and here --book comes after
    // --position.
    const QueryRun byTitle = Ebquery("show " + dir.path().string() + " --position " + std::to_string(ai) + " --book 国語");
    EXPECT_EQ(byTitle.exitStatus, 0);
    EXPECT_EQ(byTitle.output, "あい\n人を→こい\n[FA121]字\n");
}

TEST_F(EbqueryEntries, ShowJsonNamesEveryItem) {
    const std::string koi = std::to_string(area.Position("koi"));
    // Both sides are parsed, so spacing and key order in the expected text do not matter. The
    // gaiji code 41249 is 0xA121 in decimal, and the reference target is koi's position.
    EXPECT_EQ(nlohmann::json::parse(Show(area.Position("ai"), " --json")), nlohmann::json::parse(
              "[\n"
              "  {\"type\": \"setAttributes\", \"mask\": 2097167, \"values\": 0},\n"
              "  {\"type\": \"setAttributes\", \"mask\": 268435456, \"values\": 268435456},\n"
              "  {\"type\": \"text\", \"text\": \"あい\"},\n"
              "  {\"type\": \"setAttributes\", \"mask\": 268435456, \"values\": 0},\n"
              "  {\"type\": \"lineBreak\"},\n"
              "  {\"type\": \"text\", \"text\": \"人を\"},\n"
              "  {\"type\": \"referenceStart\", \"target\": " + koi + "},\n"
              "  {\"type\": \"setAttributes\", \"mask\": 65776, \"values\": 65552},\n"
              "  {\"type\": \"text\", \"text\": \"→こい\"},\n"
              "  {\"type\": \"linkEnd\", \"code\": 65531},\n"
              "  {\"type\": \"setAttributes\", \"mask\": 65776, \"values\": 0},\n"
              "  {\"type\": \"lineBreak\"},\n"
              "  {\"type\": \"gaijiChar\", \"code\": 41249, \"width\": 2},\n"
              "  {\"type\": \"text\", \"text\": \"字\"}\n"
              "]\n"));
}

TEST_F(EbqueryEntries, DumpWalksTheTextArea) {
    const QueryRun run = Ebquery("dump " + dir.path().string() + " --book 0");
    EXPECT_EQ(run.exitStatus, 0);
    // Block 3, where the area was laid out, starts 2 * 2048 = 4096 bytes in. Each entry prints as
    // @position, its text and a form-feed line.
    const uint32_t areaStart = 2 * 2048;
    EXPECT_EQ(run.output, "@" + std::to_string(areaStart) + "\nあい\n人を→こい\n[FA121]字\n\f\n@" +
                              std::to_string(area.Position("koi")) + "\nこい\n恋\n\f\n");
}

// Exit 2 covers missing options, a non-numeric or negative position, an unknown option, a subbook
// index or title that does not exist, and an unusable position. For dump it also covers a missing
// --book, --json and subbook 1 of a one-subbook book.
TEST_F(EbqueryEntries, UsageErrorsAndFailuresExitWith2) {
    const std::string book = dir.path().string();
    for (const std::string& arguments :
         {"show " + book, "show " + book + " --book 0", "show " + book + " --book 0 --position x",
          "show " + book + " --book 0 --position -4", "show " + book + " --book 0 --position 4098 --frobnicate",
          "show " + book + " --book 7 --position 4098", "show " + book + " --book 書 --position 4098",
          "show " + book + " --book 0 --position 6000", "dump " + book, "dump " + book + " --book 0 --json",
          "dump " + book + " --book 1"}) {
        EXPECT_EQ(Ebquery(arguments).exitStatus, 2) << arguments;
    }
}

}  // namespace
