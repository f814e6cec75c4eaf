// The lookup view's search driver: the book and method lists, lookups from
// the search word box and from requests, the candidate list and the two
// histories.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>

#include "BookmarkTree.h"
#include "CandidateList.h"
#include "EBView.h"
#include "ProgressWindow.h"
#include "SearchMethods.h"
#include "TextCompare.h"

namespace eb {
namespace {

// The two menu methods show a page rather than a list of hits and are never kept as a word or
// history bookmark.
bool IsMenuMethod(int method) { return method == kMethodMenu || method == kMethodImageMenu; }

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// At most the first 256 units, never half a surrogate pair.
std::u16string SearchWordOf(const QString& text) {
    // A 257-unit text is cut to 256. If unit 256 is then a high surrogate, it is dropped too,
    // leaving 255.
    QString word = text.left(kMaxSearchWordLength);
    if (!word.isEmpty() && word.back().isHighSurrogate()) word.chop(1);
    return word.toStdU16String();
}

// The combo box entry whose item data is `value`; -1 when none.
int FindData(const QComboBox& list, int value) { return list.findData(value); }

}  // namespace

// Shows an error notice and hands back the status, so callers can end with return Refuse(...).
Status EBView::Refuse(const QString& text, Status status) {
    books_.notifier.Notify(kErrorCaption, text.toStdString(), NoticeIcon::Error);
    return status;
}

QString EBView::TitleOf(int book) const {
    const SubbookRecord* record = books_.subbooks.Get(book);
    return record ? QString::fromStdU16String(record->title) : QString();
}

// -1 when there is no list, no selection or non-integer item data. The "no books" placeholder
// carries -1 and so also gives -1.
int EBView::CurrentBook() const {
    QComboBox* list = controls_.bookList;
    if (!list || list->currentIndex() < 0) return -1;
    bool ok = false;
    const int book = list->currentData().toInt(&ok);
    return ok ? book : -1;
}

int EBView::CurrentMethod() const {
    QComboBox* list = controls_.methodList;
    if (!list || list->currentIndex() < 0) return kMethodNone;
    return list->currentData().toInt();
}

Status EBView::SelectMethod(int code) {
    // A missing list and a code the list lacks give different statuses.
    if (!controls_.methodList) return Status::WindowMissing;
    const int at = FindData(*controls_.methodList, code);
    if (at < 0) return Status::NotInList;
    controls_.methodList->setCurrentIndex(at);
    return Status::Ok;
}

// Item data is the table index, not the row, because rows skip books. Hidden-group members are
// skipped only when they are real subbooks, and books whose text file is gone are left out. An
// empty list gets a placeholder whose data is -1.
void EBView::FillBookList() {
    QComboBox* list = controls_.bookList;
    if (!list) return;
    list->clear();
    const SubbookTable& table = books_.subbooks;
    for (int book = 0; book < table.Count(); ++book) {
        if (table.IsRealSubbook(book) && table.IsInGroup(book, kHiddenBooksGroup)) continue;
        if (!IsBookAvailable(table, book)) continue;
        list->addItem(TitleOf(book), book);
    }
    if (list->count() == 0) list->addItem(Utf8(kNoBooksText), -1);
}

void EBView::FillMethodList() {
    QComboBox* books = controls_.bookList;
    QComboBox* methods = controls_.methodList;
    if (!books || !methods) return;
    // The book list is synced to the display's subbook. If that subbook is not listed, the first
    // row is chosen and the method list is emptied.
    const int at = FindData(*books, display_->book().selectedSubbook());
    if (at < 0) {
        books->setCurrentIndex(books->count() > 0 ? 0 : -1);
        methods->clear();
        return;
    }
    books->setCurrentIndex(at);
    // Read before clear(), which drops the selection. The same method stays chosen when the new
    // book offers it; otherwise the first offered one is used.
    const int remembered = CurrentMethod();
    methods->clear();
    const int book = display_->book().selectedSubbook();
    const SearchOptions options = SearchOptionsOf(environment_.options);
    for (const SearchMethodName& method : SearchMethodTable())
        if (IsMethodAvailable(display_->book(), book, method.code, options) == Status::Ok)
            methods->addItem(Utf8(method.name), method.code);
    if (SelectMethod(remembered) != Status::Ok && methods->count() > 0) methods->setCurrentIndex(0);
}

Status EBView::SelectBook(int index) {
    if (!books_.subbooks.Get(index)) return Status::SubbookNotSelectable;
    if (const Status selected = display_->book().SelectSubbook(index); selected != Status::Ok) return selected;
    // A book without a welcome page shows nothing until something is found.
    display_->ShowPosition(index, -1);
    ContentShown();
    FillMethodList();
    return Status::Ok;
}

void EBView::FillHistoryList() {
    QComboBox* box = controls_.searchBox;
    if (!box) return;
    // The typed text is kept, and the box's own signals are blocked while it is refilled.
    const QString typed = box->currentText();
    const QSignalBlocker quiet(box);
    box->clear();
    for (const std::u16string& word : books_.searchHistory.words()) {
        // The history words end at the first empty one.
        if (word.empty()) break;
        box->addItem(QString::fromStdU16String(word));
    }
    // No history row stays selected; the user's text comes back as edit text.
    box->setCurrentIndex(-1);
    box->setEditText(typed);
}

Status EBView::LookUpFromSearchBox() {
    if (typing_) {
        // Pressed while a lookup as typed runs: the real one follows it.
        lookUpAfterTyping_ = true;
        return Status::Ok;
    }
    // Another view's lookup is running.
    if (environment_.lookupRunning) return Status::Cancelled;
    const int book = CurrentBook();
    if (book < 0) return Refuse(Utf8("ﾌﾞｯｸを選択してください"), Status::NoBookSelected);
    const int method = CurrentMethod();
    if (method == kMethodNone) return Refuse(Utf8("検索方法を指定してください"), Status::MethodNotChosen);
    const std::u16string word = controls_.searchBox ? SearchWordOf(controls_.searchBox->currentText()) : u"";
    const Status status = RunLookup(book, method, word);
    if (status == Status::Ok) {
        // With showFirstItemAfterLookUp set, or without a candidate list, the content takes the
        // focus; otherwise the candidate list does.
        if (environment_.options.showFirstItemAfterLookUp || !controls_.candidateList) FocusContent();
        else controls_.candidateList->setFocus(Qt::OtherFocusReason);
        // A menu is not a word to look up again.
        if (controls_.searchBox)
            controls_.searchBox->setEditText(IsMenuMethod(methodUsed_) ? QString() : QString::fromStdU16String(word));
    }
    // Reset even when the lookup failed.
    if (controls_.candidateList) controls_.candidateList->ResetColumns();
    return status;
}

// A lookup with the progress window up for as long as it runs.
Status EBView::RunLookup(int book, int method, std::u16string_view text) {
    // The progress window lives on this stack and is published through progress_ only while
    // SearchAndShow runs. Its show delay keeps short lookups from showing it. SearchAndShow's
    // early returns still come back here, so the flags are always cleared.
    environment_.lookupRunning = true;
    ProgressWindow progress(window());
    progress.setWindowTitle(Utf8(kProgramCaption));
    progress.SetMessage(Utf8(kSearchingText));
    progress.SetShowDelay(environment_.progressDelay);
    progress_ = progressWindow_ = &progress;
    const Status status = SearchAndShow(book, method, text);
    progress_ = progressWindow_ = nullptr;
    environment_.lookupRunning = false;
    return status;
}

Status EBView::SearchAndShow(int book, int method, std::u16string_view text) {
    books_.damage.BeginOperation();
    // The book is selected first, so the method is checked against the book actually searched.
    if (const Status selected = SelectBook(book); selected != Status::Ok) return selected;
    const SearchOptions options = SearchOptionsOf(environment_.options);
    if (const Status offered = IsMethodAvailable(display_->book(), book, method, options); offered != Status::Ok)
        return offered;
    const Status status = Search(display_->book(), book, method, text, options);
    if (status == Status::Ok) {
        // Refilled after a successful search, from the shared search history.
        FillHistoryList();
        // The method chosen, not the one the automatic choice settled on: the
        // bookmark repeats what the user asked for.
        if (controls_.bookmarkTree && environment_.options.automaticLookUpHistoryRegistration &&
            !IsMenuMethod(methodUsed_))
            RegisterHistoryBookmark(book, method, text);
    }
    // Runs after failures too.
    ShowResult();
    return status;
}

// Runs the search and lists its hits.
Status EBView::Search(Book& searched, int book, int method, std::u16string_view text, const SearchOptions& options) {
    // progress_ is the progress window under RunLookup and the TypingProgress under LookUpAsTyped.
    // methodUsed() may differ from the method asked for.
    Searcher searcher(searched, options, progress_, environment_.readings);
    const Status status = searcher.Search(book, text, method);
    methodUsed_ = searcher.methodUsed();
    FillCandidates(book, methodUsed_, status == Status::Ok);
    emit wordSearched(QString::fromStdU16String(searcher.searchedWord()));
    return status;
}

// A menu shows its page; otherwise the first hit, when the options say so.
void EBView::ShowResult() {
    // A menu opens at its first hit's text position, and only when there is a hit. Otherwise the
    // first candidate is shown only if the option is set and the list has a selection, which
    // FillCandidates gives whenever there are hits.
    if (IsMenuMethod(methodUsed_) && books_.hits.Count() > 0) {
        const Hit& menu = books_.hits.Get(0);
        display_->ShowPosition(menu.subbook, static_cast<int32_t>(menu.textPosition));
        FocusContent();
        ContentShown();
    } else if (environment_.options.showFirstItemAfterLookUp && controls_.candidateList &&
               controls_.candidateList->SelectedCandidate() >= 0) {
        ShowSelectedCandidate();
    }
}

namespace {

bool AnswersFromIndex(int method) {
    // Relies on the method codes from kMethodExact to kMethodHeadingKeyword being contiguous.
    return (method >= kMethodExact && method <= kMethodHeadingKeyword) || method == kMethodAutomatic;
}

// While a word is looked up as it is typed, the keys go on reaching the
// search word box; a change of its text abandons the lookup.
class TypingProgress final : public SearchProgress {
public:
    // The box's text when the search starts; any later difference means the user typed on.
    explicit TypingProgress(const QComboBox& box) : box_(box), text_(box.currentText()) { sincePump_.start(); }
    bool Cancelled() override {
        // Events are pumped at most every 10 ms so keys keep reaching the box. A pause timer
        // firing during the pump finds lookupRunning set, and Return finds typing_ set.
        if (sincePump_.elapsed() >= kPumpInterval) {
            sincePump_.start();
            QCoreApplication::processEvents();
        }
        return box_.currentText() != text_;
    }

private:
    static constexpr int kPumpInterval = 10;
    const QComboBox& box_;
    const QString text_;
    QElapsedTimer sincePump_;
};

}  // namespace

Status EBView::LookUpAsTyped() {
    QComboBox* box = controls_.searchBox;
    // Each reason not to search returns Ok quietly.
    if (!environment_.options.incrementalLookUp || !box || environment_.lookupRunning) return Status::Ok;
    const int book = CurrentBook();
    const int method = CurrentMethod();
    if (book < 0 || !AnswersFromIndex(method)) return Status::Ok;
    const std::u16string word = SearchWordOf(box->currentText());
    // Text of only spaces empties the candidate list instead of searching.
    if (QString::fromStdU16String(word).trimmed().isEmpty()) {
        if (controls_.candidateList) controls_.candidateList->candidates().Clear();
        return Status::Ok;
    }
    SearchOptions options = SearchOptionsOf(environment_.options);
    // No history entry and no notice that the book cannot be searched this way.
    options.recordHistory = false;
    options.tellUnsearchable = false;
    // Checked against typingBook_, the book this lookup reads.
    if (IsMethodAvailable(typingBook_, book, method, options) != Status::Ok) return Status::Ok;
    // Its own book: a click on the content while the lookup runs reads the
    // display's book, never the file this search is reading.
    TypingProgress progress(*box);
    environment_.lookupRunning = true;
    typing_ = true;
    progress_ = &progress;
    const Status status = Search(typingBook_, book, method, word, options);
    progress_ = nullptr;
    environment_.lookupRunning = false;
    // A cancelled result is not shown; the edit that cancelled it restarted the pause timer, which
    // starts a new lookup.
    if (status != Status::Cancelled) ShowResult();
    // Cleared only after ShowResult, so its focus changes leave the search word box alone.
    typing_ = false;
    if (lookUpAfterTyping_) {
        lookUpAfterTyping_ = false;
        // Deferred to the event loop, so the requested lookup runs outside this call.
        QTimer::singleShot(0, this, [this] { LookUpFromSearchBox(); });
    }
    return status;
}

void EBView::FillCandidates(int book, int methodUsed, bool found) {
    CandidateList* list = controls_.candidateList;
    if (!list) return;
    CandidateModel& rows = list->candidates();
    // A menu found shows its page, so the list is emptied. Hits fill it with the first row
    // selected, and the list takes the focus unless typing. No hits gives the "nothing found" rows
    // for the book.
    if (IsMenuMethod(methodUsed) && found) {
        rows.Clear();
    } else if (books_.hits.Count() > 0) {
        rows.ShowHits();
        list->SelectRow(0);
        if (!typing_) list->setFocus(Qt::OtherFocusReason);
    } else {
        rows.ShowNothingFound(book);
    }
    list->ResetColumns();
}

Status EBView::ShowSelectedCandidate() {
    const int candidate = controls_.candidateList ? controls_.candidateList->SelectedCandidate() : -1;
    // IndexOutOfRange without a list or without a selection.
    return candidate < 0 ? Status::IndexOutOfRange : ShowCandidate(candidate);
}

Status EBView::ShowCandidate(int index) {
    // The view refreshes even when the hit cannot be shown; only success moves the focus.
    const Status status = display_->ShowHit(size_t(index));
    if (status == Status::Ok) FocusContent();
    ContentShown();
    return status;
}

void EBView::SelectPreviousCandidate() {
    CandidateList* list = controls_.candidateList;
    // Nothing happens on the first row or without a selection (-1).
    if (!list || list->SelectedRow() <= 0) return;
    list->SelectRow(list->SelectedRow() - 1);
    list->setFocus(Qt::OtherFocusReason);
    ShowSelectedCandidate();
}

void EBView::SelectNextCandidate() {
    CandidateList* list = controls_.candidateList;
    if (!list) return;
    const int row = list->SelectedRow();
    // Stops at the last row and when nothing is selected.
    if (row < 0 || row + 1 >= list->candidates().rowCount()) return;
    list->SelectRow(row + 1);
    list->setFocus(Qt::OtherFocusReason);
    ShowSelectedCandidate();
}

int EBView::FindAvailableBook(std::u16string_view title) const {
    const int book = books_.subbooks.FindByTitle(title);
    return IsBookAvailable(books_.subbooks, book) ? book : -1;
}

// A non-zero content offset shows that place. A zero offset repeats a lookup, where an empty book
// name means the current book and kMethodNone means the current method. Only a stored method gets
// the availability check here; SearchAndShow checks again.
Status EBView::RunRequest(const BookmarkEntry& entry) {
    if (environment_.lookupRunning) return Status::Cancelled;
    const QString bookName = QString::fromStdU16String(entry.bookName);
    const QString notFound = Utf8("%1が見つかりません").arg(bookName);
    if (entry.contentOffset != 0) {
        const int book = FindAvailableBook(entry.bookName);
        const Status shown = book < 0 ? Status::FileMissing
                                      : display_->ShowPosition(book, static_cast<int32_t>(entry.contentOffset));
        if (shown != Status::Ok) return Refuse(notFound, shown);
        FillMethodList();
    } else {
        int book = CurrentBook();
        if (!entry.bookName.empty()) {
            book = FindAvailableBook(entry.bookName);
            if (book < 0) return Refuse(notFound, Status::FileMissing);
        } else if (book < 0) {
            return Refuse(Utf8("ﾌﾞｯｸが選択されていません"), Status::NoBookSelected);
        }
        int method = entry.lookUpMode;
        if (method != kMethodNone) {
            if (IsMethodAvailable(display_->book(), book, method, SearchOptionsOf(environment_.options)) !=
                Status::Ok) {
                const char* name = SearchMethodNameOf(method);
                return Refuse(name ? Utf8("%1は利用できません").arg(Utf8(name)) : Utf8("検索方法が無効です"),
                              Status::MethodNotChosen);
            }
        } else if ((method = CurrentMethod()) == kMethodNone) {
            return Refuse(Utf8("検索方法が選択されていません"), Status::MethodNotChosen);
        }
        // A failed lookup keeps the focus where it is.
        if (const Status status = RunLookup(book, method, entry.lookUpText); status != Status::Ok) return status;
    }
    FocusContent();
    ContentShown();
    return Status::Ok;
}

Status EBView::OpenBookmark(int storeIndex) {
    const BookmarkEntry* entry = environment_.bookmarkStore.Entry(storeIndex);
    // A null entry, for an index the store lacks, gives IndexOutOfRange.
    if (!entry) return Status::IndexOutOfRange;
    const BookmarkEntry request = *entry;  // the lookup may add to the store
    return RunRequest(request);
}

// The entry is added to the store first, and then the history folder is searched for the same
// request. Book names and looked-up text compare ignoring case, and for lookups the text and mode
// must also match. A match is moved to the top and the new entry is removed again; otherwise the
// new entry goes on top.
Status EBView::RegisterHistoryBookmark(int book, int method, std::u16string_view text) {
    QStandardItemModel* tree = controls_.bookmarkTree;
    if (!tree) return Status::WindowMissing;
    BookmarkStore& store = environment_.bookmarkStore;
    const QString bookTitle = TitleOf(book);
    const QString word = QString::fromStdU16String(std::u16string(text));
    const int added = store.AddLookUpBookmark(bookTitle.toStdU16String(), text, method);
    // A negative index from the store is reported as OutOfMemory.
    if (added < 0) return Status::OutOfMemory;
    const BookmarkEntry entry = *store.Entry(added);
    // An automatic lookup's title says only that it searched; other titles end with the method's
    // name.
    const QString title = method == kMethodAutomatic
                              ? Utf8("「%1」を「%2」から検索").arg(word, bookTitle)
                              : Utf8("「%1」を「%2」から").arg(word, bookTitle) + Utf8(SearchMethodNameOf(method));

    QStandardItem* folder = nullptr;
    // Only top-level folders are searched, and their names are compared ignoring case.
    for (int row = 0; row < tree->rowCount() && !folder; ++row) {
        QStandardItem* item = tree->item(row);
        if (IsFolder(*item) && EqualIgnoringCase(item->text().toStdU16String(), u"検索履歴")) folder = item;
    }
    if (!folder) {
        // Created when the tree has no such folder yet.
        folder = NewFolderItem(Utf8(kHistoryFolderName), true);
        tree->appendRow(folder);
    }
    for (int row = 0; row < folder->rowCount(); ++row) {
        const QStandardItem& child = *folder->child(row);
        const BookmarkEntry* kept = IsFolder(child) ? nullptr : store.Entry(StoreIndex(child));
        if (!kept) continue;
        const bool same = EqualIgnoringCase(kept->bookName, entry.bookName) &&
                          kept->contentOffset == entry.contentOffset &&
                          (entry.contentOffset != 0 || (EqualIgnoringCase(kept->lookUpText, entry.lookUpText) &&
                                                        kept->lookUpMode == entry.lookUpMode));
        if (!same) continue;
        // Moves the older, equal bookmark to the top of the folder.
        folder->insertRow(0, folder->takeRow(row));
        // The just-added duplicate is dropped, so repeats do not grow the store.
        store.RemoveBookmarkEntry(added);
        return Status::Ok;
    }
    folder->insertRow(0, NewBookmarkItem(title, added));
    return Status::Ok;
}

}  // namespace eb

namespace eb {

void ConnectControls(const ViewControls& controls, std::function<EBView*()> activeView) {
    // Wraps a command so it runs on the view active when the signal fires, and not at all when
    // activeView gives null.
    const auto on = [activeView](auto command) {
        return [activeView, command] {
            if (EBView* view = activeView()) command(*view);
        };
    };
    if (controls.searchButton)
        QObject::connect(controls.searchButton, &QAbstractButton::clicked,
                         on([](EBView& view) { view.LookUpFromSearchBox(); }));
    if (QComboBox* box = controls.searchBox) {
        // Return looks the word up; it never adds to the history by itself.
        box->setInsertPolicy(QComboBox::NoInsert);
        if (QLineEdit* line = box->lineEdit()) {
            // Typing looks the word up once the keys pause.
            auto* pause = new QTimer(box);
            pause->setObjectName("TypingPause");
            pause->setSingleShot(true);
            pause->setInterval(kTypingPause);
            QObject::connect(line, &QLineEdit::textEdited, pause, qOverload<>(&QTimer::start));
            QObject::connect(pause, &QTimer::timeout, on([](EBView& view) { view.LookUpAsTyped(); }));
            // Connected before the lookup, so a pending as-typed lookup is stopped before the real
            // one runs.
            QObject::connect(line, &QLineEdit::returnPressed, pause, &QTimer::stop);
            QObject::connect(line, &QLineEdit::returnPressed, on([](EBView& view) { view.LookUpFromSearchBox(); }));
            if (controls.searchButton)
                QObject::connect(controls.searchButton, &QAbstractButton::clicked, pause, &QTimer::stop);
        }
    }
    if (QComboBox* books = controls.bookList)
        QObject::connect(books, &QComboBox::activated, books, [activeView, books](int row) {
            EBView* view = activeView();
            const int book = books->itemData(row).toInt();
            if (view && book >= 0) view->SelectBook(book);
        });
    if (controls.backButton)
        QObject::connect(controls.backButton, &QAbstractButton::clicked, on([](EBView& view) { view.Back(); }));
    if (controls.forwardButton)
        QObject::connect(controls.forwardButton, &QAbstractButton::clicked, on([](EBView& view) { view.Forward(); }));
    if (controls.candidateList)
        QObject::connect(controls.candidateList, &CandidateList::candidateChosen,
                         on([](EBView& view) { view.ShowSelectedCandidate(); }));
}

}  // namespace eb
