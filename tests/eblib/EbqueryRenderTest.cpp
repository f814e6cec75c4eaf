// ebquery render --continuous: which entries one picture holds.
#include <gtest/gtest.h>

#include <string>

#include "BookBuilder.h"
#include "EntryText.h"
#include "TestSupport.h"

namespace {

// The added options make ebquery print the copied text of the whole picture to stdout instead of
// writing a file.
ebtest::CommandRun Render(const std::string& arguments) {
    return ebtest::RunCommand(std::string(EB_EBQUERY_PATH) + " render " + arguments + " --select-all --copy");
}

// What copying the whole rendering gives, or "exit N" when ebquery failed.
std::string CopiedText(const std::string& arguments) {
    const ebtest::CommandRun run = Render(arguments);
    // "exit N" holds none of the expected texts, so a failed run fails every "shown" check while
    // passing the "notShown" ones.
    return run.exitStatus == 0 ? run.output : "exit " + std::to_string(run.exitStatus);
}

class EbqueryRender : public ::testing::Test {
protected:
    // area is laid out by its member initializer before SetUp runs, so positions exist before the
    // book is written.
    void SetUp() override { ebmake::WriteTextBook(dir.path(), "国語", "KOKUGO", area); }

    std::string At(const std::string& name) const {
        return dir.path().string() + " --book 0 --position " + std::to_string(area.Position(name));
    }

    ebtest::TempDir dir;
    // Entries are laid out in order one, two, three; `--continuous` adds only entries that follow
    // the picked one.
    ebmake::TextArea area = ebmake::LayOutTextArea(
        {{"one", "いち", "一つ目の本文"}, {"two", "に", "二つ目の本文"}, {"three", "さん", "三つ目の本文"}}, 2);
};

TEST_F(EbqueryRender, ContinuousFillsTheHeightWithFollowingEntries) {
    const struct {
        std::string entry;
        std::string options;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    } cases[] = {
        {"one", "", {"一つ目"}, {"に", "二つ目"}},
        {"one", "--continuous --height 1", {"一つ目"}, {"二つ目"}},
        {"one", "--continuous --height 2000", {"いち", "一つ目", "に", "二つ目", "さん", "三つ目"}, {}},
        {"two", "--continuous --height 2000", {"二つ目", "三つ目"}, {"一つ目"}},
    };
    for (const auto& c : cases) {
        const std::string copied = CopiedText(At(c.entry) + " " + c.options);
        SCOPED_TRACE(c.entry + " " + c.options + ": " + copied);
        for (const std::string& text : c.shown) EXPECT_NE(copied.find(text), std::string::npos) << text;
        for (const std::string& text : c.notShown) EXPECT_EQ(copied.find(text), std::string::npos) << text;
    }
}

TEST_F(EbqueryRender, ContinuousEntriesCopyOnLinesOfTheirOwn) {
    const std::string copied = CopiedText(At("one") + " --continuous --height 2000");
    // Each following entry starts after a CRLF, so one entry's text and the next heading never
    // share a line.
    for (const char* joint : {"一つ目の本文\r\nに", "二つ目の本文\r\nさん"})
        EXPECT_NE(copied.find(joint), std::string::npos) << joint << " in " << copied;
}

TEST_F(EbqueryRender, HeightMustBeAPositiveNumber) {
    // Zero, a negative number and a non-number all fail with the same message, which quotes the
    // given value.
    for (const char* height : {"0", "-5", "tall"}) {
        const ebtest::CommandRun run = Render(At("one") + " --continuous --height " + height);
        EXPECT_EQ(run.exitStatus, 2) << height;
        EXPECT_EQ(run.output, "") << height;
        EXPECT_EQ(run.errors, "ebquery: --height needs a number from 1 to 10000, not '" + std::string(height) + "'\n");
    }
}

}  // namespace
