// The loaded values as the main frame applies them: its placement, the
// book and the search method to select.
#include <gtest/gtest.h>

#include <QWidget>

#include "FrameSettings.h"

namespace {

using eb::CurrentSetting;
using eb::WindowPlacement;
using eb::WindowRect;

TEST(FrameSettings, TheFrameTakesItsSavedPlaceAndState) {
    QWidget frame;
    frame.setGeometry(5, 6, 300, 200);
    eb::ApplyWindowPlacement(frame, WindowPlacement{WindowRect{40, 30, 640, 480}, false});
    EXPECT_EQ(frame.geometry(), QRect(40, 30, 640, 480));
    EXPECT_FALSE(frame.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(eb::CaptureWindowPlacement(frame), (WindowPlacement{WindowRect{40, 30, 640, 480}, false}));

    eb::ApplyWindowPlacement(frame, WindowPlacement{std::nullopt, true});
    EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
}

TEST(FrameSettings, WithoutASavedPlaceTheFrameStaysWhereItIs) {
    QWidget frame;
    frame.setGeometry(5, 6, 300, 200);
    eb::ApplyWindowPlacement(frame, WindowPlacement{});
    EXPECT_EQ(frame.geometry(), QRect(5, 6, 300, 200));
    EXPECT_FALSE(frame.windowState() & Qt::WindowMaximized);
}

TEST(FrameSettings, AMaximisedFrameRemembersItsNormalPlace) {
    QWidget frame;
    frame.setGeometry(40, 30, 640, 480);
    frame.showMaximized();
    const WindowPlacement placement = eb::CaptureWindowPlacement(frame);
    EXPECT_TRUE(placement.maximized);
    EXPECT_EQ(placement.normal, (WindowRect{40, 30, 640, 480}));
}

TEST(FrameSettings, TheSavedMethodOrTheFirstOneOffered) {
    const std::vector<int> offered = {2, 1, 3, 127};
    const std::tuple<std::vector<int>, std::optional<int32_t>, int> cases[] = {
        {offered, 3, 2},             // offered: its row
        {offered, 6, 0},             // a menu the book does not have: the first method
        {offered, std::nullopt, 0},  // nothing saved: the first method
        {offered, 0, 0},             // "none" is no row of the list
        {{}, 1, -1},                 // an empty list has nothing to select
    };
    for (const auto& [codes, mode, row] : cases) {
        EXPECT_EQ(eb::MethodRowToSelect(codes, CurrentSetting{std::nullopt, mode}), row) << mode.value_or(-1);
    }
}

TEST(FrameSettings, TheSavedBookIsFoundByItsTitle) {
    eb::SubbookTable subbooks;
    for (const char16_t* title : {u"英和", u"和英"}) {
        eb::SubbookRecord record;
        record.title = title;
        ASSERT_EQ(subbooks.Add(record), eb::Status::Ok);
    }
    EXPECT_EQ(eb::BookToSelect(subbooks, CurrentSetting{u"和英", std::nullopt}), 1);
    EXPECT_EQ(eb::BookToSelect(subbooks, CurrentSetting{u"国語", std::nullopt}), -1);
    EXPECT_EQ(eb::BookToSelect(subbooks, CurrentSetting{}), -1);
}

}  // namespace
