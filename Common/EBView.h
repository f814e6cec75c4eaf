#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QWidget>

#include "BookContext.h"
#include "BookmarkStore.h"
#include "Catalog.h"
#include "EBDisplay.h"
#include "Options.h"
#include "Search.h"
#include "Status.h"

class QAbstractButton;
class QComboBox;
class QScrollBar;
class QStandardItemModel;

namespace eb {

class CandidateList;
class ProgressWindow;

// What every lookup view of the program shares.
struct ViewEnvironment {
    BookContext& books;
    OptionValues& options;
    BookmarkStore& bookmarkStore;
    ReadingSource* readings = nullptr;
    // One lookup at a time, whichever view runs it.
    bool lookupRunning = false;
    // How long a lookup runs before its progress window shows.
    int progressDelay = 400;
};

// The controls of the frame's bars and docking windows that a view drives.
// They belong to the frame; any may be missing.
struct ViewControls {
    QComboBox* bookList = nullptr;     // item data: the book index
    QComboBox* searchBox = nullptr;    // editable; its drop-down is the lookup history
    QComboBox* methodList = nullptr;   // item data: the method code
    QAbstractButton* searchButton = nullptr;
    QAbstractButton* backButton = nullptr;
    QAbstractButton* forwardButton = nullptr;
    CandidateList* candidateList = nullptr;
    QStandardItemModel* bookmarkTree = nullptr;  // null while the frame has no bookmark window
};

inline constexpr int kMaxSearchWordLength = 256;
inline constexpr int kTypingPause = 150;  // milliseconds after the last key
inline constexpr const char* kProgramCaption = "Varnelwick EB Player";
inline constexpr const char* kSearchingText = "検索中です。\nしばらくお待ちください。";
inline constexpr const char* kHistoryFolderName = "検索履歴";
inline constexpr const char* kNoBooksText = "ﾌﾞｯｸがありません";

// The display settings the options give.
DisplaySettings DisplaySettingsOf(const OptionValues& options);
// Whether a book of the table can be used now: a group, or a book whose
// text file is there (a disc may have been taken out since the scan).
bool IsBookAvailable(const SubbookTable& subbooks, int index);

// Turns a user's request into a lookup and shows its result: owns the
// content area (the display, its scroll bars and the focus frame) and
// drives the controls it is handed.
class EBView : public QWidget, private DisplayWindow {
    Q_OBJECT
public:
    explicit EBView(ViewEnvironment& environment, QWidget* parent = nullptr);
    ~EBView() override;

    void SetControls(const ViewControls& controls);
    const ViewControls& controls() const { return controls_; }
    EBDisplay& display() { return *display_; }
    QWidget* contentArea() const;
    QScrollBar* verticalScrollBar() const { return verticalBar_; }
    QScrollBar* horizontalScrollBar() const { return horizontalBar_; }

    // The search button's command.
    Status LookUpFromSearchBox();
    // A lookup of what the search word box holds while the user types: for
    // the methods that answer from an index, without a progress window, a
    // message, the histories or moving the focus; abandoned when the user
    // types on. Answers the search's status; Ok without a search.
    Status LookUpAsTyped();
    // Shows a place of a book, or repeats a lookup.
    Status RunRequest(const BookmarkEntry& entry);
    Status OpenBookmark(int storeIndex);
    Status SearchAndShow(int book, int method, std::u16string_view text);

    Status ShowSelectedCandidate();
    Status ShowCandidate(int index);
    void SelectPreviousCandidate();
    void SelectNextCandidate();

    Status SelectBook(int index);
    void FillBookList();
    void FillMethodList();
    int CurrentBook() const;
    int CurrentMethod() const;
    Status SelectMethod(int code);
    // The search word box's drop-down, refilled from the lookup history.
    void FillHistoryList();
    Status RegisterHistoryBookmark(int book, int method, std::u16string_view text);
    void UpdateNavigationButtons();

    Status Back();
    Status Forward();
    // Scrolls the content as the arrow, page, Home and End keys do.
    void ScrollKey(int key);
    void Copy();
    void Paste();
    void SelectAll();
    bool HasRightsPage();
    Status ShowRightsPage();
    // Asks for new highlight terms and shows the content with them.
    void ChangeHighlightString();
    // Takes the options' display settings and lays the content out anew.
    void ApplySettings();
    // The title of the book the content comes from; empty before any.
    QString CurrentBookTitle();

    // The progress window of the lookup that runs, if any.
    ProgressWindow* progressWindow() const { return progressWindow_; }

signals:
    // What the content area shows has changed: another book may be current.
    void contentChanged();
    // After each lookup: the word that found the hits when it was not the
    // word typed (a base form, an ending candidate, a reading); else empty.
    void wordSearched(const QString& searchedWord);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class Content;
    class Bar;
    friend class Content;

    QSize ClientSize() const override;
    int ScrollBarWidth() const override;
    qreal DevicePixelRatio() const override { return devicePixelRatioF(); }

    void PlaceChildren();
    void ScrollAction(QScrollBar* bar, int action);
    void Mouse(MouseAction action, QPoint point);
    void ContentShown();
    void FocusContent();
    Status Refuse(const QString& text, Status status);
    Status RunLookup(int book, int method, std::u16string_view text);
    Status Search(Book& searched, int book, int method, std::u16string_view text, const SearchOptions& options);
    void ShowResult();
    void FillCandidates(int book, int methodUsed, bool found);
    int FindAvailableBook(std::u16string_view title) const;
    QString TitleOf(int book) const;

    ViewEnvironment& environment_;
    BookContext& books_;
    std::unique_ptr<EBDisplay> display_;
    Book typingBook_{books_};
    ViewControls controls_;
    Content* content_;
    QScrollBar* verticalBar_;
    QScrollBar* horizontalBar_;
    std::unique_ptr<Bar> verticalAdapter_;
    std::unique_ptr<Bar> horizontalAdapter_;
    ProgressWindow* progressWindow_ = nullptr;
    SearchProgress* progress_ = nullptr;  // what the running search reports to
    int wheelRemainder_ = 0;
    int methodUsed_ = kMethodNone;  // by the last search
    bool typing_ = false;           // a lookup as typed runs: the focus stays in the search word box
    bool lookUpAfterTyping_ = false;
};

}  // namespace eb

namespace eb {

// Wires the frame's controls to whichever view is active when they are
// used: the search button and Return in the search word box look up, a book
// picked in the book list becomes current, the back and forward buttons
// step, a chosen candidate is shown.
void ConnectControls(const ViewControls& controls, std::function<EBView*()> activeView);

}  // namespace eb
