// The lookup view driven through the controls a frame hands it: lookups,
// their refusals, the candidate list and the lookup history.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "ProgressWindow.h"
#include "ViewTestSupport.h"

using namespace viewtest;

namespace {

// The list holds the two books and the group, named by their titles. It is rebuilt from the
// context each time FillBookList is called.
TEST_F(ViewTest, BookListLeavesOutHiddenAndMissingBooksAndOffersTheGroup) {
    QStringList titles;
    for (int i = 0; i < host.books->count(); ++i) titles << host.books->itemText(i);
    EXPECT_EQ(titles, QStringList({Q(kDictionary), Q(kGenerated), Q(kGroup)})) << titles.join(",").toStdString();

    // A book in the hidden group and a book whose text file went away are not offered.
    context.subbooks.titleGroups()[1].mask |= 1u << eb::kHiddenBooksGroup;
    std::filesystem::remove_all(dir / "dict");
    host.view->FillBookList();
    ASSERT_EQ(host.books->count(), 1);
    EXPECT_EQ(host.books->itemText(0), Q(kGroup));

    // With no subbooks at all, the list holds one placeholder row whose data is -1, so code
    // reading the data finds no book index.
    context.subbooks.Clear();
    host.view->FillBookList();
    ASSERT_EQ(host.books->count(), 1);
    EXPECT_EQ(host.books->itemText(0), "ﾌﾞｯｸがありません");
    EXPECT_EQ(host.books->itemData(0).toInt(), -1);
}

TEST_F(ViewTest, MethodListOffersWhatTheBookHasAndKeepsTheChoice) {
    // Collects the method codes held as item data, in list order.
    const auto methods = [&] {
        std::vector<int> codes;
        for (int i = 0; i < host.methods->count(); ++i) codes.push_back(host.methods->itemData(i).toInt());
        return codes;
    };
    Pick(kDictionary);
    // The codes come in the list's own order, not sorted. Code 6 is offered by the dictionary and
    // is absent for the group below.
    EXPECT_EQ(methods(), (std::vector<int>{2, 1, 3, 5, 4, 126, 6, 127}));
    EXPECT_EQ(host.methods->itemText(0), "見出し語前方一致検索");
    ASSERT_EQ(host.view->SelectMethod(6), eb::Status::Ok);
    // Code 7 is not in the list, so it is refused with NotInList and the choice stays at 6.
    EXPECT_EQ(host.view->SelectMethod(7), eb::Status::NotInList);  // no image menu in this book

    // The group offers no menus: the menu choice falls back to the first method.
    Pick(kGroup);
    EXPECT_EQ(methods(), (std::vector<int>{2, 1, 3, 5, 4, 126, 127}));
    EXPECT_EQ(host.view->CurrentMethod(), 2);
    // Code 126 is offered by both the group and the generated book, so the choice survives the
    // switch.
    ASSERT_EQ(host.view->SelectMethod(126), eb::Status::Ok);
    Pick(kGenerated);
    EXPECT_EQ(host.view->CurrentMethod(), 126);
}

// Every refusal shows one message and changes nothing else.
TEST_F(ViewTest, RefusalsNameTheProblemAndKeepTheCandidates) {
    // The one row from this lookup is kept to compare against after each refusal. Notices()
    // returns the notices raised since its last call and drains them; this first call clears those
    // left by the lookup.
    ASSERT_EQ(LookUp(kDictionary, 1, "たべる"), eb::Status::Ok);
    const auto rows = host.Rows();
    ASSERT_EQ(rows.size(), 1u);
    Notices();

    // Each case pairs an action with the status it must return and the single notice it must
    // raise.
    struct Case {
        const char* what;
        std::function<eb::Status()> act;
        eb::Status status;
        std::string notice;
    };
    const Case cases[] = {
        {"no book chosen",
         [&] {
             // Index -1 leaves the book box with no selection.
             host.books->setCurrentIndex(-1);
             return host.view->LookUpFromSearchBox();
         },
         eb::Status::NoBookSelected, "ｴﾗｰ: ﾌﾞｯｸを選択してください"},
        {"no method chosen",
         [&] {
             // The previous case left no book chosen, so one is picked before the method is
             // cleared.
             Pick(kDictionary);
             host.methods->setCurrentIndex(-1);
             return host.view->LookUpFromSearchBox();
         },
         eb::Status::MethodNotChosen, "ｴﾗｰ: 検索方法を指定してください"},
        {"a request for a book that is not there",
         [&] { return host.view->RunRequest({u"無い辞典", 0, u"たべる", 1}); }, eb::Status::FileMissing,
         "ｴﾗｰ: 無い辞典が見つかりません"},
        {"a content bookmark whose book was removed",
         [&] { return host.view->RunRequest({u"無い辞典", 4096, u"", 0}); }, eb::Status::FileMissing,
         "ｴﾗｰ: 無い辞典が見つかりません"},
        {"a method the book does not offer",
         [&] { return host.view->RunRequest({kDictionary, 0, u"たべる", 7}); }, eb::Status::MethodNotChosen,
         "ｴﾗｰ: 画像ﾒﾆｭｰ検索は利用できません"},
        {"a group asked for a menu",
         [&] { return host.view->RunRequest({kGroup, 0, u"たべる", 6}); }, eb::Status::MethodNotChosen,
         "ｴﾗｰ: ﾒﾆｭｰ検索は利用できません"},
        {"an unknown method code",
         [&] { return host.view->RunRequest({kDictionary, 0, u"たべる", 99}); }, eb::Status::MethodNotChosen,
         "ｴﾗｰ: 検索方法が無効です"},
        {"a request without a book and no book chosen",
         [&] {
             // An empty book title and method code 0 make the request rely on the box's current
             // choices. With none chosen, each is refused with its own message, worded apart from
             // the search-box refusals.
             host.books->setCurrentIndex(-1);
             return host.view->RunRequest({u"", 0, u"たべる", 1});
         },
         eb::Status::NoBookSelected, "ｴﾗｰ: ﾌﾞｯｸが選択されていません"},
        {"a request without a method and none chosen",
         [&] {
             Pick(kDictionary);
             host.methods->setCurrentIndex(-1);
             return host.view->RunRequest({kDictionary, 0, u"たべる", 0});
         },
         eb::Status::MethodNotChosen, "ｴﾗｰ: 検索方法が選択されていません"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.act(), c.status) << c.what;
        EXPECT_EQ(Notices(), std::vector<std::string>{c.notice}) << c.what;
        EXPECT_EQ(host.Rows(), rows) << c.what;
    }
    // Count() is one past the last index, so opening it is refused.
    EXPECT_EQ(host.view->OpenBookmark(store.Count()), eb::Status::IndexOutOfRange);
}

TEST_F(ViewTest, LookupListsTheHitsWithTheirBooksAndShowsTheFirst) {
    // The first book in the list is chosen from the start, but no method is, so the click is
    // refused.
    QTest::mouseClick(host.searchButton, Qt::LeftButton);  // a book shows in the list, no method yet
    EXPECT_EQ(Notices(), std::vector<std::string>{"ｴﾗｰ: 検索方法を指定してください"});

    Pick(kGroup);
    ASSERT_EQ(host.view->SelectMethod(2), eb::Status::Ok);
    host.search->setEditText("w1");
    QTest::mouseClick(host.searchButton, Qt::LeftButton);
    EXPECT_TRUE(Notices().empty());
    const auto rows = host.Rows();
    // A prefix search for w1 matches w1 and w10 to w19: 11 rows.
    ASSERT_EQ(rows.size(), 11u);  // w1, w10 … w19
    for (const auto& [title, heading] : rows) {
        // For a group, each row names the member book the hit came from.
        EXPECT_EQ(title, Q(kGenerated));  // the member book, not the group
        // Headings are in the book's full-width letters.
        EXPECT_TRUE(heading.normalized(QString::NormalizationForm_KC).startsWith("w1")) << heading.toStdString();
    }
    EXPECT_EQ(host.candidates->SelectedRow(), 0);
    EXPECT_TRUE(host.view->contentArea()->hasFocus());
    EXPECT_EQ(host.view->CurrentBookTitle(), Q(kGenerated));
    // Only the current-hit bit of the history state is tested.
    EXPECT_EQ(host.view->display().HistoryState() & eb::kHasCurrentHit, eb::kHasCurrentHit);
    EXPECT_EQ(host.search->currentText(), "w1");

    // Without showing the first hit, the list takes the focus and the content stays.
    options.showFirstItemAfterLookUp = false;
    host.search->setEditText("たべる");
    // Return in the search box's edit line runs the lookup, just as the button does.
    QTest::keyClick(host.search->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(host.Rows().size(), 1u);
    EXPECT_EQ(host.Rows()[0], std::make_pair(Q(kDictionary), QString("たべる【食べる】")));
    EXPECT_TRUE(host.candidates->hasFocus());
    EXPECT_TRUE(host.view->display().lines().empty());  // the book has no welcome page to show

    // Enter on the row shows it.
    QTest::keyClick(host.candidates, Qt::Key_Return);
    EXPECT_TRUE(host.view->contentArea()->hasFocus());
    EXPECT_EQ(host.view->CurrentBookTitle(), Q(kDictionary));
    ASSERT_FALSE(host.view->display().lines().empty());
    EXPECT_EQ(host.view->display().lines().front().entryPosition, context.hits.Get(0).textPosition);
}

// A lookup that finds nothing leaves one placeholder row with no candidate behind it (-1). Showing
// that row is refused, and nothing is added to the history.
TEST_F(ViewTest, NoHitsGiveOneRowSayingSo) {
    EXPECT_EQ(LookUp(kGenerated, 1, "zzz"), eb::Status::NothingFound);
    EXPECT_EQ(host.Rows(), (std::vector<std::pair<QString, QString>>{{Q(kGenerated), "候補がありません"}}));
    EXPECT_EQ(host.candidates->SelectedCandidate(), -1);
    EXPECT_EQ(host.view->ShowSelectedCandidate(), eb::Status::IndexOutOfRange);
    EXPECT_TRUE(host.HistoryList().isEmpty());
}

// A menu lookup (code 6) lists no rows, empties the search box and shows the book's contents page.
TEST_F(ViewTest, MenuLookupShowsThePageAndEmptiesTheBox) {
    ASSERT_EQ(LookUp(kDictionary, 6, "なんでも"), eb::Status::Ok);
    EXPECT_TRUE(host.Rows().empty());
    EXPECT_EQ(host.search->currentText(), "");
    const QString shown = host.ShownText();
    EXPECT_TRUE(shown.startsWith("サンプル和英辞典　目次")) << shown.toStdString();
    EXPECT_TRUE(host.view->contentArea()->hasFocus());
}

// A 300-character word is cut to 256 characters, and its highlight term is upper-cased.
TEST_F(ViewTest, LongWordsAreLookedUpAsTheirFirst256Characters) {
    const QString word(300, QChar('x'));
    EXPECT_EQ(LookUp(kGenerated, 2, word), eb::Status::NothingFound);
    // The highlight terms are the words searched.
    ASSERT_EQ(context.keywordList.size(), 1u);
    EXPECT_EQ(context.keywordList[0], std::u16string(256, u'X'));
}

TEST_F(ViewTest, LookupHistoryFollowsItsRules) {
    struct Case {
        const char* what;
        std::vector<QString> words;
        QStringList expected;  // the drop-down afterwards, newest first
    };
    const Case cases[] = {
        {"a repeated word moves to the front", {"abc", "def", "abc"}, {"abc", "def"}},
        {"case and width are kept apart", {"abc", "Abc"}, {"Abc", "abc"}},
        {"words that find nothing are not kept", {"abc", "zzz"}, {"abc"}},
    };
    // Each case starts from an empty history and compares the drop-down, newest first, after all
    // its lookups.
    for (const Case& c : cases) {
        context.searchHistory.Clear();
        for (const QString& word : c.words) LookUp(kGenerated, 2, word);
        EXPECT_EQ(host.HistoryList(), c.expected) << c.what;
    }

    context.searchHistory.Clear();
    // 51 exact lookups, w0 to w50, all find their entry. The history keeps 50, so only w0, the
    // oldest, is dropped.
    for (int i = 0; i <= 50; ++i) LookUp(kGenerated, 1, QString("w%1").arg(i));
    const QStringList kept = host.HistoryList();
    ASSERT_EQ(kept.size(), 50);
    EXPECT_EQ(kept.front(), "w50");
    EXPECT_EQ(kept.back(), "w1");  // w0, the oldest, dropped
    EXPECT_EQ(host.search->currentText(), "w50");
}

TEST_F(ViewTest, HistoryBookmarksCollectLookupsInTheirFolder) {
    // Finds the history folder among the top-level items by its text, so a renamed folder is no
    // longer found.
    const auto folder = [&]() -> QStandardItem* {
        for (int row = 0; row < host.tree.rowCount(); ++row)
            if (host.tree.item(row)->text() == "検索履歴") return host.tree.item(row);
        return nullptr;
    };
    // Lists the texts of an item's children in row order.
    const auto titles = [](QStandardItem* item) {
        QStringList texts;
        for (int row = 0; row < item->rowCount(); ++row) texts << item->child(row)->text();
        return texts;
    };
    // The user's folder is added first, so the history folder made afterwards sits at row 1.
    host.tree.appendRow(eb::NewFolderItem("私のﾌｫﾙﾀﾞ", false));

    LookUp(kDictionary, 1, "たべる");
    // The bookmark title for code 127 takes a different form from the one for the exact search, as
    // the expected titles below show.
    LookUp(kDictionary, 127, "のむ");
    ASSERT_NE(folder(), nullptr);
    EXPECT_EQ(host.tree.indexFromItem(folder()).row(), 1);  // after the user's folder
    EXPECT_TRUE(eb::IsExpanded(*folder()));
    EXPECT_EQ(titles(folder()),
              QStringList({"「のむ」を「サンプル和英辞典」から検索", "「たべる」を「サンプル和英辞典」から見出し語完全一致検索"}));
    // The store count is recorded to show below that repeating a lookup adds no new entry.
    const int entries = store.Count();

    LookUp(kDictionary, 1, "タベル");  // not the same text: a new bookmark
    LookUp(kDictionary, 1, "たべる");  // the same lookup moves to the top
    EXPECT_EQ(titles(folder()).size(), 3);
    EXPECT_EQ(titles(folder()).front(), "「たべる」を「サンプル和英辞典」から見出し語完全一致検索");
    // Of the two lookups, only タベル added an entry: the count is one higher.
    EXPECT_EQ(store.Count(), entries + 1);
    LookUp(kDictionary, 2, "たべる");  // another method: another bookmark
    EXPECT_EQ(titles(folder()).front(), "「たべる」を「サンプル和英辞典」から見出し語前方一致検索");
    EXPECT_EQ(titles(folder()).size(), 4);
    // Child 0 is the newest bookmark. StoreIndex maps the item to its store entry, which holds the
    // book, position 0, the word and method code 2.
    const eb::BookmarkEntry* newest = store.Entry(eb::StoreIndex(*folder()->child(0)));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(*newest, (eb::BookmarkEntry{kDictionary, 0, u"たべる", 2}));

    // Menus are not kept; with the option off nothing is.
    LookUp(kDictionary, 6, "");
    options.automaticLookUpHistoryRegistration = false;
    LookUp(kDictionary, 1, "みる");
    EXPECT_EQ(titles(folder()).size(), 4);

    // A folder the user renamed is the user's: a new one is made at the end.
    options.automaticLookUpHistoryRegistration = true;
    // After the rename the lambda no longer finds the old folder, so the next lookup makes a new
    // one at the end, at row 2.
    folder()->setText("昔の検索");
    LookUp(kDictionary, 1, "みる");
    ASSERT_NE(folder(), nullptr);
    EXPECT_EQ(host.tree.indexFromItem(folder()).row(), 2);
    EXPECT_EQ(titles(folder()), QStringList({"「みる」を「サンプル和英辞典」から見出し語完全一致検索"}));

    // A history bookmark repeats its lookup.
    ASSERT_EQ(host.view->OpenBookmark(eb::StoreIndex(*folder()->child(0))), eb::Status::Ok);
    EXPECT_EQ(host.Rows().size(), 1u);
    EXPECT_EQ(host.Rows()[0].second, "みる【見る】");
}

TEST_F(ViewTest, PreviousAndNextCandidateStopAtTheEnds) {
    // The prefix w2 gives 11 rows, 0 to 10. At either end, a step further leaves the selection
    // where it is.
    ASSERT_EQ(LookUp(kGenerated, 2, "w2"), eb::Status::Ok);  // w2, w20 … w29
    const auto shown = [&] { return host.view->display().lines().front().entryPosition; };
    host.view->SelectPreviousCandidate();
    EXPECT_EQ(host.candidates->SelectedRow(), 0);
    host.view->SelectNextCandidate();
    EXPECT_EQ(host.candidates->SelectedRow(), 1);
    // Each step that moves the selection also shows that hit.
    EXPECT_EQ(shown(), context.hits.Get(1).textPosition);
    host.candidates->SelectRow(10);
    host.view->SelectNextCandidate();
    EXPECT_EQ(host.candidates->SelectedRow(), 10);
    host.view->SelectPreviousCandidate();
    EXPECT_EQ(host.candidates->SelectedRow(), 9);
    EXPECT_EQ(shown(), context.hits.Get(9).textPosition);
}

TEST_F(ViewTest, BackAndForwardFollowTheDisplaysHistory) {
    const auto buttons = [&] { return std::make_pair(host.back->isEnabled(), host.forward->isEnabled()); };
    options.continuousContentView = false;
    host.view->ApplySettings();
    // The buttons follow the display's history: disabled before anything is shown, and after the
    // lookup, which shows only one place.
    EXPECT_EQ(buttons(), std::make_pair(false, false));
    ASSERT_EQ(LookUp(kGenerated, 2, "w3"), eb::Status::Ok);
    EXPECT_EQ(buttons(), std::make_pair(false, false));  // one place shown
    host.view->SelectNextCandidate();
    // Showing the next candidate adds a second place, which enables back.
    EXPECT_EQ(buttons(), std::make_pair(true, false));
    QTest::mouseClick(host.back, Qt::LeftButton);
    EXPECT_EQ(buttons(), std::make_pair(false, true));
    EXPECT_EQ(host.view->display().lines().front().entryPosition, context.hits.Get(0).textPosition);
    QTest::mouseClick(host.forward, Qt::LeftButton);
    EXPECT_EQ(buttons(), std::make_pair(true, false));
    EXPECT_EQ(host.view->display().lines().front().entryPosition, context.hits.Get(1).textPosition);
}

TEST_F(ViewTest, CancellingAFullTextSearchEndsIt) {
    // A delay of 0 makes the progress window appear as soon as the search starts.
    environment.progressDelay = 0;
    Pick(kGenerated);
    ASSERT_EQ(host.view->SelectMethod(126), eb::Status::Ok);
    host.search->setEditText("common");
    eb::Status second = eb::Status::Ok;
    bool shown = false;
    // The single shot runs inside the event loop of the running search. It checks the window,
    // tries a second lookup, which must return Cancelled, and then clicks cancel.
    QTimer::singleShot(0, [&] {
        eb::ProgressWindow* progress = host.view->progressWindow();
        ASSERT_NE(progress, nullptr);
        shown = progress->isVisible();
        EXPECT_EQ(progress->windowTitle(), "Varnelwick EB Player");
        EXPECT_EQ(progress->messageLabel()->text(), "検索中です。\nしばらくお待ちください。");
        second = host.view->LookUpFromSearchBox();  // no lookup inside a lookup
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(host.view->LookUpFromSearchBox(), eb::Status::Cancelled);
    EXPECT_TRUE(shown);
    EXPECT_EQ(second, eb::Status::Cancelled);
    // The full search finds 62 entries, as shown below, so a cancelled one finds fewer.
    EXPECT_LT(context.hits.Count(), 62u);
    // The list shows what was found before the cancel, or says nothing was.
    const auto rows = host.Rows();
    if (context.hits.Count() == 0) {
        EXPECT_EQ(rows, (std::vector<std::pair<QString, QString>>{{Q(kGenerated), "候補がありません"}}));
    } else {
        EXPECT_EQ(rows.size(), context.hits.Count());
    }
    // The progress window is gone once the search returns, and a cancelled search is not added to
    // the history.
    EXPECT_EQ(host.view->progressWindow(), nullptr);
    EXPECT_TRUE(host.HistoryList().isEmpty());

    // Uncancelled, the same search finds every entry.
    EXPECT_EQ(host.view->LookUpFromSearchBox(), eb::Status::Ok);
    EXPECT_EQ(host.Rows().size(), 62u);
}

TEST_F(ViewTest, RightsPageOnlyForABookThatHasOne) {
    Pick(kGenerated);
    EXPECT_FALSE(host.view->HasRightsPage());
    Pick(kDictionary);
    ASSERT_TRUE(host.view->HasRightsPage());
    ASSERT_EQ(host.view->ShowRightsPage(), eb::Status::Ok);
    EXPECT_TRUE(host.ShownText().contains("Copyright (C) 2026")) << host.ShownText().toStdString();
}

TEST_F(ViewTest, PasteAndCopyGoThroughTheClipboard) {
    ASSERT_EQ(LookUp(kDictionary, 1, "たべる"), eb::Status::Ok);
    // Copy puts the whole selected text on the clipboard, heading first; Paste puts the clipboard
    // text into the search box.
    host.view->SelectAll();
    host.view->Copy();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("たべる【食べる】"))
        << QApplication::clipboard()->text().toStdString();
    QApplication::clipboard()->setText("のむ");
    host.view->Paste();
    EXPECT_EQ(host.search->currentText(), "のむ");
}

}  // namespace
