#pragma once
#include <optional>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace eb {

// Asks for one line of text under a prompt; "OK" and "ｷｬﾝｾﾙ".
class StringInputDialog : public QDialog {
public:
    StringInputDialog(const QString& title, const QString& prompt, const QString& text, QWidget* parent = nullptr);

    // For a name: the field takes at most `maxLength` characters and "OK"
    // is enabled only while it holds some.
    void AskForName(int maxLength);

    QString text() const;
    QLineEdit* edit() const { return edit_; }
    QLabel* prompt() const { return prompt_; }
    QPushButton* okButton() const { return ok_; }

    // The entered text, or none when the user cancelled.
    static std::optional<QString> Ask(QWidget* parent, const QString& title, const QString& prompt,
                                      const QString& text);
    // A name of at most `maxLength` characters, or none when the user cancelled.
    static std::optional<QString> AskName(QWidget* parent, const QString& title, const QString& prompt,
                                          const QString& text, int maxLength);

private:
    static std::optional<QString> Answer(StringInputDialog& dialog);

    QLabel* prompt_;
    QLineEdit* edit_;
    QPushButton* ok_;
};

}  // namespace eb
