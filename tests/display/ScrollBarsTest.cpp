// The scroll descriptions the display keeps in its bars, and the horizontal
// bar that comes and goes with lines wider than the page.
#include <gtest/gtest.h>

#include <vector>

#include "DisplayTestSupport.h"

using namespace displaytest;

namespace {

constexpr QSize kClient{60, 150};  // narrower than a colour swatch

struct Bars : testing::Test {
    Bars() {
        display.SetWindow(&window);
        display.settings().inlineImageAdjust = false;
        display.verticalBarShown = [this] { ++verticalShown; };
        display.horizontalBarShown = [this](bool shown) { horizontalShown.push_back(shown); };
        display.SetScrollBars(&vertical, &horizontal);
    }
    void Lay(eb::DisplayList list) {
        display.ClearContent();
        ASSERT_EQ(display.LayoutEntry(std::move(list)), eb::Status::Ok);
    }

    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::EBDisplay display{context};
    FixedWindow window{kClient};
    RecordingScrollBar vertical{16};
    RecordingScrollBar horizontal{12};
    int verticalShown = 0;
    std::vector<bool> horizontalShown;
};

eb::DisplayList ManyLines() {
    ListBuilder builder;
    for (int i = 0; i < 40; ++i) builder.Text(u"行").Break();
    return builder.Done();
}

TEST_F(Bars, DescriptionsFollowContentAndPosition) {
    EXPECT_TRUE(vertical.shown);
    EXPECT_EQ(verticalShown, 1);
    Lay(ManyLines());
    ASSERT_EQ(display.ScrollTo(30, 0), eb::Status::Ok);
    const int pageWidth = kClient.width() - 16 + 1;
    EXPECT_EQ(vertical.description, (eb::ScrollDescription{0, display.contentHeight(), kClient.height(), 30}));
    EXPECT_EQ(horizontal.description, (eb::ScrollDescription{0, display.widestLine(), pageWidth, 0}));
    EXPECT_FALSE(horizontal.shown);
    EXPECT_TRUE(horizontalShown.empty());
    EXPECT_EQ(display.ScrollTo(display.contentHeight() + 1, 0), eb::Status::NoSurface);
    EXPECT_EQ(vertical.description.position, 30);
    EXPECT_EQ(verticalShown, 1);
}

// A picture wider than the page brings the horizontal bar, which takes its
// height from the page; narrow content hides it again and scrolls back to 0.
TEST_F(Bars, WidePictureShowsTheHorizontalBarAndNarrowContentHidesIt) {
    ListBuilder wide;
    wide.Text(u"絵").Swatch(10, 20, 30).Break();  // the swatch goes on a line of its own
    for (int i = 0; i < 10; ++i) wide.Text(u"行").Break();
    Lay(wide.Done());
    ASSERT_GT(display.widestLine(), kClient.width() - 16 + 1);
    ASSERT_EQ(display.ScrollTo(0, 25), eb::Status::Ok);
    EXPECT_TRUE(horizontal.shown);
    EXPECT_EQ(horizontalShown, std::vector<bool>{true});
    EXPECT_EQ(display.pageHeight(), kClient.height() - 12);
    EXPECT_EQ(vertical.description.page, kClient.height() - 12);
    EXPECT_EQ(horizontal.description.position, 25);

    Lay(ListBuilder().Text(u"短い").Done());
    ASSERT_EQ(display.ScrollTo(0, 25), eb::Status::Ok);
    EXPECT_FALSE(horizontal.shown);
    EXPECT_EQ(horizontalShown, (std::vector<bool>{true, false}));
    EXPECT_EQ(display.horizontalPosition(), 0);
    EXPECT_EQ(horizontal.description.position, 0);
    EXPECT_EQ(vertical.description.page, kClient.height());
}

}  // namespace
