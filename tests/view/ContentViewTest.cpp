// The content side of the lookup view: scrolling by wheel and keys, the
// focus frame, the highlight terms and a third-party book.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "StringInputDialog.h"
#include "ViewTestSupport.h"

using namespace viewtest;

namespace {

// Scans the picture row by row and returns true at the first pixel exactly equal to colour. An
// empty picture, or one without that colour, gives false. The tests use it to tell whether the
// highlight background was drawn anywhere on the page.
bool Holds(const QImage& picture, QRgb colour) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == colour) return true;
    return false;
}

// Sends one vertical wheel event to target at the point 10,10, with an angle delta of delta (120
// being one notch, negative scrolling down). It is delivered with sendEvent, so the position has
// already moved when the call returns.
void Wheel(QWidget* target, int delta) {
    const QPointF at(10, 10);
    QWheelEvent event(at, target->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &event);
}

// Turning the continuous view off and using a 32-point font makes one entry taller than the
// window. The assert below leaves room for four lines and a page step, so no move before End
// reaches the bottom early.
TEST_F(ViewTest, WheelAndKeysScrollByTheirSteps) {
    // One page taller than the window, on its own.
    options.continuousContentView = false;
    options.displayFontSize = 32;
    host.view->ApplySettings();
    ASSERT_EQ(LookUp(kDictionary, 6, ""), eb::Status::Ok);
    eb::EBDisplay& display = host.view->display();
    // end is the furthest position the display can reach: the content height less one page.
    const int end = display.contentHeight() - display.pageHeight();
    ASSERT_GT(end, 4 * options.scrollUnit + display.PageStep()) << display.contentHeight();
    ASSERT_EQ(display.verticalPosition(), 0);

    const int line = options.scrollUnit;
    // One notch down moves one scrollUnit, from 0 to line.
    Wheel(host.view->contentArea(), -120);
    EXPECT_EQ(display.verticalPosition(), line);
    // Two notches down at once: 1 + 2 = 3 lines.
    Wheel(host.view->contentArea(), -240);
    EXPECT_EQ(display.verticalPosition(), 3 * line);
    Wheel(host.view->contentArea(), 60);  // half a notch waits for the other half
    EXPECT_EQ(display.verticalPosition(), 3 * line);
    // The two halves add up to 120, one notch up: 3 - 1 = 2 lines.
    Wheel(host.view->contentArea(), 60);
    EXPECT_EQ(display.verticalPosition(), 2 * line);

    // Down adds one line: 2 + 1 = 3.
    QTest::keyClick(host.view->contentArea(), Qt::Key_Down);
    EXPECT_EQ(display.verticalPosition(), 3 * line);
    QTest::keyClick(host.view->contentArea(), Qt::Key_PageDown);
    // A page step is the page height less two font heights, so with a 32-point font it is 64
    // pixels short of a page.
    EXPECT_EQ(display.PageStep(), display.pageHeight() - 2 * options.displayFontSize);
    EXPECT_EQ(display.verticalPosition(), 3 * line + display.PageStep());
    // The scroll bar is kept at the same value as the display's position.
    EXPECT_EQ(host.view->verticalScrollBar()->value(), display.verticalPosition());
    QTest::keyClick(host.view->contentArea(), Qt::Key_End);
    EXPECT_EQ(display.verticalPosition(), end);
    QTest::keyClick(host.view->contentArea(), Qt::Key_Down);  // stops at the end
    EXPECT_EQ(display.verticalPosition(), end);
    QTest::keyClick(host.view->contentArea(), Qt::Key_Home);
    EXPECT_EQ(display.verticalPosition(), 0);
    QTest::keyClick(host.view->contentArea(), Qt::Key_Up);
    EXPECT_EQ(display.verticalPosition(), 0);

    // The scroll bar's own arrow steps by a line too.
    host.view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(display.verticalPosition(), line);
    EXPECT_EQ(host.view->verticalScrollBar()->value(), line);
}

// The frame is checked at pixel 0,0 of the grabbed view: black while the content has the focus,
// grey 160,160,160 when the search box has it. A click in the content takes the focus back.
TEST_F(ViewTest, FocusFrameIsBlackOnlyWhileTheContentHasTheFocus) {
    ASSERT_EQ(LookUp(kDictionary, 1, "たべる"), eb::Status::Ok);
    ASSERT_TRUE(host.view->contentArea()->hasFocus());
    EXPECT_EQ(host.view->grab().toImage().pixel(0, 0), qRgb(0, 0, 0));
    // The focus change is processed before the grab so the frame is repainted in its new colour.
    host.search->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(host.view->grab().toImage().pixel(0, 0), qRgb(160, 160, 160));
    QTest::mouseClick(host.view->contentArea(), Qt::LeftButton, {}, QPoint(200, 250));
    EXPECT_TRUE(host.view->contentArea()->hasFocus());
}

// Answers the highlight dialog: what it showed, then `typed` and Return, or Escape.
struct DialogAnswer {
    // What the dialog showed before it was answered: its title, its prompt and the text already in
    // its edit box.
    QString title, prompt, shown;
};
// ChangeHighlightString runs the dialog modally, so the answer is queued first as a zero-time
// single shot, which runs inside the dialog's own event loop. answer is captured by reference and
// filled in before ChangeHighlightString returns.
DialogAnswer AnswerHighlightDialog(eb::EBView& view, const std::optional<QString>& typed) {
    DialogAnswer answer;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<eb::StringInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer = {dialog->windowTitle(), dialog->prompt()->text(), dialog->edit()->text()};
        if (!typed) {
            QTest::keyClick(dialog->edit(), Qt::Key_Escape);
            return;
        }
        // The edit box opens holding the current text, so it is emptied before the new text is
        // typed.
        dialog->edit()->clear();
        QTest::keyClicks(dialog->edit(), *typed);
        QTest::keyClick(dialog->edit(), Qt::Key_Return);
    });
    view.ChangeHighlightString();
    return answer;
}

TEST_F(ViewTest, HighlightTermsComeFromSearchesAndFromTheDialog) {
    ASSERT_EQ(LookUp(kDictionary, 1, "たべる"), eb::Status::Ok);
    // An exact lookup makes the word searched the only term, and the heading holds it, so the
    // highlight background is drawn.
    EXPECT_EQ(context.keywordList, eb::KeywordList{u"たべる"});
    EXPECT_TRUE(Holds(host.view->display().Picture(), eb::kHighlightBackground));  // in the heading

    const DialogAnswer first = AnswerHighlightDialog(*host.view, QString("eat \"to have\" breakfast"));
    EXPECT_EQ(first.title, "強調表示文字列の変更");
    EXPECT_EQ(first.prompt, "強調表示をする文字列を入力してください。ｽﾍﾟｰｽで区切ることにより複数の語句を指定したり、"
                            "ﾀﾞﾌﾞﾙｸｫｰﾄで囲むことにより成句を指定することもできます。");
    EXPECT_EQ(first.shown, "たべる");
    // The text is split at spaces, a quoted phrase is kept as one term, and every term is
    // upper-cased: three terms.
    EXPECT_EQ(context.keywordList, (eb::KeywordList{u"EAT", u"TO HAVE", u"BREAKFAST"}));
    EXPECT_TRUE(Holds(host.view->display().Picture(), eb::kHighlightBackground));

    const DialogAnswer again = AnswerHighlightDialog(*host.view, std::nullopt);
    EXPECT_EQ(again.shown, "eat \"to have\" breakfast");
    EXPECT_EQ(context.keywordList.size(), 3u);  // cancelled: unchanged

    // None of NEW, NEW YORK or CITY is on the page, so no highlight pixel is left.
    AnswerHighlightDialog(*host.view, QString("new \"new york\" city"));
    EXPECT_EQ(context.keywordList, (eb::KeywordList{u"NEW", u"NEW YORK", u"CITY"}));
    EXPECT_FALSE(Holds(host.view->display().Picture(), eb::kHighlightBackground));
    // Text of spaces only empties the term list. The dialog still showed the last text that was
    // entered.
    EXPECT_EQ(AnswerHighlightDialog(*host.view, QString("  ")).shown, "new \"new york\" city");
    EXPECT_TRUE(context.keywordList.empty());

    // With highlighting off, a search leaves the terms as they were.
    AnswerHighlightDialog(*host.view, QString("meal"));
    // MEAL was set just before this; with highlighting off, the lookup of のむ does not replace it.
    options.keywordHighlight = false;
    ASSERT_EQ(LookUp(kDictionary, 1, "のむ"), eb::Status::Ok);
    EXPECT_EQ(context.keywordList, eb::KeywordList{u"MEAL"});
}

// A book this project did not write: the view lists the headings that
// ebquery prints for the same lookups.
TEST(ThirdPartyBook, ViewListsWhatTheCommandLineFinds) {
    ebtest::TempDir dir;
    // An empty string back means the book was built without an error message.
    ASSERT_EQ(ebtest::BuildFreePwingBook(EB_FREEPWING_SOURCE_DIR, dir / "book"), "");
    eb::RecordingNotifier notifier;
    eb::BookContext context(notifier);
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    eb::OptionValues options;
    eb::BookmarkStore store;
    eb::ViewEnvironment environment{context, options, store};
    Host host(environment);
    host.view->FillBookList();
    ASSERT_EQ(host.view->SelectBook(0), eb::Status::Ok);
    // Each word is looked up in the view with method code 2 and compared with ebquery's prefix
    // search over the same folder and book 0.
    for (const char* word : {"あい", "こ", "ねこ", "カタカナ", "犬"}) {
        // The method is chosen again before each search.
        ASSERT_EQ(host.view->SelectMethod(2), eb::Status::Ok);
        host.search->setEditText(QString::fromUtf8(word));
        QTest::mouseClick(host.searchButton, Qt::LeftButton);
        QStringList listed;
        for (const auto& [title, heading] : host.Rows()) listed << heading;

        // The folder and the word are put in single quotes for the shell that runs the command.
        const ebtest::CommandRun run = ebtest::RunCommand(std::string(EB_EBQUERY_PATH) + " search '" +
                                                          dir.path().string() + "' --book 0 --method prefix '" +
                                                          word + "'");
        QStringList printed;
        for (const QString& line : QString::fromStdString(run.output).split('\n', Qt::SkipEmptyParts))
            printed << line.section('\t', 3);
        // An empty printed list would make the comparison below pass trivially, so each word must
        // find something.
        EXPECT_FALSE(printed.isEmpty()) << word << run.errors;
        EXPECT_EQ(listed, printed) << word;
    }
    // No notice was raised during the whole run, neither by the scan nor by any lookup.
    EXPECT_TRUE(notifier.notices.empty());
}

}  // namespace
