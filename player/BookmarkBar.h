#pragma once
#include <cstdint>
#include <functional>

#include <QTimer>

#include "SizingControlBar.h"
#include "Status.h"

class QStandardItem;

namespace eb {

class EBView;
class FolderTreeCtrl;
class ViewerSession;

inline constexpr const char* kBookmarkWindowTitle = "ﾌﾞｯｸﾏｰｸｳｨﾝﾄﾞｳ";
inline constexpr const char* kCreateFolderText = "ﾌｫﾙﾀﾞ作成(&C)";
inline constexpr const char* kDeleteItemText = "ﾌｫﾙﾀﾞ/ﾌﾞｯｸﾏｰｸ削除(&D)";
inline constexpr const char* kUntitledBookmark = "ﾌﾞｯｸﾏｰｸ";
// How long after an edit in the window the bookmarks file is written.
inline constexpr int kBookmarkSaveDelay = 1000;

// The bookmark window: the session's folders and bookmarks in a folder
// tree. A bookmark opens in the active view; every edit is written to the
// bookmarks file shortly after it is made, so that a crash loses at most
// the last moments of work.
class BookmarkBar : public SizingControlBar {
    Q_OBJECT
public:
    BookmarkBar(ViewerSession& session, std::function<EBView*()> activeView, int controlId, QWidget* parent = nullptr);

    FolderTreeCtrl* tree() const { return tree_; }
    // Runs the bookmark's store entry in the active view without recording
    // it as a lookup of the user's.
    Status Open(const QStandardItem& item);

public slots:
    // The drag of a candidate, begun in the candidate list with the button
    // still held; a drop on the tree makes a content bookmark there.
    void DragCandidate(const QString& heading, const QString& bookTitle, quint32 position);

private:
    void SaveSoon() { saveTimer_.start(); }
    void SaveNow();

    ViewerSession& session_;
    std::function<EBView*()> activeView_;
    FolderTreeCtrl* tree_;
    QTimer saveTimer_;
};

}  // namespace eb
