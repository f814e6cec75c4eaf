#pragma once
class QDialog;
class QDialogButtonBox;
class QPushButton;

namespace eb {

// The OK and "ｷｬﾝｾﾙ" buttons every dialog of the viewer ends with: OK is
// the default button and accepts `dialog`, ｷｬﾝｾﾙ rejects it.
struct OkCancelButtons {
    QDialogButtonBox* box;
    QPushButton* ok;
};
OkCancelButtons MakeOkCancelButtons(QDialog* dialog);

}  // namespace eb
