#include "FolderTreeCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolTip>

#include "BookmarkTree.h"
#include "Notifier.h"
#include "TextCompare.h"

namespace eb {
namespace {

bool IsEnter(const QKeyEvent& event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }

// The name for a new folder under `parent`: the base text, then with 2, 3 …
// appended until no sibling has it.
QString FreeFolderName(const QStandardItem& parent) {
    const QString base = QString::fromUtf8(kNewFolderName);
    const auto taken = [&parent](const QString& name) {
        for (int row = 0; row < parent.rowCount(); ++row)
            if (EqualIgnoringCase(parent.child(row)->text().toStdU16String(), name.toStdU16String())) return true;
        return false;
    };
    QString name = base;
    for (int number = 2; taken(name); ++number) name = QStringLiteral("%1%2").arg(base).arg(number);
    return name;
}

bool Contains(const QStandardItem& ancestor, const QStandardItem* item) {
    for (; item; item = item->parent())
        if (item == &ancestor) return true;
    return false;
}

}  // namespace

FolderTreeCtrl::FolderTreeCtrl(QStandardItemModel& model, Notifier& notifier, QWidget* parent)
    : QTreeView(parent), model_(model), notifier_(notifier), menu_(new QMenu(this)) {
    setModel(&model_);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setExpandsOnDoubleClick(true);
    // The tree runs its own drag feedback, scrolling and opening of folders.
    setDragEnabled(false);
    setAutoScroll(false);
    setAutoExpandDelay(-1);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);

    createFolder_ = menu_->addAction(QString(), this, &FolderTreeCtrl::CreateFolder);
    remove_ = menu_->addAction(QString(), this, &FolderTreeCtrl::DeleteContextItem);

    // The expanded state lives in the items, so that it is saved with them
    // and survives a move; the view only shows it.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        model_.setData(index, true, kExpandedRole);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        model_.setData(index, false, kExpandedRole);
    });
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &FolderTreeCtrl::RestoreExpandedState);
    connect(&model_, &QAbstractItemModel::modelReset, this,
            [this] { RestoreExpandedState({}, 0, model_.rowCount() - 1); });
    RestoreExpandedState({}, 0, model_.rowCount() - 1);

    dragTimer_.setSingleShot(true);
    connect(&dragTimer_, &QTimer::timeout, this, &FolderTreeCtrl::DragTimer);
}

void FolderTreeCtrl::SetMenuTexts(const QString& createFolder, const QString& remove) {
    createFolder_->setText(createFolder);
    remove_->setText(remove);
}

QStandardItem* FolderTreeCtrl::ItemOf(const QModelIndex& index) const {
    return index.isValid() ? model_.itemFromIndex(index) : nullptr;
}

QStandardItem* FolderTreeCtrl::ParentOf(const QStandardItem& item) const {
    return item.parent() ? item.parent() : model_.invisibleRootItem();
}

void FolderTreeCtrl::RestoreExpandedState(const QModelIndex& parent, int first, int last) {
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model_.index(row, 0, parent);
        const QStandardItem* item = ItemOf(index);
        if (!item || !IsFolder(*item)) continue;
        setExpanded(index, IsExpanded(*item));
        RestoreExpandedState(index, 0, item->rowCount() - 1);
    }
}

// The menu is for the item under the mouse, else for the selected one.
void FolderTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex item = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : QModelIndex();
    if (!item.isValid() && selectionModel()->isSelected(currentIndex())) item = currentIndex();
    contextItem_ = item;
    remove_->setEnabled(item.isValid());
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                   : viewport()->mapToGlobal(visualRect(item).center());
    menu_->popup(at);
}

void FolderTreeCtrl::CreateFolder() {
    QStandardItem* context = ItemOf(contextItem_);
    Place place{model_.invisibleRootItem(), model_.rowCount()};
    if (context && IsFolder(*context)) place = {context, 0};
    else if (context) place = {ParentOf(*context), context->row() + 1};
    QStandardItem* folder = NewFolderItem(FreeFolderName(*place.parent), true);
    place.parent->insertRow(place.row, folder);
    const QModelIndex index = folder->index();
    scrollTo(index);  // opens the folders above it
    setCurrentIndex(index);
    emit edited();
    edit(index);
}

// Bookmarks below the item go with it; their store entries stay unused.
void FolderTreeCtrl::DeleteContextItem() {
    QStandardItem* context = ItemOf(contextItem_);
    if (!context) return;
    ParentOf(*context)->removeRow(context->row());
    contextItem_ = QModelIndex();
    emit edited();
}

void FolderTreeCtrl::commitData(QWidget* editor) {
    QTreeView::commitData(editor);
    emit edited();
}

void FolderTreeCtrl::keyPressEvent(QKeyEvent* event) {
    // While a label is edited its editor has the keys; Enter here opens.
    if (IsEnter(*event) && state() != EditingState) {
        QStandardItem* item = ItemOf(currentIndex());
        if (item && !IsFolder(*item)) {
            emit itemOpened(item);
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void FolderTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QStandardItem* item = ItemOf(indexAt(event->position().toPoint()));
    if (event->button() == Qt::LeftButton && item && !IsFolder(*item)) {
        setCurrentIndex(item->index());
        emit itemOpened(item);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);  // a folder opens or closes
}

// A click below the items selects nothing, so that the next context menu
// there is for the top level.
void FolderTreeCtrl::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    const QModelIndex item = indexAt(event->position().toPoint());
    if (!item.isValid()) {
        selectionModel()->clear();
        setCurrentIndex({});
    }
    pressed_ = event->button() == Qt::LeftButton ? item : QModelIndex();
    pressPosition_ = event->position().toPoint();
}

void FolderTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (drag_.active) {
        DragFeedback(position);
        return;
    }
    if ((event->buttons() & Qt::LeftButton) && pressed_.isValid() && state() != EditingState) {
        if ((position - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
            BeginDrag(ItemOf(pressed_));
            DragFeedback(position);
        }
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void FolderTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = QModelIndex();
    if (drag_.active && event->button() == Qt::LeftButton) {
        DragFeedback(event->position().toPoint());
        Drop();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void FolderTreeCtrl::DragInFromOutside(QStandardItem* item, std::function<void(QStandardItem*)> dropped) {
    if (drag_.active) {
        delete item;
        return;
    }
    BeginDrag(nullptr);
    drag_.newItem = item;
    drag_.dropped = std::move(dropped);
    drag_.image->setText(item->text());
    drag_.image->adjustSize();
    DragFeedback(viewport()->mapFromGlobal(QCursor::pos()));
}

// Hot tracking and tooltips rest while the drag lasts; the drag image
// follows the mouse, which the tree holds until the button is released.
void FolderTreeCtrl::BeginDrag(QStandardItem* item) {
    drag_ = {};
    drag_.active = true;
    if (item) drag_.item = item->index();
    drag_.image = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    drag_.image->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (item) {
        drag_.image->setText(item->text());
        drag_.image->adjustSize();
    }
    viewport()->setAttribute(Qt::WA_Hover, false);
    viewport()->grabMouse();
}

void FolderTreeCtrl::DragFeedback(QPoint position) {
    drag_.position = position;
    drag_.image->move(viewport()->mapToGlobal(position) + QPoint(12, 12));
    drag_.image->show();
    const QModelIndex over = indexAt(position);
    drag_.target = over;
    drag_.emptyTree = false;
    if (over.isValid()) {
        const QRect rect = visualRect(over);
        drag_.after = position.y() >= rect.top() + rect.height() / 2;  // the middle counts as lower
    } else {
        drag_.emptyTree = model_.rowCount() == 0 && viewport()->rect().contains(position);
    }
    drag_.target.isValid() || drag_.emptyTree ? viewport()->unsetCursor() : viewport()->setCursor(Qt::ForbiddenCursor);
    viewport()->update();
    if (WantsTimer() && !dragTimer_.isActive()) dragTimer_.start(kDragFirstDelay);
}

// Near the top or bottom edge the tree scrolls; over a closed folder with
// contents it opens.
bool FolderTreeCtrl::WantsTimer() const {
    const int y = drag_.position.y();
    if (y < kDragScrollMargin || y >= viewport()->height() - kDragScrollMargin) return true;
    const QStandardItem* over = ItemOf(indexAt(drag_.position));
    return over && IsFolder(*over) && over->hasChildren() && !isExpanded(over->index());
}

void FolderTreeCtrl::DragTimer() {
    if (!drag_.active || !WantsTimer()) return;
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    const int y = drag_.position.y();
    if (y < kDragScrollMargin) bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (y >= viewport()->height() - kDragScrollMargin) bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (bar->value() == before) {
        const QModelIndex over = indexAt(drag_.position);
        const QStandardItem* folder = ItemOf(over);
        if (folder && IsFolder(*folder) && folder->hasChildren()) expand(over);
    }
    DragFeedback(drag_.position);
    dragTimer_.start(kDragRepeatDelay);
}

void FolderTreeCtrl::EndDrag() {
    dragTimer_.stop();
    viewport()->releaseMouse();
    viewport()->unsetCursor();
    viewport()->setAttribute(Qt::WA_Hover, true);
    delete drag_.image;
    drag_ = {};
    viewport()->update();
}

FolderTreeCtrl::Place FolderTreeCtrl::Destination(const Drag& drag) const {
    QStandardItem* target = ItemOf(drag.target);
    if (!target) return {model_.invisibleRootItem(), 0};
    if (drag.after && IsFolder(*target) && isExpanded(drag.target)) return {target, 0};
    // "Before" is right after the previous sibling, or first: the target's own row.
    return {ParentOf(*target), target->row() + (drag.after ? 1 : 0)};
}

void FolderTreeCtrl::Drop() {
    const Drag drag = drag_;
    EndDrag();
    const bool hasTarget = drag.target.isValid() || drag.emptyTree;
    if (drag.newItem) {
        if (!hasTarget) {
            delete drag.newItem;
            return;
        }
        const Place place = Destination(drag);
        place.parent->insertRow(place.row, drag.newItem);
        setCurrentIndex(drag.newItem->index());
        drag.dropped(drag.newItem);
        emit edited();
        return;
    }
    QStandardItem* item = ItemOf(drag.item);
    if (hasTarget && item) Move(*item, Destination(drag));
}

void FolderTreeCtrl::Move(QStandardItem& item, Place destination) {
    QStandardItem* parent = ParentOf(item);
    const int row = item.row();
    if (destination.parent == parent && destination.row == row) return;  // where it already is
    if (IsFolder(item) && Contains(item, destination.parent)) {
        notifier_.Notify("ｴﾗｰ", kCannotMoveIntoItselfText, NoticeIcon::Warning);
        return;
    }
    const bool selected = selectionModel()->isSelected(item.index());
    // The row goes whole, with its data, its state and its subtree in order.
    QList<QStandardItem*> moved = parent->takeRow(row);
    if (destination.parent == parent && destination.row > row) --destination.row;
    destination.parent->insertRow(destination.row, moved);
    if (selected) setCurrentIndex(moved.front()->index());
    emit edited();
}

// The target of a drag is marked by a frame and by a line across the
// window, three pixels inside its bottom ("after") or top ("before") edge.
void FolderTreeCtrl::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (!drag_.active || !drag_.target.isValid()) return;
    const QRect rect = visualRect(drag_.target);
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    const int y = drag_.after ? rect.bottom() - 3 : rect.top() + 3;
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(0, y, viewport()->width(), 2, Qt::black);
}

// The row under the mouse is lit, except during a drag.
void FolderTreeCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!drag_.active && (option.state & QStyle::State_MouseOver) && !(option.state & QStyle::State_Selected)) {
        QColor hover = palette().color(QPalette::Highlight);
        hover.setAlpha(48);
        painter->fillRect(option.rect, hover);
    }
    QTreeView::drawRow(painter, option, index);
}

// The full title of the item under the mouse, however narrow the window.
bool FolderTreeCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (drag_.active || !index.isValid()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), index.data().toString(), viewport(), visualRect(index));
        return true;
    }
    return QTreeView::viewportEvent(event);
}

}  // namespace eb
