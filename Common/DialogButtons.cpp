/*
 * Builds the dialog's button box as a child of the dialog, so the dialog deletes it, and connects
 * the box's accepted and rejected signals to the dialog's accept and reject.
 */
#include "DialogButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace eb {

OkCancelButtons MakeOkCancelButtons(QDialog* dialog) {
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    // The default button takes Enter anywhere in the dialog.
    ok->setDefault(true);
    box->addButton(QString::fromUtf8("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return {box, ok};
}

}  // namespace eb
