/*
 * Builds the bookmark tree's items and reads back what they carry. Folders and bookmarks differ
 * only in the image indexes stored in custom roles, and a bookmark also holds an index into the
 * BookmarkStore. The model turns an item's image index into an entry of its icon list when the
 * view asks for the decoration.
 */
#include "BookmarkTree.h"

namespace eb {

namespace {

QStandardItem* NewItem(const QString& text, BookmarkImage image, BookmarkImage selectedImage) {
    auto* item = new QStandardItem(text);
    item->setData(image, kImageRole);
    item->setData(selectedImage, kSelectedImageRole);
    return item;
}

}  // namespace

QStandardItem* NewFolderItem(const QString& name, bool expanded) {
    QStandardItem* item = NewItem(name, kFolderImage, kFolderSelectedImage);
    item->setData(expanded, kExpandedRole);
    return item;
}

QStandardItem* NewBookmarkItem(const QString& title, int storeIndex) {
    QStandardItem* item = NewItem(title, kBookmarkImage, kBookmarkSelectedImage);
    item->setData(storeIndex, kStoreIndexRole);
    return item;
}

bool IsFolder(const QStandardItem& item) {
    // Both roles must hold the folder images, so an item with only one of them counts as a
    // bookmark.
    return item.data(kImageRole) == kFolderImage && item.data(kSelectedImageRole) == kFolderSelectedImage;
}

bool IsExpanded(const QStandardItem& item) { return item.data(kExpandedRole).toBool(); }

int StoreIndex(const QStandardItem& item) {
    if (IsFolder(item)) return -1;
    bool valid = false;
    // An item without a stored index gives an invalid variant, toInt fails and the result is -1,
    // which BookmarkStore::Entry answers with null.
    const int index = item.data(kStoreIndexRole).toInt(&valid);
    return valid ? index : -1;
}

QVariant BookmarkModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole) {
        const QVariant image = QStandardItemModel::data(index, kImageRole);
        // An index outside the icon list falls through to the base model's own decoration data.
        if (image.isValid() && image.toInt() >= 0 && image.toInt() < images_.size()) return images_[image.toInt()];
    }
    return QStandardItemModel::data(index, role);
}

}  // namespace eb
