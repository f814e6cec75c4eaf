// ebquery navigate as a user runs it: the rules of scrolling and of the
// history, read off the lines it prints after every step.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "EntryText.h"
#include "TestSupport.h"

namespace {

constexpr int kEntries = 300;
constexpr int kHeight = 200;
constexpr int kLineStep = 15;             // the default scroll unit
constexpr int kPageStep = kHeight - 2 * 14;  // less twice the default font size

// What one printed line says.
struct State {
    int vertical, contentHeight, top, history, entries;
};

std::string Name(int i) { return "e" + std::to_string(i); }

class EbqueryNavigate : public testing::Test {
protected:
    void SetUp() override {
        std::vector<ebmake::EntrySource> sources;
        for (int i = 0; i < kEntries; ++i) sources.push_back({Name(i), "見出し" + std::to_string(i), "本文" + std::to_string(i)});
        area = ebmake::LayOutTextArea(sources, 2);
        ebmake::WriteTextBook(dir.path(), "移動", "MOVE", area);
    }

    int At(int i) const { return static_cast<int>(area.Position(Name(i))); }

    ebtest::CommandRun Navigate(int entry, const std::string& more) {
        return ebtest::RunCommand(std::string(EB_EBQUERY_PATH) + " navigate '" + dir.path().string() +
                                  "' --book 0 --position " + std::to_string(At(entry)) + " " + more);
    }

    std::vector<State> States(int entry, const std::string& steps) {
        const ebtest::CommandRun run = Navigate(entry, "--height " + std::to_string(kHeight) + " --steps '" + steps + "'");
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        std::vector<State> states;
        std::istringstream lines(run.output);
        for (State s; lines >> s.vertical >> s.contentHeight >> s.top >> s.history >> s.entries;) states.push_back(s);
        return states;
    }

    ebtest::TempDir dir;
    ebmake::TextArea area;
};

TEST_F(EbqueryNavigate, ScrollingReachesLaterEntriesAndStopsAtTheEnds) {
    const std::vector<State> states = States(0, "down 2,page-down,up,page-down 400,page-up 400");
    ASSERT_EQ(states.size(), 1u + 2 + 1 + 1 + 400 + 400);
    // The first showing fills the window with the entries after the first.
    EXPECT_EQ(states[0].vertical, 0);
    EXPECT_EQ(states[0].top, At(0));
    EXPECT_GT(states[0].entries, 1);
    EXPECT_GE(states[0].contentHeight, kHeight);
    // Line and page steps; the first entry is taller than the steps so far
    // and stays laid out, so the positions add up.
    EXPECT_EQ(states[1].vertical, kLineStep);
    EXPECT_EQ(states[2].vertical, 2 * kLineStep);
    EXPECT_EQ(states[3].vertical, 2 * kLineStep + kPageStep);
    EXPECT_EQ(states[4].vertical, kLineStep + kPageStep);
    size_t most = 0;
    for (size_t i = 1; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(states[i].vertical + kHeight, std::max(states[i].contentHeight, kHeight));  // never past the end
        EXPECT_EQ(states[i].history, 0);
        most = std::max(most, size_t(states[i].entries));
        if (i > 4 && i <= 404) {
            EXPECT_GE(states[i].top, states[i - 1].top);  // going down
        }
        if (i > 405) {
            EXPECT_LE(states[i].top, states[i - 1].top);  // going up
        }
    }
    // Entries far out of view were dropped on the way.
    EXPECT_LT(most, size_t(kEntries / 10));
    const State& bottom = states[404];
    EXPECT_EQ(bottom.vertical, bottom.contentHeight - kHeight);
    EXPECT_GT(bottom.top, At(kEntries - 10));
    EXPECT_EQ(states[403].vertical, bottom.vertical);  // stopped there
    EXPECT_EQ(states.back().vertical, 0);
    EXPECT_EQ(states.back().top, At(0));
}

TEST_F(EbqueryNavigate, BackAndForwardFollowTheHistory) {
    const std::vector<State> states = States(10, "page-down,show " + std::to_string(At(50)) + ",back,forward,back,back");
    ASSERT_EQ(states.size(), 7u);
    const std::array<int, 7> history = {0, 0, 1, 2, 1, 2, 2};  // 1: a previous slot, 2: a next one
    for (size_t i = 0; i < states.size(); ++i) EXPECT_EQ(states[i].history, history[i]) << i;
    EXPECT_GT(states[1].top, At(10));
    EXPECT_EQ(states[2].top, At(50));
    EXPECT_EQ(states[2].vertical, 0);
    // Back returns to the entry that was at the top of the window, scrolled
    // as it was inside that entry; back at the oldest slot stays there.
    for (const size_t back : {3u, 5u, 6u}) {
        EXPECT_EQ(states[back].top, states[1].top) << back;
        EXPECT_EQ(states[back].vertical, states[3].vertical) << back;
    }
    EXPECT_EQ(states[4].top, At(50));
}

TEST_F(EbqueryNavigate, BadArgumentsExitTwoNamingTheFault) {
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--steps 'down 2,sideways 3'", "unknown step 'sideways 3'"},
        {"--steps 'down x'", "bad count in step 'down x'"},
        {"--steps 'page-up 0'", "bad count in step 'page-up 0'"},
        {"--steps 'down 2 3'", "bad count in step 'down 2 3'"},
        {"--steps 'show'", "bad position in step 'show'"},
        {"--height 0", "--height needs a number from 1 to 10000, not '0'"},
        {"--height tall", "--height needs a number from 1 to 10000, not 'tall'"},
        {"--width 3", "unknown option '--width'"},
    };
    for (const auto& c : cases) {
        const ebtest::CommandRun run = Navigate(0, c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << c.arguments;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.arguments << ": " << run.errors;
        EXPECT_EQ(run.output, "") << c.arguments;
    }
}

}  // namespace
