#include "SelectCandidateDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace eb {

SelectCandidateDlg::SelectCandidateDlg(const QString& caption, const QString& explanation, const QStringList& choices,
                                       QWidget* parent)
    : QDialog(parent), explanation_(new QLabel(explanation)), choices_(new QListWidget) {
    setWindowTitle(caption);
    explanation_->setWordWrap(true);
    choices_->addItems(choices);
    choices_->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QString::fromUtf8("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation_);
    layout->addWidget(choices_);
    layout->addWidget(buttons);
}

int SelectCandidateDlg::chosen() const {
    const QList<QListWidgetItem*> selected = choices_->selectedItems();
    return selected.isEmpty() ? 0 : choices_->row(selected.front());
}

}  // namespace eb
