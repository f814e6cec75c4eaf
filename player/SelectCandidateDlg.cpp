/*
 * Shows an explanation above a single-selection list of choices with OK and Cancel buttons;
 * callers run it and, once it is accepted, read chosen().
 */
#include "SelectCandidateDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogButtons.h"

namespace eb {

SelectCandidateDlg::SelectCandidateDlg(const QString& caption, const QString& explanation, const QStringList& choices,
                                       QWidget* parent)
    : QDialog(parent), explanation_(new QLabel(explanation)), choices_(new QListWidget) {
    setWindowTitle(caption);
    explanation_->setWordWrap(true);
    // Rows keep the order of choices, so chosen() is an index into the caller's list.
    choices_->addItems(choices);
    choices_->setSelectionMode(QAbstractItemView::SingleSelection);
    QDialogButtonBox* buttons = MakeOkCancelButtons(this).box;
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
