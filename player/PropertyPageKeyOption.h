#pragma once
#include <QDialog>
#include <QWidget>

#include "KeyBindings.h"
#include "Options.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace eb {

inline constexpr const char* kKeyPageCaption = "ｷｰ設定";
inline constexpr const char* kNoKeySelectedText = "ｷｰが選択されていません";

// Asks for the key to bind: every key pressed is taken, with the modifiers
// held, except modifiers on their own and keys without a name; once one is
// taken, Enter registers it.
class KeyCaptureDialog : public QDialog {
public:
    explicit KeyCaptureDialog(QWidget* parent = nullptr);

    // The key taken, bound to "未定義".
    const KeyBinding& binding() const { return binding_; }
    QLabel* prompt() const { return prompt_; }
    QPushButton* registerButton() const { return register_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Take(const QKeyEvent& event);

    QLabel* prompt_;
    QPushButton* register_;
    KeyBinding binding_{0, 0, kFunctionUndefined};
    bool taken_ = false;
};

// The settings page of the user's key bindings: the list of bindings and
// the buttons that register a key, delete a binding and choose a binding's
// function. Works on its own copy of the bindings until Apply.
class PropertyPageKeyOption : public QWidget {
public:
    explicit PropertyPageKeyOption(QWidget* parent = nullptr);

    // Takes the bindings to edit.
    void Load(const ViewerSettings& settings);
    // Whether the page has been shown, so that its bindings are the user's.
    bool shown() const { return shown_; }
    void Apply(ViewerSettings& settings) const;

    QTreeWidget* list() const { return list_; }
    QPushButton* registerButton() const { return register_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* assignButton() const { return assign_; }

    void RegisterKey();
    void DeleteKey();
    void AssignFunction();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int SelectedRow() const;
    void Refill();
    void UpdateButtons();

    QTreeWidget* list_;
    QPushButton* register_;
    QPushButton* delete_;
    QPushButton* assign_;
    KeyBindingTable bindings_;
    bool shown_ = false;
};

}  // namespace eb
