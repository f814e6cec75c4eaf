// The settings dialog driven as a user drives it, offscreen: its pages write
// exactly their own options and only when shown and confirmed, the open views
// take the new settings, and the options file keeps them for the next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <sstream>

#include "CandidateList.h"
#include "DialogDriver.h"
#include "FrameBooks.h"
#include "IniFile.h"
#include "MainFrame.h"
#include "OptionsDialog.h"
#include "SearchMethods.h"
#include "SettingsPages.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using eb::OptionValues;

using frametest::kDictionary;
using frametest::kEnglish;
using frametest::WriteBooks;
using settingstest::Find;
using settingstest::Press;
using settingstest::ShowPage;

// Reads the whole file in binary mode, so a comparison of two reads catches any changed byte, line
// endings included.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A family other than the one the content uses now, chosen from the list the
// display page offers.
QString OtherFamily(const QString& current) {
    // Takes the first family in font-database order that is not `current`. It is empty only when
    // no other family is installed. `OtherFamily({})` gives the first family of all.
    for (const QString& family : QFontDatabase::families())
        if (family != current) return family;
    return {};
}

// Clicks the box on its indicator.
void Toggle(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// Picks a row of a drop-down list with the keyboard: Home, then Down.
void Choose(QComboBox* list, const QString& text) {
    // The match is exact and case-sensitive, so rows such as "APPLE" and "apple", or " 5" and "5",
    // are told apart. A fatal assertion here returns only from this helper, and the caller goes
    // on.
    const int row = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(row, 0) << text.toStdString();
    // Home moves to row 0, then one Down per row. For row 3 that is Home and three Downs, so the
    // list reacts to keystrokes as it does for a user.
    QTest::keyClick(list, Qt::Key_Home);
    for (int step = 0; step < row; ++step) QTest::keyClick(list, Qt::Key_Down);
    // Confirms that the keystrokes landed on the wanted row, not merely near it.
    ASSERT_EQ(list->currentIndex(), row);
}

// Every item text in list order, so comparisons check order and repeats as well as membership.
QStringList Rows(const QComboBox* list) {
    QStringList rows;
    for (int row = 0; row < list->count(); ++row) rows << list->itemText(row);
    return rows;
}

// The height of each laid-out line of the view's current display, for comparing the layouts of two
// views line by line.
std::vector<int> LineHeights(eb::EBView* view) {
    std::vector<int> heights;
    for (const eb::LineRecord& line : view->display().lines()) heights.push_back(line.height);
    return heights;
}

// Works on the fixture's `frame`, `session`, `settings`, `notifier` and `layout`. Options are read
// back from `session.settings.options` and from options.ini under `settings`.
class Settings : public frametest::FrameWithBooks {
protected:
    // Opens the dialog through its command and lets `drive` work it; a dialog
    // that `drive` left open (a failed assertion) is cancelled.
    void RunDialog(const std::function<void(eb::OptionsDialog&)>& drive) { settingstest::RunDialog(*frame, drive); }

    // Opens a document window, selects `book` both in the frame's book list and in the view,
    // searches `word` by exact match through the search button, and returns the view. The view
    // must have laid out at least one line.
    eb::EBView* ShowEntry(const std::u16string& book, const char* word) {
        eb::EBView* view = frame->NewDocumentWindow();
        // Every window of one size, so their layouts can be compared.
        frame->documents()->currentSubWindow()->showNormal();
        // A fixed 480×360 size, so line breaks depend only on the settings.
        frame->documents()->currentSubWindow()->resize(480, 360);
        // `findData` looks the book up by the subbook found from its title; a title not found
        // gives -1 and clears the selection.
        frame->controls().bookList->setCurrentIndex(frame->controls().bookList->findData(session.books.subbooks.FindByTitle(book)));
        view->SelectBook(session.books.subbooks.FindByTitle(book));
        // EXPECT rather than ASSERT, so a failure still returns the view to the caller.
        EXPECT_EQ(view->SelectMethod(eb::kMethodExact), eb::Status::Ok);
        frame->controls().searchBox->setEditText(word);
        QTest::mouseClick(frame->controls().searchButton, Qt::LeftButton);
        EXPECT_FALSE(view->display().lines().empty());
        return view;
    }

};

TEST_F(Settings, TheDialogHasItsPagesInTabOrder) {
    RunDialog([](eb::OptionsDialog& dialog) {
        // The title and tab captions are compared as exact strings.
        EXPECT_EQ(dialog.windowTitle(), "ｵﾌﾟｼｮﾝ");
        QStringList captions;
        for (int tab = 0; tab < dialog.tabs()->count(); ++tab) captions << dialog.tabs()->tabText(tab);
        // Order matters here: the captions in tab order, left to right.
        EXPECT_EQ(captions, QStringList({"表示設定", "機能設定", "操作設定", "ｷｰ設定", "ｸﾞﾙｰﾌﾟ設定", "ﾎﾟｯﾌﾟｱｯﾌﾟ設定"}));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        // Exactly OK and Cancel, with no Apply button.
        EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        Press(dialog, QDialogButtonBox::Cancel);
    });
}

// Each control writes its option and nothing else.
TEST_F(Settings, EachControlWritesItsOption) {
    // A family different from the stored one, so choosing it is a real change that must be
    // written.
    const QString family = OtherFamily(QString::fromStdU16String(session.settings.options.displayFontName));
    ASSERT_FALSE(family.isEmpty());
    using Expect = std::function<void(OptionValues&)>;
    // One control to work and what it must change. An empty `choice` means the control is a check
    // box, which gets toggled. `expect` edits a default `OptionValues` into the one expected
    // afterwards.
    struct Row {
        const char* page;
        const char* control;
        QString choice;  // empty: a check box, clicked
        Expect expect;
    };
    // Each box is toggled from its value in `OptionValues{}`, so most rows expect false, while
    // IMEControl expects true. Face names are expected cut to their first 31 characters. List
    // texts such as " 5" keep their leading space because `Choose` matches exactly.
    const Row rows[] = {
        {"表示設定", "DisplayFontName", family, [&](OptionValues& o) { o.displayFontName = family.left(31).toStdU16String(); }},
        {"表示設定", "DisplayFontSize", "20", [](OptionValues& o) { o.displayFontSize = 20; }},
        {"表示設定", "ClearTypeFont", {}, [](OptionValues& o) { o.clearTypeFont = false; }},
        {"表示設定", "DisplayLineSpace", " 5", [](OptionValues& o) { o.displayLineSpace = 5; }},
        {"表示設定", "DisplayIndentSpace", " 0", [](OptionValues& o) { o.displayIndentSpace = 0; }},
        {"表示設定", "InlineImageAdjust", {}, [](OptionValues& o) { o.inlineImageAdjust = false; }},
        {"表示設定", "JapaneseLineBreaking", {}, [](OptionValues& o) { o.japaneseLineBreaking = false; }},
        {"表示設定", "UseGaijiMap", {}, [](OptionValues& o) { o.useGaijiMap = false; }},
        {"機能設定", "ContinuousContentView", {}, [](OptionValues& o) { o.continuousContentView = false; }},
        {"機能設定", "KeywordHighlight", {}, [](OptionValues& o) { o.keywordHighlight = false; }},
        {"機能設定", "AutomaticHiraganaConversion", {}, [](OptionValues& o) { o.automaticHiraganaConversion = false; }},
        {"機能設定", "EnglishEndingCorrection", {}, [](OptionValues& o) { o.englishEndingCorrection = false; }},
        {"機能設定", "IncrementalLookUp", {}, [](OptionValues& o) { o.incrementalLookUp = false; }},
        {"機能設定", "UseCompoundIndexForConditionMatch", {}, [](OptionValues& o) { o.useCompoundIndexForConditionMatch = false; }},
        {"機能設定", "FontCache", {}, [](OptionValues& o) { o.fontCache = false; }},
        {"機能設定", "AutomaticLookUpHistoryRegistration", {}, [](OptionValues& o) { o.automaticLookUpHistoryRegistration = false; }},
        {"操作設定", "ScrollUnit", "32", [](OptionValues& o) { o.scrollUnit = 32; }},
        {"操作設定", "IMEControl", {}, [](OptionValues& o) { o.imeControl = true; }},
        {"操作設定", "ShowFirstItemAfterLookUp", {}, [](OptionValues& o) { o.showFirstItemAfterLookUp = false; }},
        {"ﾎﾟｯﾌﾟｱｯﾌﾟ設定", "Popup", {}, [](OptionValues& o) { o.popup = false; }},
        {"ﾎﾟｯﾌﾟｱｯﾌﾟ設定", "PopupBookName", QString::fromStdU16String(kEnglish), [](OptionValues& o) { o.popupBookName = kEnglish; }},
        {"ﾎﾟｯﾌﾟｱｯﾌﾟ設定", "PopupLookupMode", "見出し語完全一致検索", [](OptionValues& o) { o.popupLookupMode = eb::kMethodExact; }},
        {"ﾎﾟｯﾌﾟｱｯﾌﾟ設定", "PopupBookNameForJapanese", QString::fromStdU16String(kDictionary),
         [](OptionValues& o) { o.popupBookNameForJapanese = kDictionary; }},
        {"ﾎﾟｯﾌﾟｱｯﾌﾟ設定", "PopupLookupModeForJapanese", "自動認識", [](OptionValues& o) { o.popupLookupModeForJapanese = eb::kMethodAutomatic; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        // Every row starts from the defaults, so a write by any control other than the one worked
        // shows up as a difference.
        session.settings.options = {};
        OptionValues expected;
        row.expect(expected);
        RunDialog([&](eb::OptionsDialog& dialog) {
            // The page is shown first, because pages never shown write nothing.
            ShowPage(dialog, QString::fromUtf8(row.page));
            if (row.choice.isEmpty()) Toggle(Find<QCheckBox>(dialog, row.control));
            else Choose(Find<QComboBox>(dialog, row.control), row.choice);
            Press(dialog, QDialogButtonBox::Ok);
        });
        // Whole-structure equality, so a control that also changes some other option fails too.
        EXPECT_EQ(session.settings.options, expected);
    }
}

TEST_F(Settings, CancelWritesNothing) {
    // An open view lets the check cover its display as well as the stored values.
    eb::EBView* view = ShowEntry(kDictionary, "たべる");
    const OptionValues before = session.settings.options;
    // The file's exact bytes before the dialog opens, to prove that Cancel does not rewrite it.
    const std::string file = FileText(settings / "options.ini");
    const int height = view->display().contentHeight();
    RunDialog([](eb::OptionsDialog& dialog) {
        // Changes are made on four pages before Cancel, so that no page writes on Cancel.
        Choose(Find<QComboBox>(dialog, "DisplayFontSize"), "30");
        ShowPage(dialog, "機能設定");
        Toggle(Find<QCheckBox>(dialog, "KeywordHighlight"));
        ShowPage(dialog, "操作設定");
        Choose(Find<QComboBox>(dialog, "ScrollUnit"), " 1");
        ShowPage(dialog, "ﾎﾟｯﾌﾟｱｯﾌﾟ設定");
        Toggle(Find<QCheckBox>(dialog, "Popup"));
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(session.settings.options, before);
    EXPECT_EQ(FileText(settings / "options.ini"), file);
    // The view neither takes the chosen size 30 nor lays itself out again.
    EXPECT_EQ(view->display().settings().fontSize, before.displayFontSize);
    EXPECT_EQ(view->display().contentHeight(), height);
}

// Pages never shown write nothing, and lists that cannot show a value keep it.
TEST_F(Settings, UnshownPagesAndValuesOutsideTheListsStayUnchanged) {
    OptionValues& options = session.settings.options;
    // A face not installed, a size of 50, a line space of 9 and an indent of -1 are values the
    // display lists do not offer.
    options.displayFontName = u"Not Installed Face";
    options.displayFontSize = 50;
    options.displayLineSpace = 9;
    options.displayIndentSpace = -1;
    options.scrollUnit = 33;
    options.continuousContentView = false;
    options.popup = false;
    // True values for the two options whose boxes stay hidden on the operation page.
    options.candidateAdjust = true;
    options.noTSR = true;
    const OptionValues before = options;
    RunDialog([](eb::OptionsDialog& dialog) {
        // Each display list shows no row (index -1) for a value it does not offer, rather than
        // jumping to a listed value.
        for (const char* list : {"DisplayFontName", "DisplayFontSize", "DisplayLineSpace", "DisplayIndentSpace"})
            EXPECT_EQ(Find<QComboBox>(dialog, list)->currentIndex(), -1) << list;
        // OK with nothing touched: lists at -1 keep the old values instead of writing, so every
        // field stays as set.
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(options, before);

    // The operation page shown: the hidden boxes clear their options.
    RunDialog([](eb::OptionsDialog& dialog) {
        ShowPage(dialog, "操作設定");
        EXPECT_EQ(Find<QComboBox>(dialog, "ScrollUnit")->currentIndex(), -1);
        // The hidden boxes are unchecked even though their options are true. Because the page was
        // shown, OK writes that unchecked state.
        for (const char* hidden : {"CandidateAdjust", "NoTSR"}) {
            EXPECT_FALSE(Find<QCheckBox>(dialog, hidden)->isVisible()) << hidden;
            EXPECT_FALSE(Find<QCheckBox>(dialog, hidden)->isChecked()) << hidden;
        }
        // The second page was never shown in this run, so its options, such as
        // `continuousContentView` = false, stay untouched.
        EXPECT_FALSE(dialog.pages()[1]->shown());
        Press(dialog, QDialogButtonBox::Ok);
    });
    OptionValues expected = before;
    // Only the two hidden-box options change, and ScrollUnit (33, index -1) is kept.
    expected.candidateAdjust = expected.noTSR = false;
    EXPECT_EQ(options, expected);
}

TEST_F(Settings, TheSampleFollowsTheFaceSizeAndSmoothing) {
    RunDialog([](eb::OptionsDialog& dialog) {
        // The sample label takes its font from the controls as they are worked, before OK.
        QLabel* sample = Find<QLabel>(dialog, "DisplaySample");
        EXPECT_EQ(sample->text(), QString::fromUtf8(eb::kDisplaySampleText));
        // From the fixture's starting options: 14 px, antialiased.
        EXPECT_EQ(sample->font().pixelSize(), 14);
        EXPECT_EQ(sample->font().styleStrategy(), QFont::PreferAntialias);
        Choose(Find<QComboBox>(dialog, "DisplayFontSize"), "24");
        EXPECT_EQ(sample->font().pixelSize(), 24);
        Toggle(Find<QCheckBox>(dialog, "ClearTypeFont"));
        // Unchecking ClearTypeFont switches the sample to no antialiasing.
        EXPECT_EQ(sample->font().styleStrategy(), QFont::NoAntialias);
        const QString family = OtherFamily({});
        Choose(Find<QComboBox>(dialog, "DisplayFontName"), family);
        EXPECT_EQ(sample->font().family(), family);
        // Changing the face keeps the size chosen before, 24.
        EXPECT_EQ(sample->font().pixelSize(), 24);
        Press(dialog, QDialogButtonBox::Cancel);
    });
}

// After OK every open view, the glyphs and the candidate list take the new
// font, and the options file has it.
TEST_F(Settings, ANewFontRelaysTheOpenViews) {
    eb::EBView* view = ShowEntry(kDictionary, "たべる");
    // Measured at the starting size, for comparison after the change to 28.
    const int height = view->display().contentHeight();
    const int width = view->display().widestLine();
    RunDialog([](eb::OptionsDialog& dialog) {
        Choose(Find<QComboBox>(dialog, "DisplayFontSize"), "28");
        Press(dialog, QDialogButtonBox::Ok);
    });
    // Both the document view and the frame's popup view take the new size.
    for (eb::EBView* shown : {view, frame->popupView()}) EXPECT_EQ(shown->display().settings().fontSize, 28);
    // A larger font makes the content taller and the widest line wider.
    EXPECT_GT(view->display().contentHeight(), height);
    EXPECT_GT(view->display().widestLine(), width);
    // The glyph size of `gaiji` and the candidate list's font follow the same size.
    EXPECT_EQ(session.books.gaiji.gaijiSize(), 28);
    EXPECT_EQ(frame->controls().candidateList->font().pixelSize(), 28);
    eb::IniFile file;
    // The options file is already written when the dialog closes with OK.
    ASSERT_EQ(file.Load(settings / "options.ini"), eb::Status::Ok);
    // The value under Option/DisplayFontSize, read back through `Hex`, must be 28.
    EXPECT_EQ(file.Hex(u"Option", u"DisplayFontSize"), 28u);

    // A new face: the view lays its lines out again in it.
    const QString family = OtherFamily(view->display().settings().fontName);
    // Face, smoothing, line breaking and gaiji map change in one OK, so one relayout must take
    // them all.
    RunDialog([&](eb::OptionsDialog& dialog) {
        Choose(Find<QComboBox>(dialog, "DisplayFontName"), family);
        Toggle(Find<QCheckBox>(dialog, "ClearTypeFont"));
        Toggle(Find<QCheckBox>(dialog, "JapaneseLineBreaking"));
        Toggle(Find<QCheckBox>(dialog, "UseGaijiMap"));
        Press(dialog, QDialogButtonBox::Ok);
    });
    // The view stores the face name cut to 31 characters, as the options do.
    EXPECT_EQ(view->display().settings().fontName, family.left(31));
    EXPECT_FALSE(view->display().settings().clearTypeFont);
    EXPECT_FALSE(view->display().settings().japaneseLineBreaking);
    EXPECT_FALSE(view->display().settings().useGaijiMap);
    // Laid out as a window opened with these settings lays it out.
    eb::EBView* fresh = ShowEntry(kDictionary, "たべる");
    // Equal line heights and widest lines show that the old view was laid out again, not just
    // repainted.
    EXPECT_EQ(LineHeights(view), LineHeights(fresh));
    EXPECT_EQ(view->display().widestLine(), fresh->display().widestLine());
}

TEST_F(Settings, PopupListsOfferEveryBookNameOnce) {
    // As a hand-edited file may have it: names differing only in case, and
    // a title that begins with another one.
    auto& memberships = session.books.subbooks.titleGroups();
    // Added as group titles: two names equal but for case, one title beginning with another, and
    // one title already listed before them.
    for (const char16_t* name : {u"果物", u"APPLE", u"apple", u"Apple Pie", u"果物辞典"})
        memberships.push_back({name, 0});
    OptionValues& options = session.settings.options;
    // A case-insensitive match for "APPLE", but not an exact one.
    options.popupBookName = u"apple";  // listed only as "APPLE"
    options.popupLookupMode = 0x55;    // no such method
    options.popupBookNameForJapanese = u"果物";
    options.popupLookupModeForJapanese = eb::kMethodSuffix;
    RunDialog([](eb::OptionsDialog& dialog) {
        ShowPage(dialog, "ﾎﾟｯﾌﾟｱｯﾌﾟ設定");
        // The first row selects no particular book. After it come the titles listed before the
        // added names, then the added names in the order given. "apple" is dropped as equal but
        // for case to "APPLE", and "果物辞典" is dropped as already listed. "果物" and "Apple Pie" stay
        // although another title begins with them.
        const QStringList books = {"現在のﾌﾞｯｸ", "サンプル和英辞典", "果物辞典", "果物", "APPLE", "Apple Pie"};
        auto* foreign = Find<QComboBox>(dialog, "PopupBookName");
        auto* japanese = Find<QComboBox>(dialog, "PopupBookNameForJapanese");
        EXPECT_EQ(Rows(foreign), books);
        EXPECT_EQ(Rows(japanese), books);
        // No row matches "apple" exactly, so the list falls back to row 0 instead of showing no
        // row.
        EXPECT_EQ(foreign->currentIndex(), 0);
        EXPECT_EQ(japanese->currentText(), "果物");
        // Row 0 for no particular method, then every method of `SearchMethodTable` in table order.
        QStringList methods = {"現在の検索方法"};
        for (const eb::SearchMethodName& method : eb::SearchMethodTable()) methods << QString::fromUtf8(method.name);
        EXPECT_EQ(Rows(Find<QComboBox>(dialog, "PopupLookupMode")), methods);
        // An unknown method value also falls back to row 0.
        EXPECT_EQ(Find<QComboBox>(dialog, "PopupLookupMode")->currentIndex(), 0);
        // `kMethodSuffix` is shown by its name from the method table.
        EXPECT_EQ(Find<QComboBox>(dialog, "PopupLookupModeForJapanese")->currentText(), "見出し語後方一致検索");
        // Choosing row 0 writes an empty book name.
        Choose(japanese, "現在のﾌﾞｯｸ");
        Press(dialog, QDialogButtonBox::Ok);
    });
    // The foreign book and method were showing row 0, so OK writes "" and 0 in place of "apple"
    // and the unknown method.
    EXPECT_EQ(options.popupBookName, u"");
    EXPECT_EQ(options.popupLookupMode, 0);
    EXPECT_EQ(options.popupBookNameForJapanese, u"");
    // Left unchanged by the user, the Japanese method keeps `kMethodSuffix`.
    EXPECT_EQ(options.popupLookupModeForJapanese, eb::kMethodSuffix);
}

// Everything set through the dialog is what the next start reads.
TEST_F(Settings, TheOptionsFileKeepsEverySetting) {
    // A face different from the stored one, so the written name truly changes.
    const QString family = OtherFamily(QString::fromStdU16String(session.settings.options.displayFontName));
    RunDialog([&](eb::OptionsDialog& dialog) {
        Choose(Find<QComboBox>(dialog, "DisplayFontName"), family);
        Choose(Find<QComboBox>(dialog, "DisplayFontSize"), "18");
        Choose(Find<QComboBox>(dialog, "DisplayLineSpace"), " 4");
        Choose(Find<QComboBox>(dialog, "DisplayIndentSpace"), "24");
        for (const char* box : {"ClearTypeFont", "InlineImageAdjust", "JapaneseLineBreaking", "UseGaijiMap"})
            Toggle(Find<QCheckBox>(dialog, box));
        ShowPage(dialog, "機能設定");
        // Every check box on the current page is toggled, so a box added to that page must also be
        // set in `expected` below.
        for (QCheckBox* box : dialog.tabs()->currentWidget()->findChildren<QCheckBox*>()) Toggle(box);
        ShowPage(dialog, "操作設定");
        Choose(Find<QComboBox>(dialog, "ScrollUnit"), " 7");
        for (const char* box : {"IMEControl", "ShowFirstItemAfterLookUp"}) Toggle(Find<QCheckBox>(dialog, box));
        ShowPage(dialog, "ﾎﾟｯﾌﾟｱｯﾌﾟ設定");
        Toggle(Find<QCheckBox>(dialog, "Popup"));
        Choose(Find<QComboBox>(dialog, "PopupBookName"), QString::fromStdU16String(kEnglish));
        Choose(Find<QComboBox>(dialog, "PopupLookupMode"), "見出し語前方一致検索");
        Choose(Find<QComboBox>(dialog, "PopupBookNameForJapanese"), QString::fromStdU16String(kDictionary));
        Choose(Find<QComboBox>(dialog, "PopupLookupModeForJapanese"), "本文ｷｰﾜｰﾄﾞ検索");
        Press(dialog, QDialogButtonBox::Ok);
    });
    // Starts from the defaults. Each toggled box expects the opposite of its default, so
    // IMEControl becomes true and the others false.
    OptionValues expected;
    expected.displayFontName = family.left(31).toStdU16String();
    expected.displayFontSize = 18;
    expected.displayLineSpace = 4;
    expected.displayIndentSpace = 24;
    expected.clearTypeFont = expected.inlineImageAdjust = expected.japaneseLineBreaking = expected.useGaijiMap = false;
    expected.continuousContentView = expected.keywordHighlight = expected.automaticHiraganaConversion = false;
    expected.englishEndingCorrection = expected.useCompoundIndexForConditionMatch = expected.fontCache = false;
    expected.automaticLookUpHistoryRegistration = expected.incrementalLookUp = false;
    expected.scrollUnit = 7;
    expected.imeControl = true;
    expected.showFirstItemAfterLookUp = false;
    expected.popup = false;
    expected.popupBookName = kEnglish;
    expected.popupLookupMode = eb::kMethodPrefix;
    expected.popupBookNameForJapanese = kDictionary;
    expected.popupLookupModeForJapanese = eb::kMethodBodyKeyword;
    EXPECT_EQ(session.settings.options, expected);

    // The first frame goes away before a second session reads the same settings directory, as on a
    // restart.
    frame.reset();
    // A new session loaded from `settings.path()` alone, with the same notifier.
    eb::ViewerSession next(settings.path(), notifier);
    eb::MainFrame again(next, layout);
    EXPECT_EQ(next.settings.options, expected);
    // The group names read from the options file come back unchanged too.
    EXPECT_EQ(next.books.groupNames, session.books.groupNames);
    // The new frame's popup view starts at the size saved by the dialog, 18.
    EXPECT_EQ(again.popupView()->display().settings().fontSize, 18);
}

}  // namespace
