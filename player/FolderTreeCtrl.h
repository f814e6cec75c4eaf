#pragma once
#include <functional>

#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>

class QAction;
class QLabel;
class QMenu;
class QStandardItem;
class QStandardItemModel;

namespace eb {

class Notifier;

inline constexpr const char* kNewFolderName = "新しいﾌｫﾙﾀﾞ";
inline constexpr const char* kCannotMoveIntoItselfText = "ｱｲﾃﾑをその中に移動することはできません";
inline constexpr int kDragScrollMargin = 10;  // pixels from the top or bottom edge that scroll during a drag
inline constexpr int kDragFirstDelay = 500;   // ms of hovering before the first scroll or opening
inline constexpr int kDragRepeatDelay = 200;  // ms between the scrolls or openings that follow

// A tree of folders and items that the user names in place, arranges by
// drag and drop, extends with folders and prunes from a context menu. The
// model stays the only holder of the tree's shape: the view keeps each
// folder's expanded state in the model's items, and a moved item takes its
// data and subtree along.
class FolderTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    // Messages of refused moves go to `notifier`.
    FolderTreeCtrl(QStandardItemModel& model, Notifier& notifier, QWidget* parent = nullptr);

    QStandardItemModel& tree() const { return model_; }
    void SetMenuTexts(const QString& createFolder, const QString& remove);
    QMenu* contextMenu() const { return menu_; }

    // Drag feedback for an item that comes from outside while the mouse
    // button is held: when the button is released over a place in the tree,
    // `item` is put there and handed to `dropped`; elsewhere it is deleted.
    void DragInFromOutside(QStandardItem* item, std::function<void(QStandardItem*)> dropped);
    bool dragging() const { return drag_.active; }

signals:
    // Double click or Enter on an item that is not a folder.
    void itemOpened(QStandardItem* item);
    // The user changed the tree: created, renamed, moved, deleted or dropped an item.
    void edited();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool viewportEvent(QEvent* event) override;
    void commitData(QWidget* editor) override;

private:
    // A place between items: before the child `row` of `parent`.
    struct Place {
        QStandardItem* parent;
        int row;
    };
    struct Drag {
        bool active = false;
        QPersistentModelIndex item;           // invalid for an item from outside
        QStandardItem* newItem = nullptr;     // the item from outside
        std::function<void(QStandardItem*)> dropped;
        QPersistentModelIndex target;
        bool after = false;
        bool emptyTree = false;  // the whole window is the top level
        QPoint position;
        QLabel* image = nullptr;
    };

    QStandardItem* ItemOf(const QModelIndex& index) const;
    QStandardItem* ParentOf(const QStandardItem& item) const;
    void CreateFolder();
    void DeleteContextItem();
    void RestoreExpandedState(const QModelIndex& parent, int first, int last);

    void BeginDrag(QStandardItem* item);
    void DragFeedback(QPoint position);
    bool WantsTimer() const;
    void DragTimer();
    void Drop();
    void EndDrag();
    Place Destination(const Drag& drag) const;
    void Move(QStandardItem& item, Place destination);

    QStandardItemModel& model_;
    Notifier& notifier_;
    QMenu* menu_;
    QAction* createFolder_;
    QAction* remove_;
    QPersistentModelIndex contextItem_;
    QPersistentModelIndex pressed_;
    QPoint pressPosition_;
    Drag drag_;
    QTimer dragTimer_;
};

}  // namespace eb
