// FontMeasure: every width is the one Qt's shaper gives the whole string, in
// every font the display lays text out with, while strings of characters no
// substitution or kerning can touch are summed without shaping.
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include <QFontMetrics>

#include "DisplayTestSupport.h"
#include "EBDisplay.h"
#include "FontMeasure.h"

namespace {

// The fonts of the display's attributes (plain, bold, italic, underlined,
// sub/superscript size) at the sizes the display page offers.
std::vector<QFont> DisplayFonts() {
    std::vector<QFont> fonts;
    for (int size : {10, 14, 16, 24}) {
        eb::DisplaySettings settings;
        settings.fontSize = size;
        const QFont plain = eb::DisplayFont(settings);
        QFont bold = plain, italic = plain, underlined = plain, small = plain;
        bold.setWeight(QFont::Bold);
        italic.setItalic(true);
        underlined.setUnderline(true);
        small.setPixelSize(std::max(1, size * 2 / 3));
        fonts.insert(fonts.end(), {plain, bold, italic, underlined, small});
    }
    eb::DisplaySettings raster;
    raster.clearTypeFont = false;
    fonts.push_back(eb::DisplayFont(raster));
    return fonts;
}

std::string Describe(const QFont& font, QStringView text) {
    return font.toString().toStdString() + " \"" + text.toString().toStdString() + "\"";
}

TEST(FontMeasure, WidthsAreThoseOfTheShapedString) {
    // Kerning pairs, a string whose width is not the sum of its characters',
    // kana, kanji and kana that compose with sound marks, half-width
    // katakana, brackets, digits between kanji, mixed runs that start and
    // end with characters of no script of their own, and characters that
    // are always shaped whole (marks, surrogates, right-to-left, controls).
    const std::u16string_view cases[] = {
        u"AV", u"To", u"Hello, how are you?", u"office", u"Wave AVAST", u"見出し語の説明", u"かがカガはばぱ",
        u"ｶﾀｶﾅ ｼﾞｮｳﾎｳ", u"「見」（読み）", u"2026年12月", u"です。Yes. です", u"(noun) 名詞", u" 見 A ", u"、。",
        u"ā", u"か\u3099", u"𠮷野家", u"\u05D0\u05D1 abc", u"tab\tstop", u"\uFFFCobject", u"ー・〜", u"ＡＶ全角",
        u"AV見AV", u"見 AV 見", u"1.5kg", u"\"To\" 'AV'",
    };
    for (const QFont& font : DisplayFonts()) {
        eb::FontMeasure measure(font);
        const QFontMetrics metrics(font);
        for (std::u16string_view text : cases) {
            const QString string = QString::fromStdU16String(std::u16string(text));
            for (qsizetype length = 1; length <= string.size(); ++length) {
                const QString prefix = string.left(length);
                EXPECT_EQ(measure.Width(prefix), metrics.horizontalAdvance(prefix)) << Describe(font, prefix);
            }
        }
    }
}

TEST(FontMeasure, RandomMixedStringsMeasureAsShaped) {
    // Strings drawn from kana, kanji, Latin with kerning pairs, digits,
    // spaces and punctuation of both widths, so that every kind of character
    // meets every other at a stretch's edge.
    const std::u16string_view alphabet =
        u"あいかがしじのはぱっーアカガｶﾞﾟ見出語説明年、。・「」（）ＡＶ AVTWYoaey.,;:!?\"'()-123 ";
    std::minstd_rand random(22);
    for (const QFont& font : DisplayFonts()) {
        eb::FontMeasure measure(font);
        const QFontMetrics metrics(font);
        for (int n = 0; n < 150; ++n) {
            QString text;
            for (unsigned length = 1 + random() % 24; length > 0; --length) text += QChar(alphabet[random() % alphabet.size()]);
            EXPECT_EQ(measure.Width(text), metrics.horizontalAdvance(text)) << Describe(font, text);
        }
    }
}

TEST(FontMeasure, StringsOfUntouchedCharactersAreNotShaped) {
    eb::DisplaySettings settings;
    eb::FontMeasure measure(eb::DisplayFont(settings));
    const QFontMetrics metrics(eb::DisplayFont(settings));
    const auto same = [&](const char16_t* text) {
        const QString string = QString::fromUtf16(text);
        EXPECT_EQ(measure.Width(string), metrics.horizontalAdvance(string)) << string.toStdString();
    };
    same(u"辞書の見出し語");
    const long shaped = measure.shapedStrings();
    // The same characters in another order and length: all known.
    for (const char16_t* text : {u"見出し語の辞書", u"語の語の語", u"書見"}) same(text);
    EXPECT_EQ(measure.shapedStrings(), shaped);
    // A kerning pair is shaped, once.
    same(u"AV");
    same(u"AV");
    EXPECT_EQ(measure.shapedStrings(), shaped + 1);
}

TEST(FontMeasure, FitPrefixFindsTheLongestPrefixThatFits) {
    eb::DisplaySettings settings;
    const QFont font = eb::DisplayFont(settings);
    eb::FontMeasure measure(font);
    const QFontMetrics metrics(font);
    const QString text = QString::fromUtf16(u"見出し語 AVAST Hello, To you 説明です。office 123");
    for (int width = 0; width <= metrics.horizontalAdvance(text) + 2; ++width) {
        const eb::RunFit fit = measure.FitPrefix(text, width);
        SCOPED_TRACE(width);
        EXPECT_EQ(fit.width, metrics.horizontalAdvance(text.left(fit.count)));
        EXPECT_LE(fit.width, std::max(0, width));
        if (fit.count < text.size()) {
            EXPECT_GT(metrics.horizontalAdvance(text.left(fit.count + 1)), width);
        }
    }
}

// What the display learnt of a font serves until the settings change: a
// layout after a change of size measures in the new font.
TEST(FontMeasure, DisplayMeasuresInTheFontOfEachLayout) {
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::EBDisplay display{context};
    displaytest::FixedWindow window{{2000, 400}};
    display.SetWindow(&window);
    const std::u16string text = u"見出し語 AVAST To";
    for (int size : {14, 24, 14}) {
        display.settings().fontSize = size;
        display.ClearContent();
        ASSERT_EQ(display.LayoutEntry(displaytest::ListBuilder().Text(text).Done()), eb::Status::Ok);
        const eb::Piece& piece = display.lines().at(0).pieces.at(0);
        EXPECT_EQ(piece.text, QString::fromStdU16String(text));
        EXPECT_EQ(piece.width, QFontMetrics(eb::DisplayFont(display.settings())).horizontalAdvance(piece.text)) << size;
    }
}

}  // namespace
