#pragma once
#include <optional>

#include <QDialog>

class QLabel;
class QLineEdit;

namespace eb {

// Asks for one line of text under a prompt; OK and Cancel.
class StringInputDialog : public QDialog {
public:
    StringInputDialog(const QString& title, const QString& prompt, const QString& text, QWidget* parent = nullptr);

    QString text() const;
    QLineEdit* edit() const { return edit_; }
    QLabel* prompt() const { return prompt_; }

    // The entered text, or none when the user cancelled.
    static std::optional<QString> Ask(QWidget* parent, const QString& title, const QString& prompt,
                                      const QString& text);

private:
    QLabel* prompt_;
    QLineEdit* edit_;
};

}  // namespace eb
