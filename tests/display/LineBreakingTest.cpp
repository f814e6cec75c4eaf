// Japanese line breaking: lines do not start with closing marks or small kana
// and do not end with opening brackets; with the option off a line breaks
// wherever the next character no longer fits.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "DisplayTestSupport.h"

using namespace displaytest;

namespace {

// The texts of the lines of `text` laid out where four full-width characters
// fit on a line.
QStringList Lines(const std::u16string& text, bool japaneseLineBreaking) {
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::EBDisplay display{context};
    display.settings().japaneseLineBreaking = japaneseLineBreaking;
    const int advance = QFontMetrics(eb::DisplayFont(display.settings())).horizontalAdvance(QChar(u'あ'));
    FixedWindow window{{16 + 4 * advance + advance / 2, 400}};
    display.SetWindow(&window);
    EXPECT_EQ(display.LayoutEntry(ListBuilder().Text(text).Done()), eb::Status::Ok);
    QStringList lines;
    for (const eb::LineRecord& line : display.lines()) {
        QString shown;
        for (const eb::Piece& piece : line.pieces) shown += piece.text;
        lines << shown;
    }
    return lines;
}

TEST(LineBreaking, ClosingMarksStayWithTheCharacterBeforeAndOpeningBracketsWithTheOneAfter) {
    const struct {
        std::u16string text;
        QStringList off;
        QStringList on;
    } cases[] = {
        {u"あいうえ、かき", {"あいうえ", "、かき"}, {"あいう", "え、かき"}},
        {u"あいうえょかき", {"あいうえ", "ょかき"}, {"あいう", "えょかき"}},
        {u"あいうえ」かき", {"あいうえ", "」かき"}, {"あいう", "え」かき"}},
        {u"あいうｰかき", {"あいうｰか", "き"}, {"あいうｰか", "き"}},  // the half-width mark is narrower
        {u"あいう「えおか", {"あいう「", "えおか"}, {"あいう", "「えおか"}},
        {u"あいう」」」かき", {"あいう」", "」」かき"}, {"あい", "う」」」", "かき"}},
        // Two characters moved are not enough: the line breaks where it would.
        {u"あ」」」」かき", {"あ」」」", "」かき"}, {"あ」」」", "」かき"}},
        {u"」」」」」」", {"」」」」", "」」"}, {"」」」」", "」」"}},
        {u"あいうえおか", {"あいうえ", "おか"}, {"あいうえ", "おか"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.text).toStdString());
        EXPECT_EQ(Lines(c.text, false), c.off);
        EXPECT_EQ(Lines(c.text, true), c.on);
    }
}

}  // namespace
