// The bookmark window of the main window, offscreen, driven with mouse and
// key events: folders made and deleted from the context menu, labels edited
// in place, items moved by drag and drop, candidates dragged in, bookmarks
// opened, and the bookmarks file written as the tree changes.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolTip>

#include "BookmarkBar.h"
#include "BookmarkTree.h"
#include "BookmarksFile.h"
#include "CandidateList.h"
#include "FolderTreeCtrl.h"
#include "MainFrame.h"
#include "SampleDictionary.h"
#include "TestSupport.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

namespace fs = std::filesystem;
using eb::FolderTreeCtrl;

// The sample dictionary's subbook title: lookups find the book by it, and lookup and content
// bookmarks carry it as their book name.
const std::u16string kDictionary = u"サンプル和英辞典";

// A file that does not open gives an empty string, since nothing is copied; the save tests compare
// against that when the file does not exist yet.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The bookmark tree decides where a dropped item goes by the half of the target row the drop point
// is in.
enum class Part { Upper, Middle, Lower };

// The point is 10 pixels in from the row's left edge; Upper and Lower stay one pixel inside the
// row so the point still hits it. For a row at top 40 with height 20: Upper is y=41, Middle y=50
// and Lower y=58, since bottom() is top+height-1 = 59.
QPoint PointIn(QRect rect, Part part) {
    const int middle = rect.top() + rect.height() / 2;
    return {rect.left() + 10, part == Part::Upper ? rect.top() + 1 : part == Part::Middle ? middle : rect.bottom() - 1};
}

// Runs the events until `done` holds or `milliseconds` have passed.
bool Eventually(const std::function<bool()>& done, int milliseconds = 2 * eb::kBookmarkSaveDelay) {
    // Polls every 20 ms; the check after the deadline lets a condition met during the last wait
    // still count. The default, twice kBookmarkSaveDelay, leaves room for a delayed bookmark save.
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) QTest::qWait(20);
    return done();
}

// Builds a viewer session and main frame over a temporary settings directory, shows the bookmark
// dock with 450 pixels of height, and keeps the tree control the tests drive.
class BookmarkWindow : public testing::Test {
protected:
    // Runs in the constructor, so every test begins with the window shown.
    BookmarkWindow() { Start(); }

    void Start() {
        // The frame takes the session by reference, so the session is made first and Restart
        // resets them in the reverse order.
        session = std::make_unique<eb::ViewerSession>(settings.path(), notifier);
        frame = std::make_unique<eb::MainFrame>(*session, layout);
        frame->resize(900, 700);
        frame->show();
        frame->bookmarkWindow()->show();
        frame->resizeDocks({frame->bookmarkWindow()}, {450}, Qt::Vertical);
        tree = qobject_cast<eb::BookmarkBar*>(frame->bookmarkWindow())->tree();
        tree->setFocus();
        // Lets the show and the dock resize take effect before any test reads a row's visual
        // rectangle.
        QCoreApplication::processEvents();
    }
    // Frame and session are built again over the same settings directory and layout file, so a
    // test sees what was saved come back.
    void Restart() {
        frame.reset();
        session.reset();
        Start();
    }
    void LoadBooks() {
        // A book made from the sample dictionary source is written into the books directory and
        // scanned, so the frame knows its subbook.
        ebmake::WriteBook(books / "dict", ebmake::ReadDictionary(fs::path(EB_SAMPLES_DIR) / "dictionary").book);
        ASSERT_EQ(frame->ScanFolder(QString::fromStdString(books.path().string())), eb::Status::Ok);
    }

    QStandardItemModel& Model() const { return tree->tree(); }
    QWidget* Viewport() const { return tree->viewport(); }
    QStandardItem* Root() const { return Model().invisibleRootItem(); }

    // A folder, or a bookmark whose store entry carries its own title as the book name.
    QStandardItem* AddFolder(QStandardItem* parent, const QString& name, bool expanded) {
        QStandardItem* folder = eb::NewFolderItem(name, expanded);
        parent->appendRow(folder);
        return folder;
    }
    QStandardItem* AddBookmark(QStandardItem* parent, const QString& title) {
        // The entry's book name is the item's title, which is what Describe checks to tell an
        // item's own entry from another's.
        const int index = session->bookmarks.AddContentBookmark(title.toStdU16String(), 100);
        parent->appendRow(eb::NewBookmarkItem(title, index));
        // The item just appended is the last child.
        return parent->child(parent->rowCount() - 1);
    }
    // F1+(x1 x2) F2-(y1) b1 b2 F3+(F4+(z1))
    void BuildSampleTree() {
        QStandardItem* f1 = AddFolder(Root(), "F1", true);
        AddBookmark(f1, "x1");
        AddBookmark(f1, "x2");
        AddBookmark(AddFolder(Root(), "F2", false), "y1");
        AddBookmark(Root(), "b1");
        AddBookmark(Root(), "b2");
        AddBookmark(AddFolder(AddFolder(Root(), "F3", true), "F4", true), "z1");
        // No selection and no current item, so a test's first click or menu starts with nothing
        // chosen.
        tree->clearSelection();
        tree->setCurrentIndex({});
    }

    // The tree as text: a folder as name+(…) when open and name-(…) when
    // closed, in the view and in the model alike; a bookmark as its title,
    // marked with ! when its store entry is not its own.
    QString Describe(const QStandardItem* parent = nullptr) const {
        if (!parent) parent = Root();
        QStringList items;
        for (int row = 0; row < parent->rowCount(); ++row) {
            const QStandardItem& item = *parent->child(row);
            if (eb::IsFolder(item)) {
                const bool open = tree->isExpanded(item.index());
                QString mark = open ? "+" : "-";
                // A ? marks a folder whose open state in the view differs from the state its model
                // item records.
                if (open != eb::IsExpanded(item)) mark += "?";
                items << item.text() + mark + "(" + Describe(&item) + ")";
            } else {
                const eb::BookmarkEntry* entry = session->bookmarks.Entry(eb::StoreIndex(item));
                // A missing entry, or one whose book name differs from the label, gets !; a
                // renamed bookmark shows ! because its entry keeps the old title.
                const bool own = entry && entry->bookName == item.text().toStdU16String();
                items << item.text() + (own ? "" : "!");
            }
        }
        return items.join(" ");
    }
    // Searched depth first in row order through the model, so children of closed folders are found
    // too; with repeated texts the first in that order is returned.
    QStandardItem* Find(const QString& text, QStandardItem* parent = nullptr) const {
        if (!parent) parent = Root();
        for (int row = 0; row < parent->rowCount(); ++row) {
            QStandardItem* child = parent->child(row);
            if (child->text() == text) return child;
            if (QStandardItem* found = Find(text, child)) return found;
        }
        return nullptr;
    }
    // The text must be in the tree, since Find's result is used without a check.
    QRect RectOf(const QString& text) const { return tree->visualRect(Find(text)->index()); }
    // A point below the last row shown.
    QPoint Below() const {
        // indexBelow walks only rows the view shows, so the last is the lowest visible row. With
        // an empty tree last stays invalid, its rectangle is empty and the point lands near the
        // top.
        QModelIndex last;
        for (QModelIndex row = Model().index(0, 0); row.isValid(); row = tree->indexBelow(row)) last = row;
        const QPoint below(20, tree->visualRect(last).bottom() + 20);
        EXPECT_FALSE(tree->indexAt(below).isValid());
        return below;
    }

    // Right click at `at`, then a click on the menu's `entry`-th command.
    QMenu* OpenMenu(QPoint at) {
        // The event a right click would make is sent straight to the viewport; the result is
        // whatever popup is then active, null when no menu opened.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Viewport()->mapToGlobal(at));
        QApplication::sendEvent(Viewport(), &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    void MenuCommand(QPoint at, int entry) {
        QMenu* menu = OpenMenu(at);
        ASSERT_NE(menu, nullptr);
        // entry indexes the menu's action list as Qt holds it, separators included.
        QAction* action = menu->actions().at(entry);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    QLineEdit* Editor() const {
        // Only a visible line edit counts as the in-place editor.
        for (QLineEdit* editor : Viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible()) return editor;
        return nullptr;
    }
    // The key that ends a label's editing; the editor hands its text over
    // once the events have run.
    void EndEdit(Qt::Key key) {
        ASSERT_NE(Editor(), nullptr);
        QTest::keyClick(Editor(), key);
        QCoreApplication::processEvents();
    }
    // A click on the selected item starts editing its label, once no double click can follow.
    QLineEdit* StartEditing(const QString& item) {
        // Right after an edit of the same item ends, a click only selects.
        QTest::qWait(QApplication::doubleClickInterval());
        // A first click makes the item current when it is not; the second, on the current item, is
        // the one that starts editing.
        const QPoint at = PointIn(RectOf(item), Part::Middle);
        if (tree->currentIndex() != Find(item)->index()) QTest::mouseClick(Viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, at);
        // Editing starts only after the double-click interval has passed, so the wait allows twice
        // that.
        Eventually([this] { return Editor() != nullptr; }, 2 * QApplication::doubleClickInterval());
        return Editor();
    }
    void Rename(const QString& item, const QString& text) {
        ASSERT_NE(StartEditing(item), nullptr) << item.toStdString();
        // The whole label is replaced rather than appended to.
        Editor()->selectAll();
        QTest::keyClicks(Editor(), text);
        EndEdit(Qt::Key_Return);
    }
    void NewFolder(QPoint at) {
        // Command 0 makes a folder with its label open for editing; Return keeps the name it was
        // given.
        MenuCommand(at, 0);
        EndEdit(Qt::Key_Return);
    }

    // Press on `from`, move aside far enough to start a drag, then to `to` and release.
    void DragItem(QPoint from, QPoint to) {
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
        // Five pixels beyond the start-drag distance, sideways, so the press turns into a drag
        // before the pointer reaches the target.
        QTest::mouseMove(Viewport(), from + QPoint(QApplication::startDragDistance() + 5, 0));
        ASSERT_TRUE(tree->dragging());
        QTest::mouseMove(Viewport(), to);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, to);
        // The release ends the drag within this call.
        EXPECT_FALSE(tree->dragging());
    }

    ebtest::TempDir settings;
    ebtest::TempDir books;
    // The window layout goes to an INI file inside the temporary settings directory, not to the
    // user's own settings.
    QSettings layout{QString::fromStdString((settings / "layout.ini").string()), QSettings::IniFormat};
    // Records notices instead of showing boxes, so tests can check their caption, text and icon.
    eb::RecordingNotifier notifier;
    std::unique_ptr<eb::ViewerSession> session;
    std::unique_ptr<eb::MainFrame> frame;
    FolderTreeCtrl* tree = nullptr;
};

// The tree as the model holds it: texts, nesting and the folders' expanded state.
QString Shape(const QStandardItem& parent) {
    QStringList items;
    for (int row = 0; row < parent.rowCount(); ++row) {
        const QStandardItem& item = *parent.child(row);
        const QString state = eb::IsExpanded(item) ? "+" : "-";
        items << (eb::IsFolder(item) ? item.text() + state + "(" + Shape(item) + ")" : item.text());
    }
    return items.join(" ");
}

// The tree BuildSampleTree makes, in Describe's notation.
const QString kSample = "F1+(x1 x2) F2-(y1) b1 b2 F3+(F4+(z1))";

// Below the items only the first command is enabled; on an item both are.
TEST_F(BookmarkWindow, ContextMenuHasTwoCommandsTheSecondGreyedWithoutAnItem) {
    BuildSampleTree();
    QMenu* menu = OpenMenu(Below());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "ﾌｫﾙﾀﾞ作成(&C)");
    EXPECT_EQ(menu->actions()[1]->text(), "ﾌｫﾙﾀﾞ/ﾌﾞｯｸﾏｰｸ削除(&D)");
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    menu->close();
    menu = OpenMenu(PointIn(RectOf("b1"), Part::Middle));
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    menu->close();
    // Without an item under the mouse the selected one is meant.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, PointIn(RectOf("b2"), Part::Middle));
    MenuCommand(Below(), 1);
    // The click had selected b2, so the delete command opened below the items removed it.
    EXPECT_EQ(Describe(), "F1+(x1 x2) F2-(y1) b1 F3+(F4+(z1))");
}

TEST_F(BookmarkWindow, NewFoldersArePlacedNamedOpenedAndEdited) {
    BuildSampleTree();
    struct Case {
        const char* context;  // the item right-clicked; null: below the items
        QString expected;
    };
    // A folder made on a bookmark goes right after it; one made on a folder goes first inside it
    // and opens it; one made below the items goes last at the top level. The name takes the lowest
    // number its siblings do not already use, none for the first, so the fourth at the top level
    // gets 4 while the first inside F1 gets none.
    const Case cases[] = {
        {nullptr, kSample + " 新しいﾌｫﾙﾀﾞ+()"},
        {nullptr, kSample + " 新しいﾌｫﾙﾀﾞ+() 新しいﾌｫﾙﾀﾞ2+()"},
        {nullptr, kSample + " 新しいﾌｫﾙﾀﾞ+() 新しいﾌｫﾙﾀﾞ2+() 新しいﾌｫﾙﾀﾞ3+()"},
        {"b1", "F1+(x1 x2) F2-(y1) b1 新しいﾌｫﾙﾀﾞ4+() b2 F3+(F4+(z1)) 新しいﾌｫﾙﾀﾞ+() 新しいﾌｫﾙﾀﾞ2+() 新しいﾌｫﾙﾀﾞ3+()"},
        {"x2", "F1+(x1 x2 新しいﾌｫﾙﾀﾞ+()) F2-(y1) b1 新しいﾌｫﾙﾀﾞ4+() b2 F3+(F4+(z1)) 新しいﾌｫﾙﾀﾞ+() 新しいﾌｫﾙﾀﾞ2+() "
               "新しいﾌｫﾙﾀﾞ3+()"},
        {"F2", "F1+(x1 x2 新しいﾌｫﾙﾀﾞ+()) F2+(新しいﾌｫﾙﾀﾞ+() y1) b1 新しいﾌｫﾙﾀﾞ4+() b2 F3+(F4+(z1)) 新しいﾌｫﾙﾀﾞ+() "
               "新しいﾌｫﾙﾀﾞ2+() 新しいﾌｫﾙﾀﾞ3+()"},
    };
    for (const Case& test : cases) {
        // A click below the items leaves nothing selected, so the menu there is for the top level.
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Below());
        const QPoint at = test.context ? PointIn(RectOf(test.context), Part::Middle) : Below();
        MenuCommand(at, 0);
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr) << test.expected.toStdString();
        // The new folder is selected and its label is being edited.
        EXPECT_EQ(tree->currentIndex().data().toString(), editor->text());
        EXPECT_TRUE(tree->selectionModel()->isSelected(tree->currentIndex()));
        EndEdit(Qt::Key_Return);
        EXPECT_EQ(Describe(), test.expected);
    }
}

TEST_F(BookmarkWindow, LabelEditingKeepsAnyTextOnEnterAndTheOldOnEscape) {
    BuildSampleTree();
    struct Case {
        const char* item;
        const char* typed;
        Qt::Key end;
        QString expected;
    };
    // Return keeps any text, even one a sibling already has or an empty one, and Escape drops what
    // was typed. The renamed bookmark shows ! since its store entry keeps the old title; the empty
    // folder label shows as +( after F3.
    const Case cases[] = {
        {"b1", "b1 renamed", Qt::Key_Return, "F1+(x1 x2) F2-(y1) b1 renamed! b2 F3+(F4+(z1))"},
        {"b2", "gone", Qt::Key_Escape, "F1+(x1 x2) F2-(y1) b1 renamed! b2 F3+(F4+(z1))"},
        // Sibling names may repeat, in any case; both folders stay.
        {"F2", "F1", Qt::Key_Return, "F1+(x1 x2) F1-(y1) b1 renamed! b2 F3+(F4+(z1))"},
        {"F4", "", Qt::Key_Return, "F1+(x1 x2) F1-(y1) b1 renamed! b2 F3+(+(z1))"},
    };
    for (const Case& test : cases) {
        QLineEdit* editor = StartEditing(test.item);
        ASSERT_NE(editor, nullptr) << test.item;
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromUtf8(test.typed));
        // Typing nothing leaves the selected label in the editor, so Delete clears it to try an
        // empty label.
        if (!*test.typed) QTest::keyClick(editor, Qt::Key_Delete);
        EndEdit(test.end);
        EXPECT_EQ(Describe(), test.expected) << test.item;
    }
}

TEST_F(BookmarkWindow, TooltipsShowTheFullTitleExceptDuringADrag) {
    // Repeated four times so the label is longer than the window is wide.
    const QString title = QString("a title longer than the window is wide ").repeated(4);
    AddBookmark(Root(), title);
    AddBookmark(Root(), "b");
    const QPoint at = PointIn(RectOf(title), Part::Middle);
    // Sends the help event a hover would make and reads the tooltip then visible; empty when none
    // shows.
    const auto tip = [this, at] {
        QHelpEvent help(QEvent::ToolTip, at, Viewport()->mapToGlobal(at));
        QApplication::sendEvent(Viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The press on b and the move onto the long title go beyond the drag distance, so a drag is
    // under way when the tip is asked for.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, PointIn(RectOf("b"), Part::Middle));
    QTest::mouseMove(Viewport(), at);
    ASSERT_TRUE(tree->dragging());
    EXPECT_EQ(tip(), "");
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, at);
    // After the release the drag is over and the tip gives the full title.
    EXPECT_EQ(tip(), title);
}

TEST_F(BookmarkWindow, DeletingAFolderRemovesEverythingInIt) {
    BuildSampleTree();
    MenuCommand(PointIn(RectOf("F3"), Part::Middle), 1);
    EXPECT_EQ(Describe(), "F1+(x1 x2) F2-(y1) b1 b2");
    // z1 is gone from the model, not just hidden in the view.
    EXPECT_EQ(Find("z1"), nullptr);
    MenuCommand(PointIn(RectOf("x1"), Part::Middle), 1);
    // The right-clicked x1 is deleted alone, leaving F1 open with x2.
    EXPECT_EQ(Describe(), "F1+(x2) F2-(y1) b1 b2");
    // The store keeps the entries: later bookmarks still name their own.
    EXPECT_EQ(session->bookmarks.Count(), 6);
}

TEST_F(BookmarkWindow, DragAndDropMovesByTheHalvesOfTheTarget) {
    struct Case {
        const char* dragged;
        const char* target;  // null: below the items
        Part part;
        QString expected;
        const char* message = nullptr;
    };
    // The upper half of a target puts the item before it. The lower half puts it first inside an
    // open folder and after a closed folder or a bookmark; PointIn's middle falls in the lower
    // half, so b1 on the middle of x1 lands after x1.
    const Case cases[] = {
        // Into an open folder, first; after a closed one.
        {"b1", "F1", Part::Lower, "F1+(b1 x1 x2) F2-(y1) b2 F3+(F4+(z1))"},
        {"b2", "F2", Part::Lower, "F1+(x1 x2) F2-(y1) b2 b1 F3+(F4+(z1))"},
        {"b2", "F1", Part::Upper, "b2 F1+(x1 x2) F2-(y1) b1 F3+(F4+(z1))"},
        {"x2", "x1", Part::Upper, "F1+(x2 x1) F2-(y1) b1 b2 F3+(F4+(z1))"},
        {"b1", "x1", Part::Middle, "F1+(x1 b1 x2) F2-(y1) b2 F3+(F4+(z1))"},
        {"z1", "b2", Part::Lower, "F1+(x1 x2) F2-(y1) b1 b2 z1 F3+(F4+())"},
        // A folder moves with its contents and its state.
        {"F2", "b2", Part::Lower, "F1+(x1 x2) b1 b2 F2-(y1) F3+(F4+(z1))"},
        {"F3", "x1", Part::Lower, "F1+(x1 F3+(F4+(z1)) x2) F2-(y1) b1 b2"},
        // Where the item already is: nothing changes.
        {"b1", "b2", Part::Upper, kSample},
        {"x1", "F1", Part::Lower, kSample},
        {"b1", nullptr, Part::Middle, kSample},
        // Into itself or below itself: refused.
        {"F3", "F4", Part::Lower, kSample, "ｱｲﾃﾑをその中に移動することはできません"},
        {"F3", "z1", Part::Upper, kSample, "ｱｲﾃﾑをその中に移動することはできません"},
        {"F1", "F1", Part::Lower, kSample, "ｱｲﾃﾑをその中に移動することはできません"},
    };
    for (const Case& test : cases) {
        // Each case starts from a fresh sample tree and no recorded notices; store entries from
        // earlier cases remain, which Describe does not see since every new item has its own
        // entry.
        Model().removeRows(0, Model().rowCount());
        notifier.notices.clear();
        BuildSampleTree();
        const QString dragged = test.dragged;
        const QPoint to = test.target ? PointIn(RectOf(test.target), test.part) : Below();
        DragItem(PointIn(RectOf(dragged), Part::Middle), to);
        EXPECT_EQ(Describe(), test.expected) << test.dragged << " onto " << (test.target ? test.target : "nothing");
        // A refused move reports exactly one warning and leaves the tree as it was built.
        if (test.message) {
            ASSERT_EQ(notifier.notices.size(), 1u) << test.dragged;
            EXPECT_EQ(notifier.notices[0].caption, "ｴﾗｰ");
            EXPECT_EQ(notifier.notices[0].text, test.message);
            EXPECT_EQ(notifier.notices[0].icon, eb::NoticeIcon::Warning);
        } else {
            EXPECT_TRUE(notifier.notices.empty()) << test.dragged;
            // The pressed item was selected, and the selection followed it.
            EXPECT_EQ(tree->currentIndex().data().toString(), dragged) << test.dragged;
        }
    }
}

TEST_F(BookmarkWindow, HoveringADraggedItemOverAClosedFolderOpensIt) {
    BuildSampleTree();
    const QPoint folder = PointIn(RectOf("F2"), Part::Upper);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, PointIn(RectOf("b2"), Part::Middle));
    QTest::mouseMove(Viewport(), folder);
    // Half the delay: the closed folder is still shut.
    QTest::qWait(eb::kDragFirstDelay / 2);
    EXPECT_FALSE(tree->isExpanded(Find("F2")->index()));
    // After the full delay, one and a half in all, the folder has opened.
    QTest::qWait(eb::kDragFirstDelay);
    EXPECT_TRUE(tree->isExpanded(Find("F2")->index()));
    // Now open, the folder takes the item first.
    QTest::mouseMove(Viewport(), PointIn(RectOf("F2"), Part::Lower));
    // The lower half of F2, now open, puts b2 first inside it.
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, PointIn(RectOf("F2"), Part::Lower));
    EXPECT_EQ(Describe(), "F1+(x1 x2) F2+(b2 y1) b1 F3+(F4+(z1))");
}

TEST_F(BookmarkWindow, DraggingNearTheBottomEdgeScrolls) {
    // Sixty rows overflow the viewport, so the scroll bar has a range.
    for (int row = 0; row < 60; ++row) AddBookmark(Root(), QString("m%1").arg(row));
    QCoreApplication::processEvents();
    QScrollBar* bar = tree->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, PointIn(RectOf("m0"), Part::Middle));
    // Halfway into the scroll margin at the bottom edge.
    QTest::mouseMove(Viewport(), {20, Viewport()->height() - eb::kDragScrollMargin / 2});
    // The first delay plus two repeats, with 100 ms to spare, leaves time for at least two scroll
    // steps.
    QTest::qWait(eb::kDragFirstDelay + 2 * eb::kDragRepeatDelay + 100);
    const int scrolled = bar->value();
    EXPECT_GE(scrolled, 2);
    QTest::mouseMove(Viewport(), {20, Viewport()->height() / 2});
    QTest::qWait(2 * eb::kDragRepeatDelay);
    EXPECT_EQ(bar->value(), scrolled);  // away from the edge it stops
    // The release in the middle ends the drag.
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, {20, Viewport()->height() / 2});
}

// Adds the sample book, and a lookup helper that drives the frame's book list, search box and
// search button as a user would.
class BookmarkWindowWithBooks : public BookmarkWindow {
protected:
    // The books are loaded after the base constructor has built and shown the frame.
    BookmarkWindowWithBooks() { LoadBooks(); }
    eb::EBView* LookUp(const char* word) {
        eb::EBView* view = frame->NewDocumentWindow();
        QComboBox* books = frame->controls().bookList;
        // The frame's book list and the new view are both set to the dictionary subbook.
        books->setCurrentIndex(books->findData(session->books.subbooks.FindByTitle(kDictionary)));
        view->SelectBook(session->books.subbooks.FindByTitle(kDictionary));
        EXPECT_EQ(view->SelectMethod(eb::kMethodExact), eb::Status::Ok);
        frame->controls().searchBox->setEditText(QString::fromUtf8(word));
        // The lookup runs from the search button's click; with automatic registration on it also
        // adds a history bookmark.
        QTest::mouseClick(frame->controls().searchButton, Qt::LeftButton);
        return view;
    }
    uint32_t Shown(eb::EBView* view) {
        // The entry position of the first line shown, or kNoEntryPosition for an empty display;
        // two views showing the same entry give the same value.
        return view->display().lines().empty() ? eb::kNoEntryPosition : view->display().lines().front().entryPosition;
    }
    // Drags candidate `row` out of the candidate list and drops it at `to` in the tree.
    void DragCandidate(int row, QPoint to) {
        eb::CandidateList* list = frame->controls().candidateList;
        const QPoint from = list->visualRect(list->model()->index(row, 1)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
        // Moved down by more than the drag distance inside the list; the tree then reports the
        // drag as its own, though it began in the list.
        QTest::mouseMove(list->viewport(), from + QPoint(0, QApplication::startDragDistance() + 5));
        ASSERT_TRUE(tree->dragging());
        QTest::mouseMove(Viewport(), to);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, to);
    }
};

TEST_F(BookmarkWindowWithBooks, OpeningABookmarkAddsNoHistoryBookmark) {
    const int entry = session->bookmarks.AddLookUpBookmark(kDictionary, u"たべる", eb::kMethodExact);
    Root()->appendRow(eb::NewBookmarkItem("たべる", entry));
    eb::EBView* view = frame->NewDocumentWindow();
    ASSERT_TRUE(session->settings.options.automaticLookUpHistoryRegistration);
    // The double click opens the bookmark in the current view without recording a history lookup,
    // and leaves the automatic registration option as it was.
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, PointIn(RectOf("たべる"), Part::Middle));
    EXPECT_EQ(view->CurrentBookTitle(), "サンプル和英辞典");
    EXPECT_EQ(frame->documents()->currentSubWindow()->windowTitle(), "サンプル和英辞典");
    EXPECT_EQ(Describe(), "たべる!");  // no 検索履歴 folder
    EXPECT_TRUE(session->settings.options.automaticLookUpHistoryRegistration);
    // Enter opens too; the same lookup typed by the user is recorded.
    frame->NewDocumentWindow();
    tree->setFocus();
    // Return on the current item opens it in the new view.
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(frame->ActiveView()->CurrentBookTitle(), "サンプル和英辞典");
    // Still one row: opening with Return adds no history folder either.
    EXPECT_EQ(Model().rowCount(), 1);
    LookUp("たべる");
    // The typed lookup added the history folder as the second top-level row.
    EXPECT_EQ(Model().rowCount(), 2);
    EXPECT_EQ(Model().item(1)->text(), "検索履歴");
}

TEST_F(BookmarkWindowWithBooks, ADroppedCandidateOpensTheSameEntryLater) {
    eb::EBView* first = LookUp("たべる");
    ASSERT_GT(session->books.hits.Count(), 0u);
    // The hit's text position is what the dropped bookmark must carry.
    const uint32_t position = session->books.hits.Get(0).textPosition;
    Model().removeRows(0, Model().rowCount());  // the lookup's history folder is not wanted here
    const int before = session->bookmarks.Count();
    DragCandidate(0, {30, 30});  // an empty tree takes it anywhere
    ASSERT_EQ(Model().rowCount(), 1);
    // The label joins the candidate's heading and the book title.
    EXPECT_EQ(Model().item(0)->text(), "たべる【食べる】 － サンプル和英辞典");
    const int entry = eb::StoreIndex(*Model().item(0));
    // The new store entry is appended, so its index is the count before the drop.
    ASSERT_EQ(entry, before);
    // A content bookmark: the book and the text position, no lookup text and method 0.
    EXPECT_EQ(*session->bookmarks.Entry(entry), (eb::BookmarkEntry{kDictionary, position, {}, 0}));

    // A second one goes where it is dropped, by the same rules.
    AddFolder(Root(), "F", true);
    // Dropped on the lower half of the open folder F, the candidate goes inside it.
    DragCandidate(0, PointIn(RectOf("F"), Part::Lower));
    EXPECT_EQ(Find("F")->rowCount(), 1);

    eb::EBView* later = frame->NewDocumentWindow();
    ASSERT_NE(later, first);
    // Row 0 is the first dropped bookmark; opened in the new view it must show the entry the
    // lookup showed.
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, PointIn(tree->visualRect(Model().index(0, 0)), Part::Middle));
    EXPECT_EQ(Shown(later), Shown(first));
    EXPECT_EQ(Shown(later), position);
}

TEST_F(BookmarkWindowWithBooks, CandidateDroppedOutsideTheItemsMakesNothing) {
    LookUp("たべる");
    const int before = session->bookmarks.Count();
    const QString shape = Describe();
    // A candidate dropped below the items makes neither an item nor a store entry.
    DragCandidate(0, Below());
    EXPECT_EQ(Describe(), shape);
    EXPECT_EQ(session->bookmarks.Count(), before);
}

TEST_F(BookmarkWindowWithBooks, ATreeMadeInTheWindowComesBackWhole) {
    LookUp("たべる");
    // The tree after the lookup, holding its history folder.
    const QString history = Describe();
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Below());
    // The click below cleared the selection, so the new folder goes last at the top level.
    NewFolder(Below());
    DragCandidate(0, PointIn(RectOf("新しいﾌｫﾙﾀﾞ"), Part::Lower));
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Below());
    NewFolder(Below());
    // The second folder renamed, and closed with its own candidate inside.
    ASSERT_NO_FATAL_FAILURE(Rename("新しいﾌｫﾙﾀﾞ2", "Closed"));
    // A right click on Closed makes a folder first inside it.
    NewFolder(PointIn(RectOf("Closed"), Part::Middle));
    // The lower half of the open Closed puts the candidate first inside, ahead of the folder just
    // made.
    DragCandidate(0, PointIn(RectOf("Closed"), Part::Lower));
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, PointIn(RectOf("Closed"), Part::Middle));
    // Left on the selected open folder closes it.
    QTest::keyClick(tree, Qt::Key_Left);
    const QString built = Describe();
    EXPECT_EQ(built, history + " 新しいﾌｫﾙﾀﾞ+(たべる【食べる】 － サンプル和英辞典!) "
                               "Closed-(たべる【食べる】 － サンプル和英辞典! 新しいﾌｫﾙﾀﾞ+())");
    // What each bookmark opens: the first one of each folder.
    const QStringList folders = {"検索履歴", "新しいﾌｫﾙﾀﾞ", "Closed"};
    // Each folder named must exist and hold at least one item, since the first child's entry is
    // read without a check.
    const auto opened = [this, &folders] {
        std::vector<eb::BookmarkEntry> entries;
        for (const QString& folder : folders)
            entries.push_back(*session->bookmarks.Entry(eb::StoreIndex(*Find(folder)->child(0))));
        return entries;
    };
    const std::vector<eb::BookmarkEntry> entries = opened();
    // Both content bookmarks come from the same candidate, so their entries are equal.
    EXPECT_EQ(entries[1], entries[2]);
    EXPECT_NE(entries[0], entries[1]);  // a lookup, then content bookmarks
    // Save writes the files that Restart reads back.
    ASSERT_EQ(session->Save(), eb::Status::Ok);

    Restart();
    // Rebuilt from the saved files: the same shape, open states and entries.
    EXPECT_EQ(Describe(), built);
    EXPECT_EQ(opened(), entries);
}

TEST_F(BookmarkWindow, EditsAreWrittenSoonWithoutTheOptions) {
    const fs::path file = settings / "bookmarks.ini";
    // A fresh settings directory has no bookmarks file yet.
    ASSERT_FALSE(fs::exists(file));
    BuildSampleTree();
    struct Case {
        const char* what;
        std::function<void()> edit;
        const char* expected;  // the tree as the file gives it back
    };
    const Case cases[] = {
        {"create", [&] { NewFolder(PointIn(RectOf("b2"), Part::Middle)); },
         "F1+(x1 x2) F2-(y1) b1 b2 新しいﾌｫﾙﾀﾞ+() F3+(F4+(z1))"},
        {"move", [&] { DragItem(PointIn(RectOf("b1"), Part::Middle), PointIn(RectOf("x1"), Part::Lower)); },
         "F1+(x1 b1 x2) F2-(y1) b2 新しいﾌｫﾙﾀﾞ+() F3+(F4+(z1))"},
        {"delete", [&] { MenuCommand(PointIn(RectOf("F3"), Part::Middle), 1); },
         "F1+(x1 b1 x2) F2-(y1) b2 新しいﾌｫﾙﾀﾞ+()"},
        {"rename",
         [&] {
             Rename("新しいﾌｫﾙﾀﾞ", "Kept");
         },
         "F1+(x1 b1 x2) F2-(y1) b2 Kept+()"},
    };
    for (const Case& test : cases) {
        // The file's bytes before the edit; empty when it does not exist.
        const std::string old = fs::exists(file) ? Bytes(file) : "";
        test.edit();
        EXPECT_EQ(Describe(), test.expected) << test.what;
        // Each edit must change the file within twice the save delay, with no call to Save.
        ASSERT_TRUE(Eventually([&] { return Bytes(file) != old; })) << test.what;
        eb::IniFile ini;
        ASSERT_EQ(ini.Load(file), eb::Status::Ok);
        eb::BookmarkModel read;
        eb::BookmarkStore readStore;
        // Read back into a separate model and store, then compared with Shape since no view shows
        // the read model.
        ASSERT_EQ(eb::ReadBookmarks(ini, read, readStore), eb::Status::Ok);
        EXPECT_EQ(Shape(*read.invisibleRootItem()), Shape(*Root())) << test.what;
    }
    // These edits write only the bookmarks file; the options file does not appear.
    EXPECT_FALSE(fs::exists(settings / "options.ini"));
}

TEST_F(BookmarkWindow, AnInterruptedSaveLeavesTheOldFileWhole) {
    const fs::path file = settings / "bookmarks.ini";
    BuildSampleTree();
    NewFolder(Below());
    // The first save is waited for, so there is an old file to compare against.
    ASSERT_TRUE(Eventually([&] { return fs::exists(file); }));
    const std::string old = Bytes(file);

    // Writes stop after a few bytes, as on a full disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; with it ignored
    // the write fails with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Deleting F1 starts a save that cannot be written in full.
    MenuCommand(PointIn(RectOf("F1"), Part::Middle), 1);
    // Long enough for the delayed save to be tried.
    QTest::qWait(2 * eb::kBookmarkSaveDelay);
    // The limit and handler come back before any check, so a failed expectation does not leave
    // later writes limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The old content is still there byte for byte.
    EXPECT_EQ(Bytes(file), old);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(settings.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    // The directory holds only bookmarks.ini: no partly written file remains beside it.
    EXPECT_EQ(left, (std::vector<fs::path>{"bookmarks.ini"}));
}

}  // namespace
