#pragma once
#include <QDialog>

class QLabel;
class QListWidget;

namespace eb {

// Asks for one of a list of choices under an explanation; OK and Cancel.
class SelectCandidateDlg : public QDialog {
public:
    SelectCandidateDlg(const QString& caption, const QString& explanation, const QStringList& choices,
                       QWidget* parent = nullptr);

    // The row chosen; the first when none is.
    int chosen() const;
    QLabel* explanation() const { return explanation_; }
    QListWidget* choices() const { return choices_; }

private:
    QLabel* explanation_;
    QListWidget* choices_;
};

}  // namespace eb
