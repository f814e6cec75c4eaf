#pragma once
#include <string>
#include <utility>
#include <vector>

#include <QMainWindow>

#include "EBView.h"
#include "InstanceChannel.h"
#include "ViewerSession.h"

class QAction;
class QComboBox;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;
class QSettings;
class QToolBar;

namespace eb {

class CandidateList;
class KeyTranslator;

inline constexpr const char* kNoBookOpenTitle = "ﾌﾞｯｸは開かれていません";
inline constexpr const char* kPopupCaptionFormat = "Varnelwick EB Player - %1";
inline constexpr const char* kRescanPrompt =
    "ﾌﾞｯｸが保存されているﾃﾞｨﾚｸﾄﾘを選択してください。\n選択ﾃﾞｨﾚｸﾄﾘ以下に保存されているﾌﾞｯｸが利用できるようになります。";
inline constexpr const char* kRescanText = "利用可能なﾌﾞｯｸを検索中です。\nしばらくお待ちください。";

// The main window: the bars every lookup shares, the document windows that
// each show content through their own lookup view, the candidate and
// bookmark windows, and the floating pop-up window with the frame's own view.
class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    // `layout`: where the bar layout and the last folder chosen are kept.
    MainFrame(ViewerSession& session, QSettings& layout);
    ~MainFrame() override;

    // The view the bars' commands go to: the active document window's, or
    // the pop-up window's while no document window is active.
    EBView* ActiveView() const;
    EBView* popupView() const { return popupView_; }
    QWidget* popupWindow() const { return popupWindow_; }
    QMdiArea* documents() const { return documents_; }
    const ViewControls& controls() const { return controls_; }
    QDockWidget* candidateWindow() const { return candidateWindow_; }
    QDockWidget* bookmarkWindow() const { return bookmarkWindow_; }
    QList<QToolBar*> bars() const { return bars_; }
    QAction* Command(const QString& objectName) const;

    EBView* NewDocumentWindow();
    // Lets the catalog find every book below `folder`; the progress window
    // can cancel, which keeps the books known before. Answers the scan's status.
    Status ScanFolder(const QString& folder);
    // The folder chooser, then ScanFolder.
    void Rescan();
    // Looks the request up in the pop-up window, placed at the request's
    // rectangle or under the mouse pointer; shows it when something was found.
    PopupAnswer PopUp(const PopupRequest& request);
    // The content font (size in pixels) for the candidate list.
    void ApplyContentFont();
    // The settings dialog; after OK every open view takes the new settings
    // and the options file keeps them.
    void ShowOptions();
    // The status bar's word on the last lookup.
    void ShowSearchedWord(const QString& searched);

signals:
    // Before the frame closes: the pop-up source stops.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeBars();
    void MakeDockWindows();
    void MakeMenus();
    void MakePopupWindow();
    void SelectSavedBook();
    void RestoreLayout();
    void SaveLayout();
    // Every open view, the glyphs and the candidate list take the options.
    void ApplyOptions();
    // The document views and the pop-up view.
    std::vector<EBView*> Views() const;
    // The book list made again after the groups changed. Each view keeps its
    // book; one searching a group keeps the group of that name (`groups`:
    // per view, the name of the group it searched, empty for a book); a view
    // whose book has left the list takes the list's first.
    void RefillBookLists(const std::vector<std::pair<EBView*, std::u16string>>& groups);
    // Writes the options and bookmarks, telling the user when that fails.
    void SaveSettings();
    void UpdateTitles();
    void TileDocuments(Qt::Orientation orientation);
    void ArrangeIcons();
    void UpdateCommands();
    QToolBar* NewBar(const QString& name, const QString& title);
    QAction* AddCommand(QMenu* menu, const QString& text, const QString& objectName, std::function<void()> run,
                        const QKeySequence& keys = {});

    ViewerSession& session_;
    QSettings& layout_;
    QMdiArea* documents_;
    ViewControls controls_;
    QComboBox* bookList_ = nullptr;
    QComboBox* searchBox_ = nullptr;
    QComboBox* methodList_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* forwardButton_ = nullptr;
    CandidateList* candidateList_ = nullptr;
    QDockWidget* candidateWindow_ = nullptr;
    QDockWidget* bookmarkWindow_ = nullptr;
    QList<QToolBar*> bars_;
    QWidget* popupWindow_ = nullptr;
    EBView* popupView_ = nullptr;
    KeyTranslator* keys_ = nullptr;
};

}  // namespace eb
