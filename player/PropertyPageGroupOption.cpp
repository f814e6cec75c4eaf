/*
 * Edits the book groups on a copy of the group names and of each book's membership mask, where bit
 * n of a mask means the book belongs to the group in slot n. Load fills both copies and the two
 * lists. The buttons, double-click and Space change only the copies, and Apply writes them back.
 * The group list shows the named slots in slot order, each row carrying its slot number, and is
 * rebuilt from names_ after every change. The book list's rows stay fixed and index entries_, and
 * MembershipDelegate repaints them from IsMember whenever the group selection changes.
 */
#include "PropertyPageGroupOption.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Catalog.h"
#include "StringInputDialog.h"

namespace eb {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

const QColor kMemberFill(255, 96, 96);
const QColor kMemberText(0, 0, 0);
const QColor kFocusedMemberText(255, 0, 0);
const QColor kOtherText(128, 128, 128);

// One column, no tree decoration or indentation and at most one selected row, so a row index names
// a single top-level item directly.
QTreeWidget* NewList(const char* name, const char* column) {
    auto* list = new QTreeWidget;
    list->setObjectName(name);
    list->setHeaderLabels({Utf8(column)});
    list->setRootIsDecorated(false);
    list->setIndentation(0);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

QPushButton* NewButton(const char* name, const char* text) {
    auto* button = new QPushButton(Utf8(text));
    button->setObjectName(name);
    return button;
}

// An arrow button named by its picture set.
QPushButton* NewArrow(const char* name, QStyle::StandardPixmap arrow) {
    auto* button = new QPushButton;
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setIcon(button->style()->standardIcon(arrow));
    return button;
}

// Exchanges bits a and b of mask and keeps the rest: with mask 0b0101, a 0 and b 1, bitA is 1 and
// bitB 0, clearing both gives 0b0100, and moving bitA to bit 1 gives 0b0110. Both positions must
// be below 32.
void SwapBits(uint32_t& mask, int a, int b) {
    const uint32_t bitA = (mask >> a) & 1u, bitB = (mask >> b) & 1u;
    mask &= ~((1u << a) | (1u << b));
    mask |= (bitA << b) | (bitB << a);
}

// Members of the selected group stand out in red; the rest is grey.
class MembershipDelegate : public QStyledItemDelegate {
public:
    // Holds the page by reference; the constructor parents it to the book list, which the page
    // owns, so it goes with the page.
    explicit MembershipDelegate(const PropertyPageGroupOption& page) : QStyledItemDelegate(nullptr), page_(page) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Membership is read from the page on every paint rather than stored in the items, so a
        // change of selected group needs only a repaint.
        const bool member = page_.IsMember(index.row());
        const bool focused = (option.state & QStyle::State_HasFocus) != 0;
        // A member row is red with black text, or the palette highlight with red text when it has
        // focus; any other row keeps the base fill with grey text, and with no group selected
        // every row counts as a non-member.
        QColor fill = option.palette.color(QPalette::Base), text = kOtherText;
        if (member) {
            fill = focused ? option.palette.color(QPalette::Highlight) : kMemberFill;
            text = focused ? kFocusedMemberText : kMemberText;
        }
        // save and restore keep this pen change from reaching the focus frame and later rows.
        painter->save();
        painter->fillRect(option.rect, fill);
        painter->setPen(text);
        // The text is inset by the focus frame's horizontal margin plus one pixel on each side,
        // and elided on the right to fit the rest.
        const int margin = option.widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
        const QString name = index.data().toString();
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(name, Qt::ElideRight, area.width()));
        painter->restore();
        // Space acts on this row: show it whatever its colours.
        if (focused) {
            QStyleOptionFocusRect frame;
            // Copies the base QStyleOption part (rect, state, palette) into the focus-rect option,
            // so the style draws the frame on this row.
            frame.QStyleOption::operator=(option);
            option.widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, option.widget);
        }
    }

private:
    const PropertyPageGroupOption& page_;
};

}  // namespace

PropertyPageGroupOption::PropertyPageGroupOption(const ViewerSettings& settings, const BookContext& books)
    : SettingsPage(Utf8(kGroupPageCaption), settings, books),
      groups_(NewList("GroupList", "ｸﾞﾙｰﾌﾟ名")),
      books_(NewList("GroupBookList", "ﾌﾞｯｸ名")),
      up_(NewArrow("UP", QStyle::SP_ArrowUp)),
      down_(NewArrow("DOWN", QStyle::SP_ArrowDown)),
      add_(NewButton("AddGroup", "ｸﾞﾙｰﾌﾟ追加")),
      rename_(NewButton("RenameGroup", "ｸﾞﾙｰﾌﾟ名変更")),
      delete_(NewButton("DeleteGroup", "ｸﾞﾙｰﾌﾟ削除")) {
    // Made without a parent and then handed to the list, so it is deleted with the list.
    books_->setItemDelegate(new MembershipDelegate(*this));
    books_->itemDelegate()->setParent(books_);
    // Space on the book list is caught in eventFilter and toggles membership.
    books_->installEventFilter(this);
    // A new group selection changes which buttons apply and which rows count as members, so both
    // are refreshed.
    connect(groups_, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateButtons();
        books_->viewport()->update();
    });
    connect(books_, &QTreeWidget::itemDoubleClicked, this, [this] { ToggleMembership(); });
    connect(add_, &QPushButton::clicked, this, [this] { AddGroup(); });
    connect(rename_, &QPushButton::clicked, this, [this] { RenameGroup(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteGroup(); });
    connect(up_, &QPushButton::clicked, this, [this] { MoveUp(); });
    connect(down_, &QPushButton::clicked, this, [this] { MoveDown(); });

    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    arrows->addStretch();
    auto* lists = new QHBoxLayout;
    lists->addWidget(groups_);
    lists->addLayout(arrows);
    lists->addWidget(books_);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add_, rename_, delete_}) buttons->addWidget(button);
    buttons->addStretch();
    auto* page = new QVBoxLayout(this);
    page->addLayout(lists);
    page->addLayout(buttons);
    // No group is selected yet, so rename, delete and both arrows start disabled.
    UpdateButtons();
}

// Names come first so the group list exists; books then arrive in titleGroups order through
// AddBook, which keeps entries_ and the book rows in step.
void PropertyPageGroupOption::Load(const ViewerSettings&, const BookContext& books) {
    names_ = books.groupNames;
    FillGroupList();
    for (const TitleGroup& membership : books.subbooks.titleGroups()) AddBook(membership);
}

// A name listed twice (a hand-edited file) is shown once, with every group
// either entry gave it.
void PropertyPageGroupOption::AddBook(const TitleGroup& membership) {
    // A linear search for the same title; masks 0b001 and then 0b100 for one title merge into
    // 0b101 and add no row.
    for (TitleGroup& entry : entries_) {
        if (entry.title == membership.title) {
            entry.mask |= membership.mask;
            return;
        }
    }
    entries_.push_back(membership);
    books_->addTopLevelItem(new QTreeWidgetItem({QString::fromStdU16String(membership.title)}));
}

// Memberships go back as they stand, bits of deleted slots included, and ReplaceGroups takes them
// with the names.
void PropertyPageGroupOption::Apply(ViewerSettings&, BookContext& books) const {
    // The hidden books' slot keeps its fixed name.
    for (size_t slot = 0; slot < kHiddenBooksGroup; ++slot) books.groupNames[slot] = names_[slot];
    books.subbooks.ReplaceGroups(books.groupNames, entries_);
}

// False when no group is selected or row lies outside entries_, so the delegate draws such rows
// grey.
bool PropertyPageGroupOption::IsMember(int row) const {
    const int slot = SelectedSlot();
    return slot >= 0 && row >= 0 && row < static_cast<int>(entries_.size()) &&
           ((entries_[static_cast<size_t>(row)].mask >> slot) & 1u);
}

int PropertyPageGroupOption::SelectedGroupRow() const {
    const QList<QTreeWidgetItem*> selected = groups_->selectedItems();
    return selected.isEmpty() ? -1 : groups_->indexOfTopLevelItem(selected.front());
}

// The slot number FillGroupList stored in the row; the row must exist.
int PropertyPageGroupOption::SlotOf(int row) const { return groups_->topLevelItem(row)->data(0, Qt::UserRole).toInt(); }

int PropertyPageGroupOption::SelectedSlot() const {
    const int row = SelectedGroupRow();
    return row < 0 ? -1 : SlotOf(row);
}

// Only slots with a name get a row, so row and slot differ once a slot is empty: with names in
// slots 0 and 3 only, row 1 holds slot 3. selected is a row of the rebuilt list.
void PropertyPageGroupOption::FillGroupList(int selected) {
    groups_->clear();
    for (int slot = 0; slot < kGroupSlots; ++slot) {
        const std::u16string& name = names_[static_cast<size_t>(slot)];
        if (name.empty()) continue;
        auto* row = new QTreeWidgetItem({QString::fromStdU16String(name)});
        row->setData(0, Qt::UserRole, slot);
        groups_->addTopLevelItem(row);
    }
    // With the default -1 nothing is selected, and the page has no group until the user picks one.
    if (selected >= 0) groups_->setCurrentItem(groups_->topLevelItem(selected));
    UpdateButtons();
    // Member colours depend on the selection just reset, so the book rows are redrawn.
    books_->viewport()->update();
}

// The last row is the hidden books: never renamed, deleted or moved, and
// nothing moves below it.
void PropertyPageGroupOption::UpdateButtons() {
    // Down needs two rows below the selection: with 4 rows, row 1 can move down to row 2, but row
    // 2 cannot, since row 3 is the hidden books.
    const int row = SelectedGroupRow(), rows = groups_->topLevelItemCount();
    const bool selected = row >= 0;
    rename_->setEnabled(selected && row != rows - 1);
    delete_->setEnabled(selected && row != rows - 1);
    up_->setEnabled(selected && row != 0 && row != rows - 1);
    down_->setEnabled(selected && row + 2 < rows);
}

void PropertyPageGroupOption::ToggleMembership() {
    // The bit toggled is the selected group's slot, not its row.
    const int slot = SelectedSlot();
    if (slot < 0) {
        QMessageBox::critical(this, Utf8(kErrorCaption), Utf8(kNoGroupSelectedText));
        return;
    }
    const QList<QTreeWidgetItem*> selected = books_->selectedItems();
    if (selected.isEmpty()) return;
    const int row = books_->indexOfTopLevelItem(selected.front());
    // XOR flips membership: with slot 2, mask 0b001 becomes 0b101, and a second toggle gives 0b001
    // again.
    entries_[static_cast<size_t>(row)].mask ^= 1u << slot;
    // Only the changed row is repainted.
    books_->viewport()->update(books_->visualItemRect(selected.front()));
}

void PropertyPageGroupOption::AddGroup() {
    // The new group takes the lowest free slot.
    const auto empty =
        std::find_if(names_.begin(), names_.end(), [](const std::u16string& name) { return name.empty(); });
    if (empty == names_.end()) {
        QMessageBox::critical(this, Utf8(kErrorCaption), Utf8(kTooManyGroupsText));
        return;
    }
    const std::optional<QString> name = StringInputDialog::AskName(
        this, Utf8("ｸﾞﾙｰﾌﾟ名の入力"), Utf8("新規に作成するｸﾞﾙｰﾌﾟ名を入力してください"), {}, kGroupNameLength);
    // Cancel leaves names and masks unchanged.
    if (!name) return;
    // The slot is taken from the iterator before the name is stored in it.
    const int slot = static_cast<int>(empty - names_.begin());
    *empty = name->toStdU16String();
    // A slot used before starts without its old members.
    for (TitleGroup& entry : entries_) entry.mask &= ~(1u << slot);
    FillGroupList();
}

void PropertyPageGroupOption::RenameGroup() {
    const int slot = SelectedSlot();
    // Nothing to rename without a selected, named group.
    if (slot < 0 || names_[static_cast<size_t>(slot)].empty()) return;
    std::u16string& current = names_[static_cast<size_t>(slot)];
    const std::optional<QString> name =
        StringInputDialog::AskName(this, Utf8("ｸﾞﾙｰﾌﾟ名の変更"), Utf8("新しいｸﾞﾙｰﾌﾟ名を入力してください"),
                                   QString::fromStdU16String(current), kGroupNameLength);
    if (!name) return;
    // current refers into names_, so the new name lands in the same slot and the row keeps its
    // place.
    current = name->toStdU16String();
    FillGroupList();
}

// The members' bits stay until the slot is taken again.
void PropertyPageGroupOption::DeleteGroup() {
    const int slot = SelectedSlot();
    if (slot < 0 || names_[static_cast<size_t>(slot)].empty()) return;
    // Refused with a message, besides the disabled button.
    if (slot == kHiddenBooksGroup) {
        QMessageBox::critical(this, Utf8(kErrorCaption), Utf8(kGroupNotDeletableText));
        return;
    }
    // An empty name drops the row at the next FillGroupList and frees the slot for AddGroup.
    names_[static_cast<size_t>(slot)].clear();
    FillGroupList();
}

void PropertyPageGroupOption::MoveUp() {
    const int row = SelectedGroupRow();
    // Exchanges with the row above and keeps the moved group selected at its new row.
    if (row > 0) ExchangeRows(row - 1, row, row - 1);
}

void PropertyPageGroupOption::MoveDown() {
    const int row = SelectedGroupRow();
    // The same bound as the down button: the row below must not be the last.
    if (row >= 0 && row + 2 < groups_->topLevelItemCount()) ExchangeRows(row, row + 1, row + 1);
}

// The slots trade names and members, so the list stays in slot order.
void PropertyPageGroupOption::ExchangeRows(int upper, int lower, int selected) {
    // With rows 0 and 1 holding slots 0 and 3, the names and mask bits of slots 0 and 3 are
    // exchanged, so the moved name shows first after the refill.
    const int a = SlotOf(upper), b = SlotOf(lower);
    // Nothing trades places with the hidden books' slot.
    if (b == kHiddenBooksGroup) return;
    std::swap(names_[static_cast<size_t>(a)], names_[static_cast<size_t>(b)]);
    for (TitleGroup& entry : entries_) SwapBits(entry.mask, a, b);
    FillGroupList(selected);
}

bool PropertyPageGroupOption::eventFilter(QObject* watched, QEvent* event) {
    if (watched == books_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        ToggleMembership();
        // Returning true keeps the tree from also handling Space after the toggle.
        return true;
    }
    return SettingsPage::eventFilter(watched, event);
}

}  // namespace eb
