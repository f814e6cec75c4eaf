#include "StringInputDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace eb {

StringInputDialog::StringInputDialog(const QString& title, const QString& prompt, const QString& text,
                                     QWidget* parent)
    : QDialog(parent), prompt_(new QLabel(prompt, this)), edit_(new QLineEdit(text, this)) {
    setWindowTitle(title);
    prompt_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    resize(420, sizeHint().height());
    edit_->selectAll();
}

QString StringInputDialog::text() const { return edit_->text(); }

std::optional<QString> StringInputDialog::Ask(QWidget* parent, const QString& title, const QString& prompt,
                                              const QString& text) {
    StringInputDialog dialog(title, prompt, text, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.text();
}

}  // namespace eb
