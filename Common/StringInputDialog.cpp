/*
 * A dialog asking for one line of text; Ask and AskName build one on the stack, run it modally,
 * and return the text only when the user accepts.
 */
#include "StringInputDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogButtons.h"

namespace eb {

StringInputDialog::StringInputDialog(const QString& title, const QString& prompt, const QString& text,
                                     QWidget* parent)
    : QDialog(parent), prompt_(new QLabel(prompt, this)), edit_(new QLineEdit(text, this)) {
    setWindowTitle(title);
    prompt_->setWordWrap(true);
    // ok_ is kept so that AskForName can enable and disable it.
    const auto [buttons, ok] = MakeOkCancelButtons(this);
    ok_ = ok;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    // The width is fixed at 420 and the height follows the layout's hint; the preselected text
    // means the first keystroke replaces it.
    resize(420, sizeHint().height());
    edit_->selectAll();
    edit_->setFocus(Qt::OtherFocusReason);
}

void StringInputDialog::AskForName(int maxLength) {
    edit_->setMaxLength(maxLength);
    // Runs once now, so that an empty starting text leaves OK disabled, and again on every change.
    const auto update = [this] { ok_->setEnabled(!edit_->text().isEmpty()); };
    connect(edit_, &QLineEdit::textChanged, this, update);
    update();
}

QString StringInputDialog::text() const { return edit_->text(); }

std::optional<QString> StringInputDialog::Answer(StringInputDialog& dialog) {
    // Any result but Accepted, including closing the window, gives no answer.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.text();
}

std::optional<QString> StringInputDialog::Ask(QWidget* parent, const QString& title, const QString& prompt,
                                              const QString& text) {
    StringInputDialog dialog(title, prompt, text, parent);
    return Answer(dialog);
}

std::optional<QString> StringInputDialog::AskName(QWidget* parent, const QString& title, const QString& prompt,
                                                  const QString& text, int maxLength) {
    StringInputDialog dialog(title, prompt, text, parent);
    dialog.AskForName(maxLength);
    return Answer(dialog);
}

}  // namespace eb
