/*
 * A dock bar that shows the session's bookmark tree in a folder tree widget. Opening an item runs
 * its store entry in whatever view the activeView_ callback returns, with automatic history
 * registration switched off for that one call. Each edit in the tree restarts a single-shot timer,
 * so a burst of edits leads to one write of the bookmarks file a second after the last. A dragged
 * candidate becomes a tree item whose store entry is only added when it is dropped.
 */
#include "BookmarkBar.h"

#include <QApplication>
#include <QStandardItem>
#include <QStyle>

#include "BookmarkTree.h"
#include "BookmarksFile.h"
#include "FolderTreeCtrl.h"
#include "OptionsFile.h"
#include "ViewerSession.h"

namespace eb {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Closed and open folder, bookmark, selected bookmark: the image indexes of the items.
QList<QIcon> BookmarkImages() {
    // The last two images, bookmark and selected bookmark, are the same file icon.
    const QStyle* style = QApplication::style();
    const QIcon bookmark = style->standardIcon(QStyle::SP_FileIcon);
    return {style->standardIcon(QStyle::SP_DirClosedIcon), style->standardIcon(QStyle::SP_DirOpenIcon), bookmark,
            bookmark};
}

}  // namespace

BookmarkBar::BookmarkBar(ViewerSession& session, std::function<EBView*()> activeView, int controlId, QWidget* parent)
    : SizingControlBar(Utf8(kBookmarkWindowTitle), controlId, parent),
      session_(session),
      activeView_(std::move(activeView)),
      tree_(new FolderTreeCtrl(session.bookmarkTree, session.books.notifier)) {
    session_.bookmarkTree.SetImageList(BookmarkImages());
    tree_->SetMenuTexts(Utf8(kCreateFolderText), Utf8(kDeleteItemText));
    setWidget(tree_);
    connect(tree_, &FolderTreeCtrl::itemOpened, this, [this](QStandardItem* item) { Open(*item); });
    // start() restarts a running single-shot timer, so SaveNow runs once, kBookmarkSaveDelay ms
    // after the last edit.
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(kBookmarkSaveDelay);
    connect(&saveTimer_, &QTimer::timeout, this, &BookmarkBar::SaveNow);
    connect(tree_, &FolderTreeCtrl::edited, this, &BookmarkBar::SaveSoon);
}

Status BookmarkBar::Open(const QStandardItem& item) {
    const int index = StoreIndex(item);
    EBView* view = activeView_();
    // A negative store index or no active view opens nothing and gives IndexOutOfRange.
    if (index < 0 || !view) return Status::IndexOutOfRange;
    // Opening a bookmark is no new lookup of the user's: it leaves the history folder alone.
    bool& registration = session_.settings.options.automaticLookUpHistoryRegistration;
    // The flag is cleared for the call and put back afterwards, whatever status OpenBookmark
    // returns.
    const bool registering = std::exchange(registration, false);
    const Status status = view->OpenBookmark(index);
    registration = registering;
    return status;
}

void BookmarkBar::DragCandidate(const QString& heading, const QString& bookTitle, quint32 position) {
    // For example, heading "apple" and book "Book A" give "apple － Book A"; an empty heading uses
    // kUntitledBookmark.
    const QString title = QStringLiteral("%1 － %2").arg(heading.isEmpty() ? Utf8(kUntitledBookmark) : heading, bookTitle);
    // The item enters the tree with -1, and gets its real store index in this callback, which runs
    // on the drop.
    tree_->DragInFromOutside(NewBookmarkItem(title, -1), [this, bookTitle, position](QStandardItem* item) {
        const int index = session_.bookmarks.AddContentBookmark(bookTitle.toStdU16String(), position);
        if (index >= 0) {
            item->setData(index, kStoreIndexRole);
            return;
        }
        // If the store refuses the bookmark, the dropped item is taken out of its parent, or of
        // the root when it has none, so no item is left without a store entry.
        QStandardItem* parent = item->parent() ? item->parent() : session_.bookmarkTree.invisibleRootItem();
        parent->removeRow(item->row());
    });
}

// Only the bookmarks file: the options are written when the program ends.
void BookmarkBar::SaveNow() {
    // The tree and the store are written together, into the session's directory.
    SaveBookmarks(session_.directory() / kBookmarksFileName, &session_.bookmarkTree, session_.bookmarks);
}

}  // namespace eb
