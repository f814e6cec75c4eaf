// Showing positions, the history ring and references that move the display,
// over a book of many short entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Catalog.h"
#include "DisplayTestSupport.h"
#include "EntryText.h"
#include "TestSupport.h"

using namespace displaytest;

namespace {

constexpr uint32_t kTextStart = 2;
constexpr int kEntries = 300;

std::string Name(int i) { return "e" + std::to_string(i); }

// Entries e0 … e299; e0 refers to e5. The book has a welcome page.
class NavigationBook : public testing::Test {
protected:
    NavigationBook() {
        std::vector<ebmake::EntrySource> sources;
        for (int i = 0; i < kEntries; ++i)
            sources.push_back({Name(i), "見出し" + std::to_string(i),
                               i == 0 ? "{ref e5}五へ{/ref}" : "本文" + std::to_string(i)});
        area = ebmake::LayOutTextArea(sources, kTextStart);
        ebmake::BookSpec plan;
        ebmake::SubbookSpec subbook;
        subbook.title = "移動辞典";
        subbook.directory = "MOVE";
        ebmake::AddTextArea(subbook, area);
        plan.subbooks = {subbook};
        std::vector<uint8_t> welcome = {0x1F, 0x02};
        const std::vector<uint8_t> text = ebmake::EncodeText("ようこそ");
        welcome.insert(welcome.end(), text.begin(), text.end());
        welcome.insert(welcome.end(), {0x1F, 0x03});
        plan.welcome = ebmake::WelcomeFile(welcome);
        ebmake::WriteBook(dir.path(), plan);

        display.SetWindow(&window);
        EXPECT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        EXPECT_EQ(display.book().SelectSubbook(0), eb::Status::Ok);
        display.book().SetOutputOptions(eb::kOutputAll);
    }

    int32_t At(int i) const { return static_cast<int32_t>(area.Position(Name(i))); }
    // The position of the entry at the top of the window; -1 for content
    // without one (a welcome page).
    int32_t Shown() const {
        const uint32_t first = display.lines().empty() ? eb::kNoEntryPosition : display.lines().front().entryPosition;
        return first == eb::kNoEntryPosition ? -1 : static_cast<int32_t>(first);
    }

    ebtest::TempDir dir;
    ebmake::TextArea area;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::EBDisplay display{context};
    FixedWindow window{{400, 300}};
};

enum class Op { Show, Welcome, Hit, Back, Forward };

struct HistoryStep {
    Op op;
    int entry;      // Show: the entry; Hit: the hit index
    int expected;   // the entry shown afterwards, -1 for the welcome page
    unsigned state; // HistoryState afterwards
};

TEST_F(NavigationBook, HistoryFollowsItsRules) {
    context.hits.hits().emplace_back().textPosition = static_cast<uint32_t>(At(7));
    const HistoryStep steps[] = {
        {Op::Back, 0, -1, 0},                             // nothing shown yet
        {Op::Show, 0, 0, 0},
        {Op::Back, 0, 0, 0},                              // Back at the oldest does nothing
        {Op::Show, 0, 0, 0},                              // the same position twice keeps one slot
        {Op::Show, 1, 1, eb::kHasPrevious},
        {Op::Show, 1, 1, eb::kHasPrevious},
        {Op::Forward, 0, 1, eb::kHasPrevious},            // Forward at the newest does nothing
        {Op::Back, 0, 0, eb::kHasNext},
        {Op::Forward, 0, 1, eb::kHasPrevious},
        {Op::Back, 0, 0, eb::kHasNext},
        {Op::Show, 2, 2, eb::kHasPrevious},               // showing cuts the forward history
        {Op::Back, 0, 0, eb::kHasNext},
        {Op::Welcome, 0, -1, eb::kHasPrevious},           // the welcome page takes no slot
        {Op::Back, 0, 0, 0},
        {Op::Forward, 0, 0, 0},
        {Op::Hit, 0, 7, eb::kHasPrevious | eb::kHasCurrentHit},
        {Op::Back, 0, 0, eb::kHasNext},                   // stepping forgets the hit
        {Op::Forward, 0, 7, eb::kHasPrevious},
    };
    display.Back();
    for (size_t i = 0; i < std::size(steps); ++i) {
        const HistoryStep& step = steps[i];
        switch (step.op) {
            case Op::Show: EXPECT_EQ(display.ShowPosition(0, At(step.entry)), eb::Status::Ok); break;
            case Op::Welcome: EXPECT_EQ(display.ShowPosition(0, -1), eb::Status::Ok); break;
            case Op::Hit: EXPECT_EQ(display.ShowHit(size_t(step.entry)), eb::Status::Ok); break;
            case Op::Back: EXPECT_EQ(display.Back(), eb::Status::Ok); break;
            case Op::Forward: EXPECT_EQ(display.Forward(), eb::Status::Ok); break;
        }
        EXPECT_EQ(Shown(), step.expected < 0 ? -1 : At(step.expected)) << "step " << i;
        EXPECT_EQ(display.HistoryState(), step.state) << "step " << i;
    }
    EXPECT_EQ(display.ShowHit(1), eb::Status::IndexOutOfRange);
}

// Once the ring of 20 has wrapped, the emptied slot after the current one
// leaves 18 steps back; before that, Back reaches the first entry shown.
TEST_F(NavigationBook, BackStopsAfterEighteenStepsOnceTheRingWrapped) {
    for (const int shown : {5, 25}) {
        for (int i = 0; i < shown; ++i) ASSERT_EQ(display.ShowPosition(0, At(i)), eb::Status::Ok);
        int steps = 0;
        while (display.HistoryState() & eb::kHasPrevious) {
            ASSERT_EQ(display.Back(), eb::Status::Ok);
            ASSERT_EQ(Shown(), At(shown - 2 - steps));
            ++steps;
        }
        EXPECT_EQ(steps, shown == 5 ? 4 : 18);
        EXPECT_EQ(display.Back(), eb::Status::Ok);
        EXPECT_EQ(Shown(), At(shown - 1 - steps));
        for (int i = 0; i < steps; ++i) ASSERT_EQ(display.Forward(), eb::Status::Ok);
        EXPECT_EQ(Shown(), At(shown - 1));
        EXPECT_FALSE(display.HistoryState() & eb::kHasNext);
    }
}

// The history keeps how far into the entry the window was scrolled.
TEST_F(NavigationBook, BackReturnsToTheScrollPosition) {
    ASSERT_EQ(display.ShowPosition(0, At(3), 10), eb::Status::Ok);
    ASSERT_EQ(display.ShowPosition(0, At(4)), eb::Status::Ok);
    ASSERT_EQ(display.Back(), eb::Status::Ok);
    EXPECT_EQ(display.history()[size_t(display.historyIndex())].vertical, 10);
    EXPECT_EQ(Shown(), At(3));
    EXPECT_EQ(display.ShowPosition(0, At(3), 100000), eb::Status::NoSurface);
}

TEST_F(NavigationBook, ClickOnAReferenceShowsItsTarget) {
    ASSERT_EQ(display.ShowPosition(0, At(0)), eb::Status::Ok);
    ASSERT_EQ(display.regions().size(), 1u);
    const QRect link = display.regions()[0].Rect();
    display.Mouse(eb::MouseAction::ButtonUp, link.center());
    EXPECT_EQ(Shown(), At(5));
    EXPECT_EQ(display.HistoryState(), eb::kHasPrevious);
    EXPECT_TRUE(notifier.notices.empty());
    ASSERT_EQ(display.Back(), eb::Status::Ok);
    EXPECT_EQ(Shown(), At(0));
}

}  // namespace

namespace {

// With continuous view off the relayout keeps the entry and the offset into
// it, lays it out in the new font and leaves a history of that one place.
TEST_F(NavigationBook, RelayoutAfterAFontChangeKeepsTheEntryAndResetsTheHistory) {
    display.settings().continuousContentView = false;
    for (const int i : {1, 2, 3}) ASSERT_EQ(display.ShowPosition(0, At(i)), eb::Status::Ok);
    ASSERT_EQ(display.Back(), eb::Status::Ok);
    ASSERT_EQ(display.ScrollTo(10, 0), eb::Status::Ok);
    const int oldHeight = display.contentHeight();
    display.settings().fontSize = 24;
    ASSERT_EQ(display.Relayout(), eb::Status::Ok);
    EXPECT_EQ(Shown(), At(2));
    EXPECT_GT(display.contentHeight(), oldHeight);
    EXPECT_EQ(display.verticalPosition(), 10);
    EXPECT_EQ(display.HistoryState(), 0u);
    EXPECT_EQ(display.historyIndex(), 1);
    EXPECT_EQ(display.history()[1].position, At(2));
    EXPECT_EQ(display.history()[1].vertical, 10);
}

}  // namespace

namespace {

constexpr int kStep = 40;

TEST_F(NavigationBook, ContinuousViewStopsAtTheFirstAndLastEntry) {
    ASSERT_EQ(display.ShowPosition(0, At(kEntries - 1)), eb::Status::Ok);
    const size_t lines = display.lines().size();
    EXPECT_EQ(display.AppendNext(), eb::Status::NothingDecoded);
    EXPECT_EQ(display.lines().size(), lines);
    ASSERT_EQ(display.ShowPosition(0, At(0)), eb::Status::Ok);
    EXPECT_GT(display.contentHeight(), display.pageHeight());  // the window was filled with further entries
    const int height = display.contentHeight();
    EXPECT_EQ(display.PrependPrevious(), eb::Status::NothingDecoded);
    EXPECT_EQ(display.contentHeight(), height);
    ASSERT_EQ(display.ShowPosition(0, At(1)), eb::Status::Ok);
    EXPECT_EQ(display.PrependPrevious(), eb::Status::Ok);
    EXPECT_EQ(Shown(), At(0));
    EXPECT_EQ(display.PrependPrevious(), eb::Status::NothingDecoded);
}

// Scrolling through every entry keeps about a window's worth of lines.
TEST_F(NavigationBook, ScrollingThroughTheBookKeepsTheLinesBounded) {
    ASSERT_EQ(display.ShowPosition(0, At(0)), eb::Status::Ok);
    size_t most = 0;
    int steps = 0;
    eb::Status last = eb::Status::Ok;
    while ((last = display.ScrollBy(kStep)) == eb::Status::Ok) {
        most = std::max(most, display.lines().size());
        ASSERT_LT(++steps, 10000);
    }
    EXPECT_EQ(last, eb::Status::NothingDecoded);
    uint32_t lastEntry = 0;
    for (const eb::LineRecord& line : display.lines())
        if (line.entryPosition != eb::kFurtherLine) lastEntry = line.entryPosition;
    EXPECT_EQ(lastEntry, uint32_t(At(kEntries - 1)));
    EXPECT_EQ(display.verticalPosition(), display.contentHeight() - display.pageHeight());
    EXPECT_LT(most, 3u * size_t(display.pageHeight() / 10));
}

// Down and back up again, the window shows what a fresh display shows at the
// same entry and offset.
TEST_F(NavigationBook, ScrolledAndBackLooksLikeAFreshDraw) {
    ASSERT_EQ(display.ShowPosition(0, At(10)), eb::Status::Ok);
    const auto scroll = [&](int delta) {
        const eb::Status scrolled = display.ScrollBy(delta);
        EXPECT_TRUE(scrolled == eb::Status::Ok || scrolled == eb::Status::NothingDecoded) << int(scrolled);
    };
    for (int i = 0; i < 30; ++i) scroll(kStep);
    for (int i = 0; i < 45; ++i) scroll(-kStep);
    const eb::HistorySlot top = display.history()[size_t(display.historyIndex())];
    EXPECT_LT(top.position, At(10));
    eb::EBDisplay fresh{context};
    fresh.SetWindow(&window);
    fresh.book().SetOutputOptions(eb::kOutputAll);
    ASSERT_EQ(fresh.ShowPosition(0, top.position, top.vertical), eb::Status::Ok);
    EXPECT_EQ(fresh.Picture(), display.Picture());
}

}  // namespace
