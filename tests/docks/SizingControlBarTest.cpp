// The docking windows in a small frame like the viewer's: two sizing bars at
// the left of a central widget, with the sizes and layout kept in a settings
// file of the test's own.
#include <array>

#include <gtest/gtest.h>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "SizingControlBar.h"

namespace {

using eb::SizingControlBar;
using Placement = SizingControlBar::Placement;

constexpr Placement kPlacements[] = {Placement::HorizontalEdge, Placement::VerticalEdge, Placement::Floating};

struct Frame {
    QMainWindow window;
    SizingControlBar* candidates = AddBar("候補ｳｨﾝﾄﾞｳ", 1);
    SizingControlBar* bookmarks = AddBar("ﾌﾞｯｸﾏｰｸｳｨﾝﾄﾞｳ", 2);
    QToolBar* tools = window.addToolBar("ﾂｰﾙ");

    Frame() {
        window.setCentralWidget(new QLabel("content"));
        tools->setObjectName("ToolBar");
        window.resize(900, 700);
    }

    SizingControlBar* AddBar(const QString& title, int id) {
        auto* bar = new SizingControlBar(title, id, &window);
        bar->setWidget(new QLabel(title));
        window.addDockWidget(Qt::LeftDockWidgetArea, bar);
        return bar;
    }

    void Show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// The frame lays its docks out on the next turn of the event loop; wait
// until the bar has the size asked for (or give up and let the test say so).
bool Reaches(const QWidget& bar, auto extent, int wanted) {
    return QTest::qWaitFor([&] { return extent(bar.size()) == wanted; }, 2000);
}
int Width(QSize size) { return size.width(); }
int Height(QSize size) { return size.height(); }

class Docks : public testing::Test {
protected:
    QTemporaryDir dir_;
    QString path_ = dir_.filePath("settings.ini");
    QSettings settings_{path_, QSettings::IniFormat};
};

TEST_F(Docks, WithoutASavedStateEveryPlacementStartsAt200By200) {
    Frame frame;
    EXPECT_FALSE(eb::RestoreDockState(frame.window, settings_));
    for (SizingControlBar* bar : {frame.candidates, frame.bookmarks}) {
        for (Placement placement : kPlacements) EXPECT_EQ(bar->BarSize(placement), QSize(200, 200));
        EXPECT_EQ(bar->MinimumBarSize(Placement::HorizontalEdge), QSize(33, 32));
        EXPECT_EQ(bar->MinimumBarSize(Placement::VerticalEdge), QSize(33, 32));
        EXPECT_EQ(bar->MinimumBarSize(Placement::Floating), QSize(37, 32));
    }
    frame.Show();
    EXPECT_EQ(frame.window.dockWidgetArea(frame.candidates), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame.window.dockWidgetArea(frame.bookmarks), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(Reaches(*frame.candidates, Width, 200)) << frame.candidates->width();
    EXPECT_TRUE(Reaches(*frame.bookmarks, Width, 200)) << frame.bookmarks->width();

    frame.window.addDockWidget(Qt::TopDockWidgetArea, frame.bookmarks);
    EXPECT_TRUE(Reaches(*frame.bookmarks, Height, 200)) << frame.bookmarks->height();
    frame.candidates->setFloating(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.candidates->size() == QSize(200, 200); }, 2000))
        << frame.candidates->width() << "x" << frame.candidates->height();
}

// The user drags the frame's splitter on the inner edge of the left dock
// area and then floats, resizes, docks and moves the bar: each placement
// gets back the size it had.
TEST_F(Docks, EachPlacementKeepsItsOwnSize) {
    Frame frame;
    frame.Show();
    SizingControlBar& bar = *frame.candidates;
    ASSERT_TRUE(Reaches(bar, Width, 200));

    const QRect docked = bar.geometry();
    const QPoint edge(docked.right() + 3, docked.center().y());
    QTest::mousePress(&frame.window, Qt::LeftButton, {}, edge);
    QTest::mouseMove(&frame.window, edge + QPoint(60, 0));
    // The frame follows the splitter on its next timer tick.
    ASSERT_TRUE(Reaches(bar, Width, 260)) << bar.width();
    QTest::mouseRelease(&frame.window, Qt::LeftButton, {}, edge + QPoint(60, 0));
    EXPECT_EQ(bar.BarSize(Placement::VerticalEdge).width(), 260);

    bar.setFloating(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.size() == QSize(200, 200); }, 2000));
    bar.resize(310, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.BarSize(Placement::Floating) == QSize(310, 150); }, 2000));

    bar.setFloating(false);
    EXPECT_TRUE(Reaches(bar, Width, 260)) << bar.width();
    frame.window.addDockWidget(Qt::BottomDockWidgetArea, &bar);
    EXPECT_TRUE(Reaches(bar, Height, 200)) << bar.height();
    bar.setFloating(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.size() == QSize(310, 150); }, 2000));
    bar.setFloating(false);
    EXPECT_TRUE(Reaches(bar, Height, 200)) << bar.height();
    frame.window.addDockWidget(Qt::RightDockWidgetArea, &bar);
    EXPECT_TRUE(Reaches(bar, Width, 260)) << bar.width();
    EXPECT_EQ(bar.BarSize(Placement::HorizontalEdge).height(), 200);
}

std::array<QSize, 3> SizesOf(const SizingControlBar& bar) {
    return {bar.BarSize(Placement::HorizontalEdge), bar.BarSize(Placement::VerticalEdge),
            bar.BarSize(Placement::Floating)};
}

TEST_F(Docks, SavedSizesAndLayoutComeBack) {
    std::array<QSize, 3> candidateSizes, bookmarkSizes;
    {
        Frame frame;
        frame.Show();
        frame.window.addDockWidget(Qt::TopDockWidgetArea, frame.bookmarks);
        frame.bookmarks->SetBarSize(Placement::HorizontalEdge, {500, 150});
        frame.candidates->SetBarSize(Placement::VerticalEdge, {240, 300});
        frame.candidates->SetBarSize(Placement::Floating, {320, 180});
        ASSERT_TRUE(Reaches(*frame.bookmarks, Height, 150));
        ASSERT_TRUE(Reaches(*frame.candidates, Width, 240));
        candidateSizes = SizesOf(*frame.candidates);
        bookmarkSizes = SizesOf(*frame.bookmarks);
        eb::SaveDockState(frame.window, settings_);
    }
    settings_.sync();
    const QSettings stored(path_, QSettings::IniFormat);
    const std::pair<const char*, int> values[] = {
        {"DockState-SCBar-1/sizeHorzCX", candidateSizes[0].width()},
        {"DockState-SCBar-1/sizeHorzCY", candidateSizes[0].height()},
        {"DockState-SCBar-1/sizeVertCX", 240},
        {"DockState-SCBar-1/sizeVertCY", candidateSizes[1].height()},
        {"DockState-SCBar-1/sizeFloatCX", 320},
        {"DockState-SCBar-1/sizeFloatCY", 180},
        {"DockState-SCBar-2/sizeHorzCY", 150},
    };
    for (const auto& [key, value] : values) EXPECT_EQ(stored.value(key).toInt(), value) << key;
    EXPECT_FALSE(stored.value("DockState").toByteArray().isEmpty());

    Frame frame;
    ASSERT_TRUE(eb::RestoreDockState(frame.window, settings_));
    EXPECT_EQ(SizesOf(*frame.candidates), candidateSizes);
    EXPECT_EQ(SizesOf(*frame.bookmarks), bookmarkSizes);
    frame.Show();
    EXPECT_EQ(frame.window.dockWidgetArea(frame.bookmarks), Qt::TopDockWidgetArea);
    EXPECT_TRUE(Reaches(*frame.bookmarks, Height, 150)) << frame.bookmarks->height();
    EXPECT_TRUE(Reaches(*frame.candidates, Width, 240)) << frame.candidates->width();
    frame.candidates->setFloating(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.candidates->size() == QSize(320, 180); }, 2000));
}

// Values edited by hand: below the minimum, negative, no number, far too
// large, missing.
TEST_F(Docks, LoadedSizesAreRaisedToTheMinimumAndKeptSane) {
    settings_.beginGroup("DockState-SCBar-1");
    settings_.setValue("sizeHorzCX", 5);
    settings_.setValue("sizeHorzCY", "-40");
    settings_.setValue("sizeVertCX", "wide");
    settings_.setValue("sizeVertCY", "4294967396");  // past any int
    settings_.setValue("sizeFloatCX", "10");
    settings_.endGroup();
    settings_.setValue("Other-SCBar-2/sizeVertCX", 300);

    Frame frame;
    frame.candidates->SetBarSize(Placement::Floating, {210, 220});
    eb::LoadAllBarSizes(frame.window, settings_, eb::kDockStateProfile);
    EXPECT_EQ(frame.candidates->BarSize(Placement::HorizontalEdge), QSize(33, 32));
    EXPECT_EQ(frame.candidates->BarSize(Placement::VerticalEdge), QSize(200, SizingControlBar::kMaximumBarExtent));
    EXPECT_EQ(frame.candidates->BarSize(Placement::Floating), QSize(37, 220));
    // Nothing stored for this bar under this profile: it keeps its sizes.
    for (Placement placement : kPlacements) EXPECT_EQ(frame.bookmarks->BarSize(placement), QSize(200, 200));

    frame.bookmarks->LoadBarSizes(settings_, "Other");
    EXPECT_EQ(frame.bookmarks->BarSize(Placement::VerticalEdge), QSize(300, 200));
}

// The layout was saved by a frame with one more bar, or one more toolbar,
// than this one has: neither the layout nor the sizes are used.
TEST_F(Docks, ALayoutNamingAMissingBarIsIgnored) {
    for (bool extraIsToolBar : {false, true}) {
        SCOPED_TRACE(extraIsToolBar ? "toolbar" : "docking window");
        settings_.clear();
        {
            Frame frame;
            if (extraIsToolBar) {
                frame.window.addToolBar("Extra")->setObjectName("Extra");
            } else {
                frame.window.addDockWidget(Qt::RightDockWidgetArea, frame.AddBar("Extra", 3));
            }
            frame.Show();
            frame.window.addDockWidget(Qt::TopDockWidgetArea, frame.candidates);
            frame.candidates->SetBarSize(Placement::VerticalEdge, {300, 300});
            eb::SaveDockState(frame.window, settings_);
        }
        Frame frame;
        EXPECT_FALSE(eb::RestoreDockState(frame.window, settings_));
        for (Placement placement : kPlacements) EXPECT_EQ(frame.candidates->BarSize(placement), QSize(200, 200));
        frame.Show();
        EXPECT_EQ(frame.window.dockWidgetArea(frame.candidates), Qt::LeftDockWidgetArea);
        EXPECT_TRUE(Reaches(*frame.candidates, Width, 200)) << frame.candidates->width();
    }
}

// A layout whose list of names is gone, or that is no layout at all, leaves
// the frame as it was built.
TEST_F(Docks, AnUntrustworthyLayoutIsNotUsed) {
    {
        Frame frame;
        frame.window.addDockWidget(Qt::TopDockWidgetArea, frame.candidates);
        eb::SaveDockState(frame.window, settings_);
    }
    const QByteArray layout = settings_.value("DockState").toByteArray();
    const std::pair<QVariant, QVariant> cases[] = {
        {layout, QVariant()},                                       // no names beside it
        {"garbage", QStringList{"SCBar-1", "SCBar-2", "ToolBar"}},  // no layout
        {layout.left(layout.size() / 2), QStringList{"SCBar-1"}},   // cut short
    };
    for (const auto& [state, names] : cases) {
        settings_.setValue("DockState", state);
        if (names.isValid()) {
            settings_.setValue("DockState-Bars", names);
        } else {
            settings_.remove("DockState-Bars");
        }
        Frame frame;
        EXPECT_FALSE(eb::RestoreDockState(frame.window, settings_)) << state.toByteArray().size();
        frame.Show();
        EXPECT_EQ(frame.window.dockWidgetArea(frame.candidates), Qt::LeftDockWidgetArea);
        EXPECT_TRUE(Reaches(*frame.candidates, Width, 200)) << frame.candidates->width();
    }
}

}  // namespace
