// The key settings page: its list, the key prompt, deleting and assigning,
// and the selection after each change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "PropertyPageKeyOption.h"
#include "SelectCandidateDlg.h"

namespace {

using eb::KeyBinding;

// Runs `answer` on the dialog the next action opens.
template <typename Dialog>
void WhenOpen(std::function<void(Dialog&)> answer) {
    // The zero-delay timer runs the lambda from the event loop once the next action has opened its
    // modal dialog. The answer must close the dialog, or the action never returns. If the active
    // modal widget is not a Dialog, the assertion only returns from the lambda.
    QTimer::singleShot(0, [answer] {
        // dynamic_cast gives null when there is no modal widget or when it has another type.
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

class KeyPage : public testing::Test {
protected:
    // The three bindings appear in this order as rows, with functions 17, 13 and 14 shown by name
    // (see the first test). The page must be exposed before clicks and key presses reach it.
    KeyPage() {
        settings.keyBindings.AddKeyBinding({'N', eb::kCtrlKey, 17});
        settings.keyBindings.AddKeyBinding({34, 0, 13});
        settings.keyBindings.AddKeyBinding({'B', eb::kAltKey | eb::kShiftKey, 14});
        page.Load(settings);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    // Each row is shown as column 0 (the key text) and column 1 (the function name), joined by a
    // space.
    QStringList Rows() const {
        QStringList rows;
        for (int row = 0; row < page.list()->topLevelItemCount(); ++row)
            rows << page.list()->topLevelItem(row)->text(0) + " " + page.list()->topLevelItem(row)->text(1);
        return rows;
    }
    // Gives -1 when nothing is selected; otherwise the index of the first selected item.
    int Selected() const {
        const QList<QTreeWidgetItem*> items = page.list()->selectedItems();
        return items.isEmpty() ? -1 : page.list()->indexOfTopLevelItem(items.front());
    }
    // Making an item current also selects it, which enables the delete and assign buttons.
    void Select(int row) { page.list()->setCurrentItem(page.list()->topLevelItem(row)); }
    // Registers what `keys` press in the key prompt.
    void Register(std::function<void(eb::KeyCaptureDialog&)> keys) {
        // The answer is queued before the click so that it is waiting when the prompt opens.
        WhenOpen<eb::KeyCaptureDialog>(std::move(keys));
        QTest::mouseClick(page.registerButton(), Qt::LeftButton);
    }
    static void Press(eb::KeyCaptureDialog& prompt, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Once a key is captured, focus moves to the prompt's register button, so key presses go
        // to whichever widget has focus.
        QTest::keyClick(prompt.focusWidget() ? prompt.focusWidget() : &prompt, key, modifiers);
    }

    eb::ViewerSettings settings;
    eb::PropertyPageKeyOption page;
};

TEST_F(KeyPage, ListsTheBindingsWithNothingSelected) {
    EXPECT_EQ(Rows(), QStringList({"Ctrl+N 次の候補の本文を表示", "Page Down 本文を1ﾍﾟｰｼﾞ下にｽｸﾛｰﾙ",
                                   "Alt+Shift+B 本文表示内容をひとつ戻る"}));
    EXPECT_EQ(page.list()->headerItem()->text(0), "ｷｰ");
    EXPECT_EQ(page.list()->headerItem()->text(1), "機能");
    EXPECT_EQ(Selected(), -1);
    EXPECT_FALSE(page.deleteButton()->isEnabled());
    EXPECT_FALSE(page.assignButton()->isEnabled());
    Select(1);
    EXPECT_TRUE(page.deleteButton()->isEnabled());
    EXPECT_TRUE(page.assignButton()->isEnabled());
}

// Ctrl+N is already bound, so registering it adds no row. Its existing row is reset to 未定義, the
// name of function 1, and stays selected.
TEST_F(KeyPage, RegisteringABoundKeyLeavesOneRowUndefined) {
    Select(0);
    Register([](eb::KeyCaptureDialog& prompt) {
        Press(prompt, Qt::Key_N, Qt::ControlModifier);
        Press(prompt, Qt::Key_Return);
    });
    EXPECT_EQ(Rows(), QStringList({"Ctrl+N 未定義", "Page Down 本文を1ﾍﾟｰｼﾞ下にｽｸﾛｰﾙ",
                                   "Alt+Shift+B 本文表示内容をひとつ戻る"}));
    EXPECT_EQ(Selected(), 0);
}

// Modifiers alone, Caps Lock and the unnamed F21 leave the text and the disabled button unchanged.
// Return and Escape are captured as keys. Once a key is held, plain keypad Enter presses the
// focused register button instead of being captured, so Ctrl+F1 is what gets registered.
TEST_F(KeyPage, ThePromptTakesNamedKeysWithTheirModifiersAndNotModifiersAlone) {
    Register([](eb::KeyCaptureDialog& prompt) {
        EXPECT_EQ(prompt.windowTitle(), "ｷｰの登録");
        Press(prompt, Qt::Key_Control, Qt::ControlModifier);
        Press(prompt, Qt::Key_CapsLock);
        Press(prompt, Qt::Key_F21);  // has no name
        EXPECT_EQ(prompt.prompt()->text(), "追加するｷｰを押してください");
        EXPECT_FALSE(prompt.registerButton()->isEnabled());
        Press(prompt, Qt::Key_Return);  // no key yet: Return is the key
        EXPECT_EQ(prompt.prompt()->text(), "Return");
        Press(prompt, Qt::Key_Escape);  // taken too, not closing the prompt
        EXPECT_EQ(prompt.prompt()->text(), "Esc");
        Press(prompt, Qt::Key_F1, Qt::ControlModifier);
        EXPECT_EQ(prompt.prompt()->text(), "Ctrl+F1");
        EXPECT_TRUE(prompt.registerButton()->isEnabled());
        EXPECT_EQ(prompt.focusWidget(), prompt.registerButton());
        Press(prompt, Qt::Key_Return, Qt::ShiftModifier);  // with a modifier, a key like any other
        EXPECT_EQ(prompt.prompt()->text(), "Shift+Return");
        Press(prompt, Qt::Key_F1, Qt::ControlModifier);
        EXPECT_TRUE(prompt.isVisible());
        Press(prompt, Qt::Key_Enter, Qt::KeypadModifier);
    });
    // The page works on its own copy of the bindings, and settings change only in Apply.
    ASSERT_EQ(settings.keyBindings.KeyBindingCount(), 3);  // nothing written before Apply
    page.Apply(settings);
    ASSERT_EQ(settings.keyBindings.KeyBindingCount(), 4);
    // The new binding is appended with function 1, which its row shows as 未定義.
    EXPECT_EQ(*settings.keyBindings.KeyBindingAt(3), (KeyBinding{112, eb::kCtrlKey, 1}));
    EXPECT_EQ(Rows().last(), "Ctrl+F1 未定義");
}

TEST_F(KeyPage, CancellingThePromptRegistersNothing) {
    Register([](eb::KeyCaptureDialog& prompt) {
        Press(prompt, Qt::Key_F2);
        // Rejecting the prompt discards the captured F2.
        prompt.reject();
    });
    EXPECT_EQ(Rows().size(), 3);
}

// Deleting the last row selects the new last row. Deleting row 0 keeps index 0, which now holds
// the next binding. Once the list is empty, both buttons are disabled and Apply stores no
// bindings.
TEST_F(KeyPage, DeletingKeepsTheRowOrTakesTheNewLastRow) {
    Select(2);
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    EXPECT_EQ(Rows().size(), 2);
    EXPECT_EQ(Selected(), 1);  // the new last row
    Select(0);
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(), QStringList({"Page Down 本文を1ﾍﾟｰｼﾞ下にｽｸﾛｰﾙ"}));
    EXPECT_EQ(Selected(), 0);
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_FALSE(page.deleteButton()->isEnabled());
    EXPECT_FALSE(page.assignButton()->isEnabled());
    page.Apply(settings);
    EXPECT_EQ(settings.keyBindings.KeyBindingCount(), 0);
}

// The choices follow the order of the KeyFunctions table, not of codes: row 13 is code 30, whose
// name is FunctionName(30). Accepting without a current row picks row 0, which is code 12.
TEST_F(KeyPage, AssigningOffersEveryFunctionInTableOrder) {
    Select(1);
    WhenOpen<eb::SelectCandidateDlg>([](eb::SelectCandidateDlg& prompt) {
        EXPECT_EQ(prompt.windowTitle(), "機能の選択");
        EXPECT_EQ(prompt.explanation()->text(), "Page Down ｷｰに割り当てる機能を選択してください");
        ASSERT_EQ(prompt.choices()->count(), 23);
        EXPECT_EQ(prompt.choices()->item(0)->text(), "本文を1ﾍﾟｰｼﾞ上にｽｸﾛｰﾙ");
        EXPECT_EQ(prompt.choices()->item(22)->text(), "未定義");
        prompt.choices()->setCurrentRow(13);
        prompt.accept();
    });
    QTest::mouseClick(page.assignButton(), Qt::LeftButton);
    EXPECT_EQ(Rows()[1], "Page Down 本文完全検索に設定");
    EXPECT_EQ(Selected(), 1);

    // OK without a choice gives the first function; a double click assigns too.
    WhenOpen<eb::SelectCandidateDlg>([](eb::SelectCandidateDlg& prompt) { prompt.accept(); });
    // This is the centre of row 2 in viewport coordinates. The single click selects the row, and
    // the double click then opens the dialog.
    const QPoint row = page.list()->visualItemRect(page.list()->topLevelItem(2)).center();
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, row);
    EXPECT_EQ(Rows()[2], "Alt+Shift+B 本文を1ﾍﾟｰｼﾞ上にｽｸﾛｰﾙ");
    page.Apply(settings);
    EXPECT_EQ(settings.keyBindings.KeyBindingAt(1)->function, 30);
    EXPECT_EQ(settings.keyBindings.KeyBindingAt(2)->function, 12);
}

// AssignFunction is called directly because the assign button is disabled without a selection. The
// error box appears and no row changes.
TEST_F(KeyPage, AssigningWithoutASelectedRowSaysSo) {
    page.list()->clearSelection();
    WhenOpen<QMessageBox>([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "ｴﾗｰ");
        EXPECT_EQ(box.text(), "ｷｰが選択されていません");
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        box.accept();
    });
    page.AssignFunction();
    EXPECT_EQ(Rows().size(), 3);
}

// The page reports shown() as false after Load and true only once show() has been called.
TEST(KeyPageShown, AWidgetNeverShownSaysSo) {
    eb::PropertyPageKeyOption page;
    eb::ViewerSettings settings;
    page.Load(settings);
    EXPECT_FALSE(page.shown());
    page.show();
    EXPECT_TRUE(page.shown());
}

}  // namespace
