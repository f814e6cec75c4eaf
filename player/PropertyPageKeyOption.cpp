/*
 * Lets the user edit the viewer's key bindings on a copy of the table: Load copies them in, each
 * change goes through bindings_ and Refill then rebuilds the list from it, and Apply copies them
 * back. Registering runs KeyCaptureDialog, which turns one key press into a binding with no
 * function yet. Choosing a function runs SelectCandidateDlg over KeyFunctions(). List rows follow
 * the table's order, so a row number is also the binding's index.
 */
#include "PropertyPageKeyOption.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "SelectCandidateDlg.h"
#include "Catalog.h"
#include "VirtualKeys.h"

namespace eb {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Empty text when KeyBindingText gives none for the binding.
QString TextOf(const KeyBinding& binding) {
    const std::optional<std::string> text = KeyBindingText(binding);
    return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

KeyCaptureDialog::KeyCaptureDialog(QWidget* parent)
    : QDialog(parent), prompt_(new QLabel(Utf8("追加するｷｰを押してください"))), register_(new QPushButton(Utf8("上記のｷｰを登録"))) {
    setWindowTitle(Utf8("ｷｰの登録"));
    register_->setEnabled(false);
    auto* cancel = new QPushButton(Utf8("ｷｬﾝｾﾙ"));
    connect(register_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(register_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addLayout(buttons);
    // Every key is for the prompt, wherever the focus is in it: none moves
    // the focus, presses a button or closes the dialog by itself.
    installEventFilter(this);
    // Runs after the layout has parented the widgets, so the label and both buttons are covered.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

bool KeyCaptureDialog::eventFilter(QObject*, QEvent* event) {
    // Accepting the override and filtering it keeps shortcuts from firing, so the key arrives as a
    // KeyPress instead.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Every key press is consumed here, whatever widget it was meant for.
    if (event->type() != QEvent::KeyPress) return false;
    Take(static_cast<const QKeyEvent&>(*event));
    return true;
}

void KeyCaptureDialog::Take(const QKeyEvent& event) {
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // Enter registers only once a key is taken and with no modifier but keypad: the first Enter is
    // itself taken as the key, and Shift+Enter afterwards replaces the taken key.
    if (taken_ && enter && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        register_->click();
        return;
    }
    const std::optional<uint8_t> key = VirtualKeyOf(event.key(), event.modifiers());
    if (!key || IsModifierKey(*key) || !KeyName(*key)) return;
    // A new press replaces the one before; the function stays undefined until chosen on the page.
    binding_ = {*key, SpecialKeyStateOf(event.modifiers()), kFunctionUndefined};
    taken_ = true;
    prompt_->setText(TextOf(binding_));
    register_->setEnabled(true);
    // Made default and given focus, so Enter and the button stand for the same action.
    register_->setDefault(true);
    register_->setFocus(Qt::OtherFocusReason);
}

PropertyPageKeyOption::PropertyPageKeyOption(QWidget* parent)
    : QWidget(parent),
      list_(new QTreeWidget),
      register_(new QPushButton(Utf8("ｷｰ登録"))),
      delete_(new QPushButton(Utf8("ｷｰ削除"))),
      assign_(new QPushButton(Utf8("機能割り当て"))) {
    list_->setHeaderLabels({Utf8("ｷｰ"), Utf8("機能")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->header()->setStretchLastSection(false);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { AssignFunction(); });
    connect(register_, &QPushButton::clicked, this, [this] { RegisterKey(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteKey(); });
    connect(assign_, &QPushButton::clicked, this, [this] { AssignFunction(); });
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {register_, delete_, assign_}) buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    UpdateButtons();
}

void PropertyPageKeyOption::Load(const ViewerSettings& settings) {
    bindings_ = settings.keyBindings;
    Refill();
}

void PropertyPageKeyOption::Apply(ViewerSettings& settings) const { settings.keyBindings = bindings_; }

// shown_ only ever turns true here.
void PropertyPageKeyOption::showEvent(QShowEvent* event) {
    shown_ = true;
    QWidget::showEvent(event);
}

int PropertyPageKeyOption::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

// The same row stays selected; when the list has become shorter than that,
// the last one.
void PropertyPageKeyOption::Refill() {
    // With five rows and row 4 selected, deleting leaves four and selects row 3; with nothing
    // selected or an empty list, nothing is selected.
    const int selected = SelectedRow();
    list_->clear();
    for (int n = 0; n < bindings_.KeyBindingCount(); ++n) {
        const KeyBinding& binding = *bindings_.KeyBindingAt(n);
        const char* function = FunctionName(binding.function);
        // A function without a name leaves the second column empty.
        list_->addTopLevelItem(new QTreeWidgetItem({TextOf(binding), function ? Utf8(function) : QString()}));
    }
    const int row = std::min(selected, list_->topLevelItemCount() - 1);
    if (row >= 0) list_->setCurrentItem(list_->topLevelItem(row));
    UpdateButtons();
}

void PropertyPageKeyOption::UpdateButtons() {
    const bool selected = SelectedRow() >= 0;
    delete_->setEnabled(selected);
    assign_->setEnabled(selected);
}

void PropertyPageKeyOption::RegisterKey() {
    KeyCaptureDialog prompt(this);
    if (prompt.exec() != QDialog::Accepted) return;
    // A key already bound keeps its place and becomes "未定義".
    bindings_.AddKeyBinding(prompt.binding());
    Refill();
}

void PropertyPageKeyOption::DeleteKey() {
    const int row = SelectedRow();
    if (row < 0) return;
    // The row number is the table index because Refill lists bindings in table order.
    bindings_.RemoveKeyBinding(row);
    Refill();
}

void PropertyPageKeyOption::AssignFunction() {
    const int row = SelectedRow();
    if (row < 0) {
        QMessageBox::critical(this, Utf8(kErrorCaption), Utf8(kNoKeySelectedText));
        return;
    }
    QStringList names;
    // Choice rows follow KeyFunctions() order, so the chosen row indexes the same table below.
    for (const KeyFunctionEntry& function : KeyFunctions()) names << Utf8(function.name);
    const QString key = TextOf(*bindings_.KeyBindingAt(row));
    SelectCandidateDlg prompt(Utf8("機能の選択"), Utf8("%1 ｷｰに割り当てる機能を選択してください").arg(key), names, this);
    if (prompt.exec() != QDialog::Accepted) return;
    // chosen() gives 0 when nothing is selected, so OK without a choice assigns the first
    // function.
    bindings_.SetFunction(row, KeyFunctions()[static_cast<size_t>(prompt.chosen())].code);
    Refill();
}

}  // namespace eb
