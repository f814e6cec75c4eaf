// Words looked up as they are typed, and the word a lookup really searched.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>

#include "ViewTestSupport.h"

using namespace viewtest;

namespace {

// Types `text` into the search word box one character at a time, as an
// input method delivers it.
void Type(QComboBox* box, const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(box->lineEdit(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(box->lineEdit(), &release);
    }
    ASSERT_TRUE(box->currentText().endsWith(text));
}

// Longer than the pause after the last key.
void Pause() { QTest::qWait(eb::kTypingPause * 2); }

TEST_F(ViewTest, TypingLooksUpOnceTheKeysPause) {
    Pick(kDictionary);
    ASSERT_EQ(host.view->SelectMethod(eb::kMethodPrefix), eb::Status::Ok);
    host.search->setFocus();
    Type(host.search, "たべ");
    EXPECT_TRUE(host.Rows().empty());  // not before the pause
    Pause();
    EXPECT_EQ(host.Rows(), (std::vector<std::pair<QString, QString>>{{Q(kDictionary), "たべる【食べる】"}}));
    EXPECT_TRUE(host.search->lineEdit()->hasFocus());
    EXPECT_EQ(host.search->currentText(), "たべ");
    EXPECT_EQ(host.view->CurrentBookTitle(), Q(kDictionary));  // the first hit shown
    EXPECT_TRUE(host.HistoryList().isEmpty());
    EXPECT_EQ(host.tree.rowCount(), 0);

    // Return is the lookup the user asked for: history and history bookmark.
    QTest::keyClick(host.search->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(host.HistoryList(), QStringList({"たべ"}));
    ASSERT_EQ(host.tree.rowCount(), 1);
    EXPECT_EQ(host.tree.item(0)->text(), "検索履歴");

    // Emptied, the box lists nothing.
    host.search->lineEdit()->selectAll();
    QTest::keyClick(host.search->lineEdit(), Qt::Key_Backspace);
    Pause();
    EXPECT_TRUE(host.Rows().empty());
}

TEST_F(ViewTest, TypingNeverRunsSlowLookupsOrShowsMessages) {
    const auto rowsAfterTyping = [&](int method, const QString& text) {
        ASSERT_EQ(host.view->SelectMethod(method), eb::Status::Ok);
        host.search->lineEdit()->clear();
        Type(host.search, text);
        Pause();
    };
    Pick(kGenerated);
    rowsAfterTyping(eb::kMethodFullText, "common");
    EXPECT_TRUE(host.Rows().empty());
    Pick(kDictionary);
    rowsAfterTyping(eb::kMethodMenu, "x");
    EXPECT_TRUE(host.Rows().empty());
    EXPECT_TRUE(host.view->display().lines().empty());  // no menu page either
    rowsAfterTyping(eb::kMethodExact, "😀");  // no JIS form: no message box, no candidates
    EXPECT_TRUE(Notices().empty());
    const auto none = std::vector<std::pair<QString, QString>>{{Q(kDictionary), "候補がありません"}};
    EXPECT_EQ(host.Rows(), none);
    options.incrementalLookUp = false;
    rowsAfterTyping(eb::kMethodPrefix, "たべ");
    EXPECT_EQ(host.Rows(), none);
}

TEST_F(ViewTest, LookupSaysWhichWordFoundTheHits) {
    QSignalSpy said(host.view, &eb::EBView::wordSearched);
    struct Case {
        int method;
        const char* typed;
        const char* searched;
    };
    const Case cases[] = {
        {eb::kMethodBodyKeyword, "meals", "MEAL"},  // an English ending taken off
        {eb::kMethodExact, "食べました", "食べる"},  // a Japanese dictionary form
        {eb::kMethodExact, "たべる", ""},           // found as typed
    };
    for (const Case& c : cases) {
        said.clear();
        ASSERT_EQ(LookUp(kDictionary, c.method, QString::fromUtf8(c.typed)), eb::Status::Ok) << c.typed;
        ASSERT_EQ(said.size(), 1) << c.typed;
        EXPECT_EQ(said[0][0].toString().toUpper(), QString::fromUtf8(c.searched).toUpper()) << c.typed;
    }
}

}  // namespace
