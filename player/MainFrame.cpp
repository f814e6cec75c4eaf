/*
 * Builds and runs the main window. It holds an MDI area of document views, plus a pop-up view in a
 * separate floating window. Every view shares one set of controls: the book list, search box,
 * method list, buttons, candidate list and bookmark tree. Commands and key input go to ActiveView,
 * which is the current document's view, or the pop-up view when there is no document. The
 * constructor builds the widgets, then loads the session and fills the lists. Options, rescans,
 * instance-server pop-up requests (PopUp) and dropped text all work on that shared state, and
 * closeEvent saves the settings and the dock layout.
 */
#include "MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QDragMoveEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "BookmarkBar.h"
#include "BuildVersion.h"
#include "CandidateList.h"
#include "Catalog.h"
#include "FolderTreeCtrl.h"
#include "FrameSettings.h"
#include "KeyTranslator.h"
#include "OptionsDialog.h"
#include "ProgressWindow.h"
#include "SearchMethods.h"
#include "SizingControlBar.h"
#include "UserLanguage.h"

namespace eb {
namespace {

// Rescan reads and writes this key in the layout settings to start its folder dialog in the last
// folder chosen.
constexpr const char* kLastSelectedPath = "LastSelectedPath";
// The docking windows' control identifiers, which name their saved sizes.
constexpr int kCandidateWindowId = 1;
constexpr int kBookmarkWindowId = 2;
constexpr int kAutoScrollMargin = 16;  // pixels from the content's edge that scroll while dragging

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// PopUp uses this to choose between the options for foreign words and those for Japanese. An empty
// word counts as ASCII, because all_of over nothing is true.
bool IsAscii(const std::u16string& word) {
    return std::ranges::all_of(word, [](char16_t unit) { return unit < 0x80; });
}

// The view a document window shows.
EBView* ViewOf(QMdiSubWindow* window) { return window ? qobject_cast<EBView*>(window->widget()) : nullptr; }

// The name of the group entry `book`; empty for a real book or none.
std::u16string GroupTitle(const SubbookTable& table, int book) {
    const SubbookRecord* record = table.Get(book);
    // A book number with no record gives an empty title, so a view without a book is treated like
    // one on a real book.
    return record && record->isGroupEntry() ? record->title : std::u16string();
}

// The group entry of that name; -1 when no group has it.
int GroupEntryNamed(const SubbookTable& table, const std::u16string& name) {
    // FirstGroupEntry is clamped at 0, so a negative answer scans from the start. With duplicate
    // names the first match wins.
    for (int book = std::max(table.FirstGroupEntry(), 0); book < table.Count(); ++book)
        if (GroupTitle(table, book) == name) return book;
    return -1;
}

}  // namespace

MainFrame::MainFrame(ViewerSession& session, QSettings& layout)
    : session_(session), layout_(layout), documents_(new QMdiArea(this)) {
    setObjectName("MainFrame");
    setWindowTitle(Utf8(kProgramCaption));
    setCentralWidget(documents_);
    setAcceptDrops(true);
    // The bars and dock windows create the widgets that controls_ lists. controls_ must be filled
    // before MakePopupWindow, which hands it to the pop-up view.
    MakeBars();
    MakeDockWindows();
    controls_ = {bookList_, searchBox_, methodList_, searchButton_, backButton_, forwardButton_, candidateList_,
                 &session_.bookmarkTree};
    MakePopupWindow();
    MakeMenus();
    statusBar();
    ConnectControls(controls_, [this] { return ActiveView(); });
    // The key translator gets the same ActiveView getter, so bound keys act on whichever view is
    // active. Installed on the application, it sees events for every widget.
    keys_ = new KeyTranslator(*this, session_.settings.keyBindings, controls_, [this] { return ActiveView(); });
    keys_->AddWindow(popupWindow_);
    keys_->SetBookmarkView(static_cast<BookmarkBar*>(bookmarkWindow_)->tree());
    qApp->installEventFilter(keys_);
    // Whenever another document window becomes active, the shared controls are brought in line
    // with ActiveView, which falls back to the pop-up view.
    connect(documents_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
        EBView* view = ActiveView();
        view->UpdateNavigationButtons();
        // The lists show the active view's book, once it has one.
        if (view->display().book().selectedSubbook() >= 0) view->FillMethodList();
        UpdateTitles();
        UpdateCommands();
    });

    // The session is loaded only once every widget exists, because the following steps fill those
    // widgets from it.
    session_.Load();
    popupView_->UpdateNavigationButtons();
    popupView_->FillBookList();
    popupView_->FillHistoryList();
    SelectSavedBook();
    RestoreLayout();
    // The pop-up view and the candidate list were made before the options were read.
    ApplyOptions();
}

// The pop-up window has no parent, so Qt does not delete it with the frame. Deleting it here also
// deletes popupView_, its child.
MainFrame::~MainFrame() { delete popupWindow_; }

QToolBar* MainFrame::NewBar(const QString& name, const QString& title) {
    QToolBar* bar = addToolBar(title);
    bar->setObjectName(name);
    // MakeMenus pairs bars_[i] with a fixed list of four menu texts, so bars must be added in the
    // order ToolBar, SearchBar, BookBar, MethodBar.
    bars_ << bar;
    return bar;
}

void MainFrame::MakeBars() {
    backButton_ = new QPushButton(Utf8("戻る"));
    forwardButton_ = new QPushButton(Utf8("進む"));
    auto* newWindow = new QPushButton(Utf8("新規ｳｨﾝﾄﾞｳ"));
    connect(newWindow, &QPushButton::clicked, this, [this] { NewDocumentWindow(); });
    QToolBar* tools = NewBar("ToolBar", Utf8("ﾂｰﾙﾊﾞｰ"));
    for (QWidget* button : {static_cast<QWidget*>(backButton_), static_cast<QWidget*>(forwardButton_), static_cast<QWidget*>(newWindow)})
        tools->addWidget(button);

    searchBox_ = new QComboBox;
    searchBox_->setObjectName("SearchWordBox");
    searchBox_->setEditable(true);
    searchBox_->setMinimumContentsLength(20);
    // This filter lets eventFilter see the line edit's focus changes and drive the input method.
    searchBox_->lineEdit()->installEventFilter(this);
    searchButton_ = new QPushButton(Utf8("検索"));
    QToolBar* search = NewBar("SearchBar", Utf8("検索ﾊﾞｰ"));
    search->addWidget(new QLabel(Utf8("検索語")));
    search->addWidget(searchBox_);
    search->addWidget(searchButton_);

    bookList_ = new QComboBox;
    bookList_->setObjectName("BookList");
    bookList_->setMinimumContentsLength(16);
    QToolBar* books = NewBar("BookBar", Utf8("ﾌﾞｯｸﾊﾞｰ"));
    books->addWidget(new QLabel(Utf8("現在のﾌﾞｯｸ")));
    books->addWidget(bookList_);

    methodList_ = new QComboBox;
    methodList_->setObjectName("MethodList");
    methodList_->setMinimumContentsLength(12);
    QToolBar* methods = NewBar("MethodBar", Utf8("検索方法ﾊﾞｰ"));
    methods->addWidget(new QLabel(Utf8("検索方法")));
    methods->addWidget(methodList_);
}

void MainFrame::MakeDockWindows() {
    candidateList_ = new CandidateList(session_.books);
    candidateWindow_ = new SizingControlBar(Utf8("候補ｳｨﾝﾄﾞｳ"), kCandidateWindowId, this);
    candidateWindow_->setWidget(candidateList_);
    addDockWidget(Qt::LeftDockWidgetArea, candidateWindow_);

    auto* bookmarks = new BookmarkBar(session_, [this] { return ActiveView(); }, kBookmarkWindowId, this);
    // A candidate dragged out of the list is handed to the bookmark bar, which places it in its
    // tree.
    connect(candidateList_, &CandidateList::candidateDragged, bookmarks, &BookmarkBar::DragCandidate);
    bookmarkWindow_ = bookmarks;
    addDockWidget(Qt::LeftDockWidgetArea, bookmarkWindow_);
    for (QDockWidget* window : {candidateWindow_, bookmarkWindow_}) {
        window->setAllowedAreas(Qt::AllDockWidgetAreas);
        window->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                            QDockWidget::DockWidgetFloatable);
    }
}

// The frame's own view lives in a window that floats above every other
// one and shows without taking the focus from the program the word came from.
void MainFrame::MakePopupWindow() {
    // The window has no parent, so it is a top-level tool window independent of the frame's own
    // stacking.
    popupWindow_ = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    popupWindow_->setObjectName("PopupWindow");
    popupWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    popupWindow_->setWindowTitle(Utf8(kProgramCaption));
    popupWindow_->resize(360, 240);
    popupView_ = new EBView(session_.environment, popupWindow_);
    auto* layout = new QVBoxLayout(popupWindow_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(popupView_);
    popupView_->SetControls(controls_);
    connect(popupView_, &EBView::contentChanged, this, [this] { UpdateCommands(); });
    connect(popupView_, &EBView::wordSearched, this, &MainFrame::ShowSearchedWord);
}

// A null run gives a disabled action, as the three print commands have. The object name is what
// Command later finds the action by.
QAction* MainFrame::AddCommand(QMenu* menu, const QString& text, const QString& objectName, std::function<void()> run,
                               const QKeySequence& keys) {
    QAction* action = menu->addAction(text);
    action->setObjectName(objectName);
    if (!keys.isEmpty()) action->setShortcut(keys);
    if (run) connect(action, &QAction::triggered, this, std::move(run));
    else action->setEnabled(false);
    return action;
}

// findChild returns null when no action has that name, so callers check the result.
QAction* MainFrame::Command(const QString& objectName) const { return findChild<QAction*>(objectName); }

void MainFrame::MakeMenus() {
    QMenu* file = menuBar()->addMenu(Utf8("ﾌｧｲﾙ(&F)"));
    AddCommand(file, Utf8("新規ｳｨﾝﾄﾞｳを開く(&N)"), "NewWindow", [this] { NewDocumentWindow(); }, QKeySequence::New);
    AddCommand(file, Utf8("閉じる(&C)"), "CloseWindow", [this] {
        if (QMdiSubWindow* window = documents_->currentSubWindow()) window->close();
    });
    file->addSeparator();
    AddCommand(file, Utf8("印刷(&P)..."), "Print", nullptr);
    AddCommand(file, Utf8("印刷ﾌﾟﾚﾋﾞｭｰ(&V)"), "PrintPreview", nullptr);
    AddCommand(file, Utf8("ﾌﾟﾘﾝﾀの設定(&R)..."), "PrintSetup", nullptr);
    file->addSeparator();
    AddCommand(file, Utf8("ﾌﾞｯｸを再検索(&S)..."), "Rescan", [this] { Rescan(); });
    file->addSeparator();
    AddCommand(file, Utf8("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"), "Exit", [this] { close(); });

    // The edit commands serve the search word box while it has the focus.
    const auto lineEdit = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
    QMenu* edit = menuBar()->addMenu(Utf8("編集(&E)"));
    AddCommand(edit, Utf8("ｺﾋﾟｰ(&C)"), "Copy", [this, lineEdit] {
        if (QLineEdit* line = lineEdit()) line->copy();
        else ActiveView()->Copy();
    }, QKeySequence::Copy);
    AddCommand(edit, Utf8("貼り付け(&P)"), "Paste", [this, lineEdit] {
        if (QLineEdit* line = lineEdit()) line->paste();
        else ActiveView()->Paste();
    }, QKeySequence::Paste);
    AddCommand(edit, Utf8("すべて選択(&A)"), "SelectAll", [this, lineEdit] {
        if (QLineEdit* line = lineEdit()) line->selectAll();
        else ActiveView()->SelectAll();
    }, QKeySequence::SelectAll);
    edit->addSeparator();
    AddCommand(edit, Utf8("著作権を表示(&R)"), "ShowRights", [this] { ActiveView()->ShowRightsPage(); });
    AddCommand(edit, Utf8("強調表示文字列を変更(&H)..."), "ChangeHighlight", [this] {
        if (EBView* view = ViewOf(documents_->currentSubWindow())) view->ChangeHighlightString();
    });
    // The enabled states are refreshed each time the menu opens, so they match the active view at
    // that moment.
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });

    QMenu* view = menuBar()->addMenu(Utf8("表示(&V)"));
    const QStringList barItems = {Utf8("ﾂｰﾙﾊﾞｰ(&T)"), Utf8("検索ﾊﾞｰ(&S)"), Utf8("ﾌﾞｯｸﾊﾞｰ(&B)"), Utf8("検索方法ﾊﾞｰ(&M)")};
    // This loop indexes barItems by the bar's position, so it relies on exactly four bars in the
    // MakeBars order.
    for (int i = 0; i < bars_.size(); ++i) {
        QAction* toggle = bars_[i]->toggleViewAction();
        toggle->setText(barItems[i]);
        toggle->setObjectName("Show" + bars_[i]->objectName());
        view->addAction(toggle);
    }
    QAction* statusToggle = view->addAction(Utf8("ｽﾃｰﾀｽ ﾊﾞｰ(&U)"));
    statusToggle->setObjectName("ShowStatusBar");
    statusToggle->setCheckable(true);
    // It starts checked because the constructor's statusBar() call creates the bar already
    // visible.
    statusToggle->setChecked(true);
    connect(statusToggle, &QAction::toggled, this, [this](bool shown) { statusBar()->setVisible(shown); });
    // Naming these toggle actions lets them be found by object name like the other commands.
    candidateWindow_->toggleViewAction()->setObjectName("ShowCandidateWindow");
    bookmarkWindow_->toggleViewAction()->setObjectName("ShowBookmarkWindow");
    view->addAction(candidateWindow_->toggleViewAction());
    view->addAction(bookmarkWindow_->toggleViewAction());
    view->addSeparator();
    AddCommand(view, Utf8("ｵﾌﾟｼｮﾝ(&O)..."), "Options", [this] { ShowOptions(); });

    QMenu* windows = menuBar()->addMenu(Utf8("ｳｨﾝﾄﾞｳ(&W)"));
    AddCommand(windows, Utf8("新規ｳｨﾝﾄﾞｳを開く(&N)"), "NewWindowToo", [this] { NewDocumentWindow(); });
    AddCommand(windows, Utf8("重ねて表示(&C)"), "Cascade", [this] { documents_->cascadeSubWindows(); });
    AddCommand(windows, Utf8("上下に並べて表示(&T)"), "TileVertically", [this] { TileDocuments(Qt::Vertical); });
    AddCommand(windows, Utf8("左右に並べて表示(&H)"), "TileHorizontally",
               [this] { TileDocuments(Qt::Horizontal); });
    AddCommand(windows, Utf8("ｱｲｺﾝの整列(&A)"), "ArrangeIcons", [this] { ArrangeIcons(); });

    QMenu* help = menuBar()->addMenu(Utf8("ﾍﾙﾌﾟ(&H)"));
    AddCommand(help, Utf8("ﾊﾞｰｼﾞｮﾝ情報(&A)..."), "About", [this] {
        QMessageBox::about(this, Utf8("ﾊﾞｰｼﾞｮﾝ情報"),
                           Utf8("Varnelwick EB Player\nBuild Version: ") + QString::fromStdString(BuildDate('.')));
    });
}

// One above the other (Qt::Vertical) or side by side, each the full other way.
void MainFrame::TileDocuments(Qt::Orientation orientation) {
    // Minimised windows keep their place, and only the others share the area.
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* window : documents_->subWindowList())
        if (!window->isMinimized()) shown << window;
    if (shown.isEmpty()) return;
    const QRect area = documents_->viewport()->rect();
    const int count = int(shown.size());
    for (int i = 0; i < count; ++i) {
        // The window is shown normal first, so the geometry that follows applies to a normal
        // window rather than a maximised one.
        shown[i]->showNormal();
        if (orientation == Qt::Vertical) {
            // Each edge comes from its own index, so the remainder is spread and no gap is left.
            // Height 301 with 2 windows gives 0–150 and 150–301.
            const int top = area.height() * i / count, bottom = area.height() * (i + 1) / count;
            shown[i]->setGeometry(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / count, right = area.width() * (i + 1) / count;
            shown[i]->setGeometry(left, 0, right - left, area.height());
        }
    }
}

// Minimised document windows in a row along the bottom.
void MainFrame::ArrangeIcons() {
    const QRect area = documents_->viewport()->rect();
    int left = 0;
    for (QMdiSubWindow* window : documents_->subWindowList()) {
        if (!window->isMinimized()) continue;
        // area.bottom() is height - 1, so the + 1 puts the window's last row on the area's last
        // row. A 30-pixel window in a 400-pixel area lands at y = 370.
        window->move(left, area.bottom() - window->height() + 1);
        left += window->width();
    }
}

EBView* MainFrame::ActiveView() const {
    EBView* view = ViewOf(documents_->currentSubWindow());
    // This is never null once the pop-up view exists, which is why callers use the result without
    // checking it.
    return view ? view : popupView_;
}

EBView* MainFrame::NewDocumentWindow() {
    // Only the first document window opens maximised; later ones open normal at 480 by 360.
    const bool first = documents_->currentSubWindow() == nullptr;
    auto* view = new EBView(session_.environment);
    view->SetControls(controls_);
    QMdiSubWindow* window = documents_->addSubWindow(view);
    // Closing the window deletes it together with its view, and Qt drops the view's connections
    // along with it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(Utf8(kNoBookOpenTitle));
    window->resize(480, 360);
    connect(view, &EBView::contentChanged, this, [this, window, view] {
        const QString title = view->CurrentBookTitle();
        window->setWindowTitle(title.isEmpty() ? Utf8(kNoBookOpenTitle) : title);
        UpdateTitles();
        UpdateCommands();
    });
    // Maximising or restoring switches the frame's title between its two forms.
    connect(window, &QMdiSubWindow::windowStateChanged, this, [this] { UpdateTitles(); });
    connect(view, &EBView::wordSearched, this, &MainFrame::ShowSearchedWord);
    first ? window->showMaximized() : window->show();
    // Activating the window fires subWindowActivated, which brings the shared lists in line with
    // the new view.
    documents_->setActiveSubWindow(window);
    view->setFocus();
    UpdateTitles();
    return view;
}

// The document's title after the program's name; a maximised document
// window adds its own title in brackets, as document windows always have.
void MainFrame::UpdateTitles() {
    QMdiSubWindow* active = documents_->currentSubWindow();
    // A normal window named "A" gives "caption - A". A maximised window or no window at all gives
    // just the caption.
    const bool ownTitle = active && !active->isMaximized();
    setWindowTitle(ownTitle ? Utf8(kProgramCaption) + " - " + active->windowTitle() : Utf8(kProgramCaption));
}

// A correction the user cannot see looks like a wrong result: the status bar
// says when the hits came from another word than the one typed.
void MainFrame::ShowSearchedWord(const QString& searched) {
    // An empty word clears the earlier note, so it goes away once a search uses the word as typed.
    if (searched.isEmpty()) {
        statusBar()->clearMessage();
        return;
    }
    statusBar()->showMessage(UserLanguage() == Language::Japanese ? Utf8("「%1」で検索しました").arg(searched)
                                                                  : QStringLiteral("Searched for %1").arg(searched));
}

void MainFrame::UpdateCommands() {
    if (QAction* rights = Command("ShowRights")) rights->setEnabled(ActiveView()->HasRightsPage());
    if (QAction* highlight = Command("ChangeHighlight"))
        highlight->setEnabled(documents_->currentSubWindow() != nullptr);
}

void MainFrame::SelectSavedBook() {
    const int book = BookToSelect(session_.books.subbooks, session_.settings.current);
    // findData matches the item data, which is a subbook number. A saved book missing from the
    // list only refreshes the method list.
    if (book < 0 || bookList_->findData(book) < 0) {
        popupView_->FillMethodList();
        return;
    }
    popupView_->SelectBook(book);
    std::vector<int> codes;
    // The codes are read from the method list as it stands after SelectBook, one per row from its
    // item data.
    for (int row = 0; row < methodList_->count(); ++row) codes.push_back(methodList_->itemData(row).toInt());
    // An empty list gives -1, which leaves no row selected.
    methodList_->setCurrentIndex(MethodRowToSelect(codes, session_.settings.current));
}

void MainFrame::ApplyContentFont() {
    QFont font = candidateList_->font();
    // A zero or negative size becomes 1, because setPixelSize needs a positive value.
    font.setPixelSize(std::max(1, session_.settings.options.displayFontSize));
    candidateList_->setFont(font);
}

void MainFrame::ShowOptions() {
    // A group's place in the book list follows its slot, which the group page
    // may change: what each view searches is remembered by name.
    std::vector<std::pair<EBView*, std::u16string>> groups;
    // Group titles are taken before the dialog runs, because the dialog may move a group to
    // another slot.
    for (EBView* view : Views())
        groups.emplace_back(view, GroupTitle(session_.books.subbooks, view->display().book().selectedSubbook()));
    OptionsDialog dialog(session_.settings, session_.books, this);
    // If the dialog is cancelled, nothing is applied, refilled or saved.
    if (dialog.exec() != QDialog::Accepted) return;
    ApplyOptions();
    RefillBookLists(groups);
    SaveSettings();
}

std::vector<EBView*> MainFrame::Views() const {
    std::vector<EBView*> views;
    for (QMdiSubWindow* window : documents_->subWindowList()) views.push_back(ViewOf(window));
    views.push_back(popupView_);
    return views;
}

void MainFrame::RefillBookLists(const std::vector<std::pair<EBView*, std::u16string>>& groups) {
    EBView* active = ActiveView();
    // The book list is shared, so it is filled once, through the active view.
    active->FillBookList();
    const SubbookTable& table = session_.books.subbooks;
    for (const auto& [view, group] : groups) {
        const int book = view->display().book().selectedSubbook();
        if (book < 0) continue;
        // A real book keeps its number, and a group is found again by its name. For example, a
        // group moved from slot 12 to slot 10 makes that view select 10. A group that no longer
        // exists, or any number missing from the list, falls back to the first row's book.
        int wanted = group.empty() ? book : GroupEntryNamed(table, group);
        if (bookList_->findData(wanted) < 0) wanted = bookList_->itemData(0).toInt();
        if (wanted != book && wanted >= 0) view->SelectBook(wanted);
    }
    // The method list follows the active view's book, once every view's book is settled.
    active->FillMethodList();
}

void MainFrame::ApplyOptions() {
    const OptionValues& options = session_.settings.options;
    // The glyphs first: the views lay their content out again with them.
    SetGaijiSize(session_.books, options.displayFontSize);
    candidateList_->SetAntialias(options.clearTypeFont);
    ApplyContentFont();
    for (QMdiSubWindow* window : documents_->subWindowList()) ViewOf(window)->ApplySettings();
    popupView_->ApplySettings();
}

void MainFrame::SaveSettings() {
    // A failed save shows a warning with the status number and the settings folder.
    if (const Status saved = session_.Save(); saved != Status::Ok) {
        QMessageBox::warning(this, Utf8(kErrorCaption),
                             Utf8("設定を保存できませんでした (%1): %2")
                                 .arg(StatusNumber(saved))
                                 .arg(QString::fromStdString(session_.directory().string())));
    }
}

void MainFrame::RestoreLayout() { RestoreDockState(*this, layout_); }

void MainFrame::SaveLayout() { SaveDockState(*this, layout_); }

void MainFrame::Rescan() {
    const QString last = layout_.value(kLastSelectedPath).toString();
    // A remembered folder that no longer exists is replaced by the current directory.
    const QString start = !last.isEmpty() && QDir(last).exists() ? last : QDir::currentPath();
    const QString folder = QFileDialog::getExistingDirectory(this, Utf8(kRescanPrompt), start, QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty path: nothing is scanned and nothing is remembered.
    if (folder.isEmpty()) return;
    layout_.setValue(kLastSelectedPath, folder);
    ScanFolder(folder);
}

Status MainFrame::ScanFolder(const QString& folder) {
    // lookupRunning is shared with lookups, so a scan is refused while one runs. It is then held
    // for the scan's whole duration.
    if (session_.environment.lookupRunning) return Status::Cancelled;
    session_.environment.lookupRunning = true;
    // The table is copied so that a cancelled scan can put it back.
    const SubbookTable before = session_.books.subbooks;
    ProgressWindow progress(this);
    progress.setWindowTitle(Utf8(kProgramCaption));
    progress.SetMessage(Utf8(kRescanText));
    progress.SetShowDelay(session_.environment.progressDelay);
    // Books are recorded by their folder: an absolute one finds them from anywhere.
    const Status status = ScanBooks(session_.books, QFileInfo(folder).absoluteFilePath().toStdString(), &progress);
    // The flag is cleared before the cancel check, so both outcomes release it.
    session_.environment.lookupRunning = false;
    if (status == Status::Cancelled) {
        session_.books.subbooks = before;
        return status;
    }
    EBView* view = ActiveView();
    view->FillBookList();
    bookList_->setCurrentIndex(0);
    const int first = bookList_->itemData(0).toInt();
    // A negative number in the first row means no book to select, so only the method list is
    // filled.
    if (first >= 0) view->SelectBook(first);
    else view->FillMethodList();
    // The books found are what the next start shows: keep them now.
    session_.Save();
    return status;
}

PopupAnswer MainFrame::PopUp(const PopupRequest& request) {
    // The window moves while hidden and is shown again only after a hit. A lookup without hits
    // therefore leaves it hidden, with no stale result on screen.
    popupWindow_->hide();
    // Without a rect the window keeps its size and opens 8 pixels right of and 16 pixels below the
    // pointer.
    popupWindow_->setGeometry(request.rect ? *request.rect
                                           : QRect(QCursor::pos() + QPoint(8, 16), popupWindow_->size()));
    BookmarkEntry entry = request.entry;
    const OptionValues& options = session_.settings.options;
    // An ASCII word such as "apple" uses the foreign-word options, and anything else uses the
    // Japanese ones. An empty book name or kMethodNone keeps what the request asked for.
    const bool foreign = IsAscii(entry.lookUpText);
    const std::u16string& bookName = foreign ? options.popupBookName : options.popupBookNameForJapanese;
    const int32_t method = foreign ? options.popupLookupMode : options.popupLookupModeForJapanese;
    if (!bookName.empty()) entry.bookName = bookName;
    if (method != kMethodNone) entry.lookUpMode = method;

    PopupAnswer answer;
    // The answer's default result is NotFound, so a failed run or zero hits returns NotFound with
    // no rows. This method never answers Off.
    if (popupView_->RunRequest(entry) != Status::Ok || session_.books.hits.Count() == 0) return answer;
    const SubbookRecord* book = session_.books.subbooks.Get(session_.books.hits.Get(0).subbook);
    popupWindow_->setWindowTitle(Utf8(kPopupCaptionFormat).arg(book ? QString::fromStdU16String(book->title) : QString()));
    popupWindow_->show();
    popupWindow_->raise();
    answer.result = PopupAnswer::Found;
    const CandidateModel& rows = candidateList_->candidates();
    // Each row joins the candidate list's first two columns with a tab, the form the client
    // prints.
    for (int row = 0; row < rows.rowCount(); ++row)
        answer.rows << rows.index(row, 0).data().toString() + '\t' + rows.index(row, 1).data().toString();
    return answer;
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // The closing signal goes out before anything is saved or hidden.
    emit closing();
    popupWindow_->hide();
    session_.settings.window = CaptureWindowPlacement(*this);
    const int book = popupView_->CurrentBook();
    const SubbookRecord* record = session_.books.subbooks.Get(book);
    // The pop-up view's book is saved, not a document's. A view with no record clears the saved
    // name, so BookToSelect finds nothing on the next start.
    session_.settings.current.bookName =
        record ? std::optional<std::u16string>(record->title) : std::optional<std::u16string>();
    const int method = popupView_->CurrentMethod();
    // kMethodNone is saved as no method, which makes MethodRowToSelect choose the first row next
    // time.
    session_.settings.current.lookUpMode = method != kMethodNone ? std::optional<int32_t>(method) : std::nullopt;
    SaveSettings();
    SaveLayout();
    event->accept();
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry text are accepted.
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

// Near the content's top or bottom edge the content scrolls while text is dragged.
void MainFrame::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText()) return;
    event->acceptProposedAction();
    EBView* view = ActiveView();
    // A point outside the content area scrolls nothing, though the drag stays accepted.
    const QPoint at = view->contentArea()->mapFrom(this, event->position().toPoint());
    const int height = view->contentArea()->height();
    if (!view->contentArea()->rect().contains(at)) return;
    // For a 400-pixel area, y below 16 scrolls up and y at 384 or more scrolls down, by one line
    // step per move event.
    if (at.y() < kAutoScrollMargin) view->display().ScrollBy(-view->display().LineStep());
    else if (at.y() >= height - kAutoScrollMargin) view->display().ScrollBy(view->display().LineStep());
    view->contentArea()->update();
}

void MainFrame::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasText()) return;
    event->acceptProposedAction();
    // The dropped text replaces the search box's text and is looked up at once in the active view.
    searchBox_->setEditText(event->mimeData()->text());
    ActiveView()->LookUpFromSearchBox();
}

// With "IMEControl" on, the input method follows the search word box's focus.
bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
    // This acts only on the search box's line edit, only with the option on, and never while the
    // key translator is redirecting input.
    if (watched == searchBox_->lineEdit() && session_.settings.options.imeControl && !keys_->redirecting()) {
        if (event->type() == QEvent::FocusIn) {
            searchBox_->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, true);
            QGuiApplication::inputMethod()->show();
        } else if (event->type() == QEvent::FocusOut) {
            QGuiApplication::inputMethod()->hide();
        }
    }
    // The event is always passed on, so focus handling proceeds as usual.
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace eb
