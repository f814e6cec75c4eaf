#pragma once
#include <QIcon>
#include <QList>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>

namespace eb {

// What the bookmark tree's items carry besides their text.
enum BookmarkItemRole {
    kImageRole = Qt::UserRole + 1,  // image index of the item
    kSelectedImageRole,             // image index while the item is selected
    kExpandedRole,                  // folders: whether the folder is shown open
    kStoreIndexRole,                // bookmarks: index of the entry in the BookmarkStore
};

// Image indexes: an item showing the two folder images is a folder, any
// other item is a bookmark.
enum BookmarkImage { kFolderImage = 0, kFolderSelectedImage = 1, kBookmarkImage = 2, kBookmarkSelectedImage = 3 };

QStandardItem* NewFolderItem(const QString& name, bool expanded);
QStandardItem* NewBookmarkItem(const QString& title, int storeIndex);
bool IsFolder(const QStandardItem& item);
bool IsExpanded(const QStandardItem& item);
// The store index of a bookmark item, -1 for a folder.
int StoreIndex(const QStandardItem& item);

// The user's folders and bookmarks, the only holder of the tree's shape.
// The bookmark window shows it in a tree view and gives it the images
// that the items' image indexes name.
class BookmarkModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;

    void SetImageList(QList<QIcon> images) { images_ = std::move(images); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<QIcon> images_;
};

}  // namespace eb
