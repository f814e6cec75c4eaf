// The main window offscreen: its bars, menus and windows, commands reaching
// the active view, pop-up lookups, dropped text, the rescan and closing.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "CandidateList.h"
#include "FrameBooks.h"
#include "IniFile.h"
#include "MainFrame.h"
#include "ProgressWindow.h"
#include "SizingControlBar.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

using frametest::kDictionary;
using frametest::kEnglish;
using frametest::WriteBooks;

// Each test starts with the main window shown and both books scanned, and the book list is filled
// by that scan.
class Frame : public frametest::FrameWithBooks {
protected:
    // FindByTitle gives -1 for a title the session does not know, as the cancelled rescan test
    // relies on.
    int Book(const std::u16string& title) const { return session.books.subbooks.FindByTitle(title); }
    QComboBox* BookList() const { return frame->controls().bookList; }
    QComboBox* SearchBox() const { return frame->controls().searchBox; }
    // Pick sets both the book list and the active view so that the two agree. The ASSERT only ends
    // Pick itself, so a refused method still lets the calling test carry on.
    void Pick(const std::u16string& title, int method) {
        BookList()->setCurrentIndex(BookList()->findData(Book(title)));
        frame->ActiveView()->SelectBook(Book(title));
        ASSERT_EQ(frame->ActiveView()->SelectMethod(method), eb::Status::Ok);
    }
    QStringList CandidateHeadings() const {
        QStringList headings;
        const eb::CandidateModel& rows = frame->controls().candidateList->candidates();
        // Column 1 holds the heading; column 0 holds the book name, as the header check below
        // shows.
        for (int row = 0; row < rows.rowCount(); ++row) headings << rows.index(row, 1).data().toString();
        return headings;
    }

};

TEST_F(Frame, BarsWindowsAndMenusArePresent) {
    QStringList bars;
    for (QToolBar* bar : frame->bars()) bars << bar->objectName();
    EXPECT_EQ(bars, QStringList({"ToolBar", "SearchBar", "BookBar", "MethodBar"}));
    // Every bar starts docked at the top.
    for (QToolBar* bar : frame->bars()) EXPECT_EQ(frame->toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(frame->candidateWindow()->windowTitle(), "候補ｳｨﾝﾄﾞｳ");
    EXPECT_EQ(frame->bookmarkWindow()->windowTitle(), "ﾌﾞｯｸﾏｰｸｳｨﾝﾄﾞｳ");
    EXPECT_EQ(frame->dockWidgetArea(frame->candidateWindow()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->bookmarkWindow()), Qt::LeftDockWidgetArea);
    // The printing commands must exist, yet stay disabled.
    for (const char* printing : {"Print", "PrintPreview", "PrintSetup"}) {
        ASSERT_NE(frame->Command(printing), nullptr) << printing;
        EXPECT_FALSE(frame->Command(printing)->isEnabled()) << printing;
    }
    const QStringList headers = {frame->controls().candidateList->model()->headerData(0, Qt::Horizontal).toString(),
                                 frame->controls().candidateList->model()->headerData(1, Qt::Horizontal).toString()};
    EXPECT_EQ(headers, QStringList({"ﾌﾞｯｸ", "候補"}));
    // The books found by the scan, the first one chosen.
    EXPECT_EQ(BookList()->count(), 2);
    EXPECT_EQ(BookList()->currentIndex(), 0);
    EXPECT_GT(frame->controls().methodList->count(), 0);
}

TEST_F(Frame, ViewMenuShowsAndHidesBarsWithTheirChecks) {
    // Each toggle starts checked, and two triggers must bring it back to checked.
    for (const QString name : {"ShowSearchBar", "ShowStatusBar", "ShowCandidateWindow"}) {
        QAction* toggle = frame->Command(name);
        ASSERT_NE(toggle, nullptr) << name.toStdString();
        EXPECT_TRUE(toggle->isChecked()) << name.toStdString();
        toggle->trigger();
        EXPECT_FALSE(toggle->isChecked()) << name.toStdString();
        toggle->trigger();
        EXPECT_TRUE(toggle->isChecked()) << name.toStdString();
    }
    // Index 1 is the search bar, following the order of bar names checked in the first test.
    QToolBar* search = frame->bars()[1];
    frame->Command("ShowSearchBar")->trigger();
    EXPECT_FALSE(search->isVisible());
    search->show();
    EXPECT_TRUE(frame->Command("ShowSearchBar")->isChecked());  // the check follows the bar
}

TEST_F(Frame, DocumentWindowsHaveTheirOwnViewsAndTitles) {
    eb::EBView* first = frame->NewDocumentWindow();
    // A new document window opens maximized and shows the placeholder title until a book is
    // chosen.
    EXPECT_TRUE(frame->documents()->currentSubWindow()->isMaximized());
    EXPECT_EQ(frame->documents()->currentSubWindow()->windowTitle(), "ﾌﾞｯｸは開かれていません");
    // While the child window is maximized, its title appears in brackets in the frame caption;
    // after showNormal below, the brackets go.
    EXPECT_EQ(frame->windowTitle(), "Varnelwick EB Player - [ﾌﾞｯｸは開かれていません]");
    EXPECT_EQ(frame->ActiveView(), first);

    Pick(kDictionary, 1);
    SearchBox()->setEditText("たべる");
    QTest::mouseClick(frame->controls().searchButton, Qt::LeftButton);
    EXPECT_EQ(CandidateHeadings(), QStringList({"たべる【食べる】"}));
    EXPECT_EQ(frame->documents()->currentSubWindow()->windowTitle(), "サンプル和英辞典");
    EXPECT_EQ(frame->windowTitle(), "Varnelwick EB Player - [サンプル和英辞典]");
    frame->documents()->currentSubWindow()->showNormal();
    EXPECT_EQ(frame->windowTitle(), "Varnelwick EB Player - サンプル和英辞典");

    eb::EBView* second = frame->NewDocumentWindow();
    ASSERT_NE(second, first);
    EXPECT_EQ(frame->ActiveView(), second);
    // A new view starts with an empty display and does not copy the content of the first view.
    EXPECT_TRUE(second->display().lines().empty());
    Pick(kEnglish, 1);
    SearchBox()->setEditText("apple");
    // Return in the search box's line edit must run the same lookup as the search button.
    QTest::keyClick(SearchBox()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(CandidateHeadings().size(), 1);
    EXPECT_EQ(second->CurrentBookTitle(), "果物辞典");
    EXPECT_EQ(first->CurrentBookTitle(), "サンプル和英辞典");  // the other window kept its content

    // The back button goes to the active view: the first window steps back, not the second.
    frame->documents()->setActiveSubWindow(frame->documents()->subWindowList().front());
    EXPECT_EQ(frame->ActiveView(), first);
    EXPECT_EQ(BookList()->currentData().toInt(), Book(kDictionary));  // the lists follow the active view
    // The rights command is enabled because the view that is now active has a book open.
    EXPECT_TRUE(frame->Command("ShowRights")->isEnabled());
}

// A word with no kana uses popupBookName and popupLookupMode. A word with kana uses the Japanese
// settings, which override the book named in the request. For example, "ban" with the prefix
// method in the English book finds banana, while "たべる" goes to the Japanese dictionary although
// kEnglish was requested.
TEST_F(Frame, PopupLookupsChooseBooksByTheWordsScript) {
    eb::OptionValues& options = session.settings.options;
    options.popupBookName = kEnglish;
    options.popupLookupMode = eb::kMethodPrefix;
    options.popupBookNameForJapanese = kDictionary;
    options.popupLookupModeForJapanese = eb::kMethodExact;
    struct Case {
        std::u16string word;
        std::u16string requestedBook;
        bool found;
        QString caption;
        QStringList rows;
    };
    const Case cases[] = {
        {u"ban", u"", true, "Varnelwick EB Player - 果物辞典", {"果物辞典\tｂａｎａｎａ"}},
        {u"たべる", kEnglish, true, "Varnelwick EB Player - サンプル和英辞典", {"サンプル和英辞典\tたべる【食べる】"}},
        {u"ぬぬぬ", u"", false, {}, {}},
        {u"Xたべる", kEnglish, true, "Varnelwick EB Player - サンプル和英辞典", {}},  // one kana: Japanese settings
    };
    for (const Case& c : cases) {
        // Hiding the popup first makes each visibility check reflect only the current lookup.
        frame->popupWindow()->hide();
        // The rectangle positions the popup, and its top-left corner is checked below.
        const eb::PopupAnswer answer = frame->PopUp({QRect(40, 50, 300, 200), {c.requestedBook, 0, c.word, 0}});
        EXPECT_EQ(answer.result == eb::PopupAnswer::Found, c.found) << QString::fromStdU16String(c.word).toStdString();
        EXPECT_EQ(frame->popupWindow()->isVisible(), c.found);
        if (!c.found) continue;
        EXPECT_EQ(frame->popupWindow()->windowTitle(), c.caption);
        EXPECT_EQ(frame->popupWindow()->geometry().topLeft(), QPoint(40, 50));
        // Cases with no expected rows only check that a result was found, not which rows came
        // back.
        if (!c.rows.isEmpty()) {
            EXPECT_EQ(answer.rows, c.rows);
        }
    }
    // Without configured names the request's book and the selected method serve.
    options = {};
    Pick(kEnglish, eb::kMethodPrefix);
    const eb::PopupAnswer answer = frame->PopUp({std::nullopt, {kEnglish, 0, u"ch", 0}});
    EXPECT_EQ(answer.rows, QStringList({"果物辞典\tｃｈｅｒｒｙ"}));  // the book's full-width letters
    // A book that is not there: the message, and the window stays hidden.
    frame->popupWindow()->hide();
    // An unknown book name gives NotFound, leaves the popup hidden and posts a notice through the
    // notifier.
    EXPECT_EQ(frame->PopUp({std::nullopt, {u"無い辞典", 0, u"apple", 0}}).result, eb::PopupAnswer::NotFound);
    EXPECT_FALSE(frame->popupWindow()->isVisible());
    ASSERT_FALSE(notifier.notices.empty());
    EXPECT_EQ(notifier.notices.back().text, "無い辞典が見つかりません");
}

TEST_F(Frame, DockingWindowsKeepTheirSizesAndLayout) {
    auto* candidates = dynamic_cast<eb::SizingControlBar*>(frame->candidateWindow());
    ASSERT_NE(candidates, nullptr);
    using Placement = eb::SizingControlBar::Placement;
    // Docked at the left its width is its own; its height is its share of the column.
    EXPECT_EQ(candidates->BarSize(Placement::VerticalEdge).width(), 200);
    candidates->SetBarSize(Placement::VerticalEdge, QSize(260, 240));
    // Closing writes the layout. Destroying the frame and calling sync flush it to the ini file
    // before it is read back.
    frame->close();
    frame.reset();
    layout.sync();
    EXPECT_EQ(layout.value("DockState-SCBar-1/sizeVertCX").toInt(), 260);

    // A size below the minimum is raised to it at the next start.
    layout.setValue("DockState-SCBar-1/sizeVertCX", 5);
    {
        eb::ViewerSession next(settings.path(), notifier);
        eb::MainFrame again(next, layout);
        auto* bar = dynamic_cast<eb::SizingControlBar*>(again.candidateWindow());
        // The saved width of 5 is below the minimum, so it is raised to 33.
        EXPECT_EQ(bar->BarSize(Placement::VerticalEdge).width(), 33);
    }
    // A layout that names a bar this frame lacks is left alone, sizes and all.
    layout.setValue("DockState-Bars", layout.value("DockState-Bars").toStringList() << "SCBar-99");
    eb::ViewerSession next(settings.path(), notifier);
    eb::MainFrame again(next, layout);
    auto* bar = dynamic_cast<eb::SizingControlBar*>(again.candidateWindow());
    EXPECT_EQ(bar->BarSize(Placement::VerticalEdge).width(), 200);
}

TEST_F(Frame, DroppedTextIsLookedUp) {
    frame->NewDocumentWindow();
    Pick(kEnglish, eb::kMethodExact);
    QMimeData data;
    data.setText("cherry");
    const QPoint at = frame->documents()->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.get(), &enter);
    // The frame must accept the drag enter event, or the drop would never be delivered.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop puts the text into the search box and runs the exact lookup chosen by Pick.
    QApplication::sendEvent(frame.get(), &drop);
    EXPECT_EQ(SearchBox()->currentText(), "cherry");
    EXPECT_EQ(CandidateHeadings(), QStringList({"ｃｈｅｒｒｙ"}));
}

TEST_F(Frame, RescanRefillsTheBooksAndRecordsThem) {
    ebtest::TempDir other;
    std::vector<ebmake::SearchableEntry> entries = {{{"kiwi", "kiwi", "fruit"}, {}, {}}};
    ebmake::WriteSearchableBook(other / "k", ebmake::BookKind::EPWING, "キウイ辞典", "KIWI", entries, {});
    // Scanning another folder replaces the two books from the fixture instead of adding to them.
    ASSERT_EQ(frame->ScanFolder(QString::fromStdString(other.path().string())), eb::Status::Ok);
    ASSERT_EQ(BookList()->count(), 1);
    EXPECT_EQ(BookList()->itemText(0), "キウイ辞典");
    EXPECT_GT(frame->controls().methodList->count(), 0);
    eb::IniFile options;
    ASSERT_EQ(options.Load(settings / "options.ini"), eb::Status::Ok);
    // options.ini lists only the books from the new scan, so no Book1 section is left behind.
    EXPECT_EQ(options.String(u"Book0", u"Name").value_or(u""), u"キウイ辞典");
    EXPECT_FALSE(options.String(u"Book1", u"Name"));
}

TEST_F(Frame, CancelledRescanKeepsTheBooksKnownBefore) {
    ebtest::TempDir other;
    for (const char* name : {"a", "b", "c"}) {
        std::vector<ebmake::SearchableEntry> entries = {{{"kiwi", "kiwi", "fruit"}, {}, {}}};
        ebmake::WriteSearchableBook(other / name, ebmake::BookKind::EPWING, "キウイ辞典", "KIWI", entries, {});
    }
    // With no delay, the progress window appears as soon as the scan starts.
    session.environment.progressDelay = 0;
    QString message;
    // The zero-delay timer can only fire from an event loop, which runs inside ScanFolder while
    // its progress window is up; there it reads the message and presses Cancel.
    QTimer::singleShot(0, [&] {
        auto* progress = frame->findChild<eb::ProgressWindow*>();
        ASSERT_NE(progress, nullptr);
        message = progress->messageLabel()->text();
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(frame->ScanFolder(QString::fromStdString(other.path().string())), eb::Status::Cancelled);
    EXPECT_EQ(message, "利用可能なﾌﾞｯｸを検索中です。\nしばらくお待ちください。");
    // None of the cancelled scan's books are kept, and the two books found before stay in both the
    // session and the list.
    EXPECT_EQ(session.books.subbooks.FindByTitle(u"キウイ辞典"), -1);
    EXPECT_GE(Book(kDictionary), 0);
    EXPECT_EQ(BookList()->count(), 2);
}

TEST_F(Frame, ClosingSavesOptionsBookmarksAndLayout) {
    frame->NewDocumentWindow();
    Pick(kDictionary, eb::kMethodExact);
    SearchBox()->setEditText("のむ");
    QTest::mouseClick(frame->controls().searchButton, Qt::LeftButton);
    // Removing the files first proves that closing the window writes them again.
    fs::remove(settings / "options.ini");
    fs::remove(settings / "bookmarks.ini");
    frame->close();
    eb::IniFile options;
    ASSERT_EQ(options.Load(settings / "options.ini"), eb::Status::Ok);
    EXPECT_EQ(options.String(u"CurrentSetting", u"BookName").value_or(u""), kDictionary);
    EXPECT_EQ(options.String(u"LookUpHistory0", u"String").value_or(u""), u"のむ");
    EXPECT_TRUE(fs::exists(settings / "bookmarks.ini"));
    layout.sync();
    EXPECT_TRUE(layout.contains("DockState"));

    // The next start finds the book, the method and the history again.
    frame.reset();
    eb::ViewerSession next(settings.path(), notifier);
    eb::MainFrame again(next, layout);
    EXPECT_EQ(again.controls().bookList->currentText(), "サンプル和英辞典");
    EXPECT_EQ(again.controls().methodList->currentData().toInt(), eb::kMethodExact);
    ASSERT_GT(again.controls().searchBox->count(), 0);
    EXPECT_EQ(again.controls().searchBox->itemText(0), "のむ");
}

}  // namespace
