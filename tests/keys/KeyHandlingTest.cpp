// Keys pressed in the main window: the user's bindings, the focus cycle,
// Return in each place and typing that starts a new search word.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include "CandidateList.h"
#include "FrameBooks.h"
#include "Indexes.h"
#include "KeyTranslator.h"
#include "MainFrame.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using eb::KeyBinding;

// Three entries found by the prefix "cat", each longer than a page.
void WriteBook(const fs::path& folder) {
    // Each body has 120 lines, so one entry fills more than a page and scrolling can be measured.
    std::vector<ebmake::SearchableEntry> entries;
    for (const char* word : {"cat", "catch", "cats"}) {
        std::string body;
        for (int line = 0; line < 120; ++line) body += std::string(word) + " line " + std::to_string(line) + "\n";
        entries.push_back({{word, word, body}, {}, {}});
    }
    ebmake::WriteSearchableBook(folder / "words", ebmake::BookKind::EPWING, "猫辞典", "WORDS", entries, {});
}

enum class Focus { SearchBox, MethodList, Content, CandidateList, BookmarkTree, BookList, SearchButton };

class KeysFrame : public frametest::TemporaryFrame {
public:
    // Each case builds a fresh frame: the search word "cat" is looked up in 猫辞典, and the first of
    // its three candidates is shown.
    KeysFrame() {
        WriteBook(books.path());
        // The width keeps every bar's controls in view, and the active window is needed before
        // focus checks on QApplication::focusWidget can work.
        Show({1600, 700});  // every bar's controls in view
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        EXPECT_EQ(ScanBooks(), eb::Status::Ok);
        view = frame->NewDocumentWindow();
        view->SelectBook(session.books.subbooks.FindByTitle(u"猫辞典"));
        EXPECT_EQ(view->SelectMethod(2), eb::Status::Ok);
        SearchBox()->setEditText("cat");
        EXPECT_EQ(view->LookUpFromSearchBox(), eb::Status::Ok);
        EXPECT_EQ(Candidates()->SelectedRow(), 0);  // the first one shown
    }

    QComboBox* SearchBox() const { return frame->controls().searchBox; }
    eb::CandidateList* Candidates() const { return frame->controls().candidateList; }
    // Maps each Focus value to the widget that should hold keyboard focus; nullptr is returned
    // only for a value outside the enum.
    QWidget* Widget(Focus focus) const {
        switch (focus) {
        case Focus::SearchBox: return SearchBox();
        case Focus::MethodList: return frame->controls().methodList;
        case Focus::Content: return view->contentArea();
        case Focus::CandidateList: return Candidates();
        case Focus::BookmarkTree: return frame->bookmarkWindow()->widget();
        case Focus::BookList: return frame->controls().bookList;
        case Focus::SearchButton: return frame->controls().searchButton;
        }
        return nullptr;
    }
    bool HasFocus(Focus focus) const { return QApplication::focusWidget() == Widget(focus); }
    void Bind(const std::vector<KeyBinding>& bindings) {
        // Bindings are added in the order given; the Ctrl+N case binds the same key twice and
        // expects the second function to win.
        for (const KeyBinding& binding : bindings) session.settings.keyBindings.AddKeyBinding(binding);
    }
    void FocusOn(Focus focus) {
        Widget(focus)->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(HasFocus(focus));
    }

    // Presses the key on the focused control; whether the control never
    // saw it because the frame consumed it.
    bool Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The filter only records whether the focused widget received the key press. It returns
        // false, so it never stops the event itself.
        struct Seen : QObject {
            int key;
            bool seen = false;
            explicit Seen(int key) : key(key) {}
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key) seen = true;
                return false;
            }
        } seen(key);
        QWidget* target = QApplication::focusWidget();
        // The filter is removed before Press returns, because it lives on the stack.
        target->installEventFilter(&seen);
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        target->removeEventFilter(&seen);
        // Commands that the frame posts instead of running at once take effect here, before the
        // case checks its results.
        QCoreApplication::processEvents();  // posted window commands
        return !seen.seen;
    }

    eb::EBView* view = nullptr;
};

constexpr auto kNone = Qt::NoModifier;
constexpr auto kCtrl = Qt::ControlModifier;

// consumed is the result Press should return; prepare, when set, runs after the focus is placed
// and before the key is pressed.
struct KeyCase {
    const char* name;
    Focus focus;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::vector<KeyBinding> bindings;
    bool consumed;
    std::function<void(KeysFrame&)> expect;
    std::function<void(KeysFrame&)> prepare = {};
};

void Scrolled(KeysFrame& f) { EXPECT_GT(f.view->display().verticalPosition(), 0); }
void NotScrolled(KeysFrame& f) { EXPECT_EQ(f.view->display().verticalPosition(), 0); }
void NextCandidateShown(KeysFrame& f) { EXPECT_EQ(f.Candidates()->SelectedRow(), 1); }
// The state after the constructor's lookup is unchanged: row 0 is selected, the word is still
// "cat", there is one window and the content has not scrolled.
void NothingHappened(KeysFrame& f) {
    EXPECT_EQ(f.Candidates()->SelectedRow(), 0);
    EXPECT_EQ(f.SearchBox()->currentText(), "cat");
    EXPECT_EQ(f.frame->documents()->subWindowList().size(), 1);
    NotScrolled(f);
}
auto FocusMovedTo(Focus focus) {
    return [focus](KeysFrame& f) { EXPECT_TRUE(f.HasFocus(focus)) << QApplication::focusWidget()->metaObject()->className(); };
}
auto SearchWordIs(const char* text) {
    return [text](KeysFrame& f) {
        EXPECT_TRUE(f.HasFocus(Focus::SearchBox));
        EXPECT_EQ(f.SearchBox()->currentText(), text);
    };
}
// Index 2 is the book bar, following the order in which the frame lists its bars.
void HideBookBar(KeysFrame& f) { f.frame->bars()[2]->hide(); }

const KeyCase kKeyCases[] = {
    {"UnboundPageDownReachesTheScrollBar", Focus::Content, Qt::Key_PageDown, kNone, {}, false, Scrolled},
    {"UnmodifiedABoundToNextCandidateActsOnTheContent", Focus::Content, Qt::Key_A, kNone, {{'A', 0, 17}}, true,
     NextCandidateShown},
    {"UnmodifiedABoundToNextCandidateIsTypedInTheSearchBox", Focus::SearchBox, Qt::Key_A, kNone, {{'A', 0, 17}},
     false, SearchWordIs("cata")},
    {"CtrlNBoundTwiceTakesTheSecondFunctionOverTheMenu", Focus::Content, Qt::Key_N, kCtrl, {{'N', 1, 25}, {'N', 1, 17}},
     true, NextCandidateShown},
    {"FunctionUndefinedBehavesAsUnbound", Focus::Content, Qt::Key_PageDown, kNone, {{34, 0, 1}}, false, Scrolled},
    {"ModifiedBindingsActFromAnyControl", Focus::SearchBox, Qt::Key_PageDown, kCtrl, {{34, 1, 13}}, true, Scrolled},
    {"NothingSwallowsTheKey", Focus::Content, Qt::Key_PageDown, kNone, {{34, 0, 2}}, true, NotScrolled},
    {"UnmodifiedReturnIsNeverLookedUp", Focus::Content, Qt::Key_Return, kNone, {{13, 0, 17}}, true,
     [](KeysFrame& f) {
         // Even when Return is bound to a function, it does not start a lookup: the selection
         // stays on row 0, and the focus moves to the candidate list.
         EXPECT_EQ(f.Candidates()->SelectedRow(), 0);
         EXPECT_TRUE(f.HasFocus(Focus::CandidateList));
     }},
    {"SelectingAMethodStartsNoLookup", Focus::Content, Qt::Key_1, kCtrl, {{'1', 1, 18}}, true,
     [](KeysFrame& f) {
         // The method changes to 1 while the three candidates from the earlier lookup remain, so
         // no new lookup was started.
         EXPECT_EQ(f.frame->controls().methodList->currentData().toInt(), 1);
         EXPECT_EQ(f.Candidates()->candidates().rowCount(), 3);
     }},
    {"CloseWindowIsPostedToTheFrame", Focus::Content, Qt::Key_W, kCtrl, {{'W', 1, 26}}, true,
     [](KeysFrame& f) { EXPECT_TRUE(f.frame->documents()->subWindowList().isEmpty()); }},
    {"BackPressesTheBackButton", Focus::Content, Qt::Key_B, kCtrl, {{'B', 1, 14}}, true,
     [](KeysFrame& f) { EXPECT_FALSE(f.frame->controls().backButton->isEnabled()); },
     [](KeysFrame& f) {
         // Moving to the next candidate enables Back; after Back is pressed, there is nowhere left
         // to go and the button is disabled.
         f.view->SelectNextCandidate();
         f.FocusOn(Focus::Content);
         ASSERT_TRUE(f.frame->controls().backButton->isEnabled());
     }},
    {"TabFromTheBookmarkTreeGoesToTheBookList", Focus::BookmarkTree, Qt::Key_Tab, kNone, {}, true,
     FocusMovedTo(Focus::BookList)},
    {"TabFromTheBookmarkTreeSkipsAHiddenBookBar", Focus::BookmarkTree, Qt::Key_Tab, kNone, {}, true,
     FocusMovedTo(Focus::SearchBox), HideBookBar},
    {"TabFromOutsideTheCycleGoesToTheSearchBox", Focus::SearchButton, Qt::Key_Tab, kCtrl, {}, true,
     FocusMovedTo(Focus::SearchBox)},
    {"EscapeOnTheContentOnlyMovesTheFocus", Focus::Content, Qt::Key_Escape, kNone, {}, true,
     [](KeysFrame& f) {
         NothingHappened(f);
         EXPECT_TRUE(f.HasFocus(Focus::SearchBox));
     }},
    {"ReturnInTheCandidateListShowsTheSelectedCandidate", Focus::CandidateList, Qt::Key_Return, kNone, {}, true,
     [](KeysFrame& f) { EXPECT_TRUE(f.frame->controls().backButton->isEnabled()); },
     [](KeysFrame& f) {
         // Return shows the selected row 2, and that step enables the back button.
         f.Candidates()->SelectRow(2);
         f.FocusOn(Focus::CandidateList);
     }},
    {"ReturnInTheSearchBoxPressesTheSearchButton", Focus::SearchBox, Qt::Key_Return, kNone, {}, true,
     [](KeysFrame& f) { EXPECT_EQ(f.Candidates()->candidates().rowCount(), 1); },
     [](KeysFrame& f) { f.SearchBox()->setEditText("catc"); }},
    {"TypingOnTheCandidateListStartsASearchWord", Focus::CandidateList, Qt::Key_X, kNone, {}, true,
     SearchWordIs("catx")},
    {"TypingOnTheBookListStartsASearchWord", Focus::BookList, Qt::Key_S, kNone, {}, true, SearchWordIs("cats")},
    {"AltKeysStayWhereTheyArePressed", Focus::Content, Qt::Key_X, Qt::AltModifier, {}, false,
     [](KeysFrame& f) {
         NothingHappened(f);
         EXPECT_TRUE(f.HasFocus(Focus::Content));
     }},
    {"ArrowsStayWhereTheyArePressed", Focus::Content, Qt::Key_Down, kNone, {}, false, Scrolled},
    {"CtrlAloneStaysWhereItIsPressed", Focus::Content, Qt::Key_Control, kCtrl, {}, false, FocusMovedTo(Focus::Content)},
};

// gtest prints this name instead of dumping the struct bytes when it reports a failing case.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyHandling : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyHandling, ConsumesAndActsAsExpected) {
    const KeyCase& c = GetParam();
    KeysFrame f;
    f.Bind(c.bindings);
    f.FocusOn(c.focus);
    if (c.prepare) c.prepare(f);
    EXPECT_EQ(f.Press(c.key, c.modifiers), c.consumed);
    c.expect(f);
}

// The test names come from the case names, so each name must be unique and made of letters only.
INSTANTIATE_TEST_SUITE_P(Keys, KeyHandling, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(KeyFocusCycle, TabVisitsEveryControlInOrderAndRoundAgain) {
    KeysFrame f;
    f.FocusOn(Focus::SearchBox);
    // The search button is not part of this cycle; a Tab pressed there goes to the search box, as
    // one of the cases above checks.
    for (Focus next : {Focus::MethodList, Focus::Content, Focus::CandidateList, Focus::BookmarkTree, Focus::BookList,
                       Focus::SearchBox}) {
        EXPECT_TRUE(f.Press(Qt::Key_Tab));
        EXPECT_TRUE(f.HasFocus(next)) << static_cast<int>(next);
    }
}

TEST(KeyRepeat, AHeldKeyStaysWhereItIsPressed) {
    KeysFrame f;
    f.FocusOn(Focus::Content);
    // The last argument marks the event as an autorepeat, and that keeps typed text from being
    // redirected to the search box.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x", true);
    QApplication::sendEvent(f.view->contentArea(), &repeat);
    EXPECT_TRUE(f.HasFocus(Focus::Content));
    EXPECT_EQ(f.SearchBox()->currentText(), "cat");
}

TEST(KeyRename, KeysAreLeftAloneWhileABookmarkIsRenamed) {
    KeysFrame f;
    auto* tree = qobject_cast<QTreeView*>(f.Widget(Focus::BookmarkTree));
    ASSERT_NE(tree, nullptr);
    // The lookup in the constructor has already filled a history folder, so the tree has a row
    // that can be renamed.
    ASSERT_GT(tree->model()->rowCount(), 0);  // the lookup's history folder
    f.FocusOn(Focus::BookmarkTree);
    tree->edit(tree->model()->index(0, 0));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, tree);
    // Press returns false because the rename editor itself receives the keys, so neither typing
    // nor Tab is redirected.
    for (const int key : {Qt::Key_X, Qt::Key_Tab}) EXPECT_FALSE(f.Press(key));
    EXPECT_EQ(f.SearchBox()->currentText(), "cat");
    EXPECT_NE(QApplication::focusWidget(), f.SearchBox());
}

TEST(KeyButtons, PressingAButtonNeedsItThereAndEnabled) {
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // A null button reports WindowMissing, and a disabled one reports ButtonDisabled; only an
    // enabled button is clicked, exactly once.
    EXPECT_EQ(eb::PressButton(nullptr), eb::Status::WindowMissing);
    button.setEnabled(false);
    EXPECT_EQ(eb::PressButton(&button), eb::Status::ButtonDisabled);
    button.setEnabled(true);
    EXPECT_EQ(eb::PressButton(&button), eb::Status::Ok);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
