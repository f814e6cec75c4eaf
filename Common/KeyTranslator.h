#pragma once
#include <functional>
#include <optional>

#include <QObject>

#include "EBView.h"
#include "KeyBindings.h"

class QAbstractButton;
class QAbstractItemView;
class QKeyEvent;

namespace eb {

// Presses a button for a key: WindowMissing without the button,
// ButtonDisabled while it is disabled.
Status PressButton(QAbstractButton* button);

// Every key pressed in the frame's windows passes here before the focused
// control sees it: the user's key bindings, then the keys that move the
// focus between the bars and the views and the typing that starts a new
// search word. Installed on the application, it serves the frame (its
// docking windows too) and the windows added to it.
class KeyTranslator : public QObject {
public:
    // `frame` holds the window commands (QActions by object name) and owns
    // the translator; the bindings and controls outlive it.
    KeyTranslator(QWidget& frame, const KeyBindingTable& bindings, const ViewControls& controls,
                  std::function<EBView*()> activeView);

    // Another top-level window whose keys are translated (the pop-up window).
    void AddWindow(QWidget* window) { windows_.push_back(window); }
    // While one of its items is being renamed, keys are left alone.
    void SetBookmarkView(QAbstractItemView* view) { bookmarkView_ = view; }
    // While a key moves the focus into the search word box and is typed there.
    bool redirecting() const { return redirecting_; }

    // Whether the key pressed on `focus` was dealt with here.
    bool TranslateKey(QWidget* focus, const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Serves(const QWidget* focus) const;
    bool Renaming() const;
    const KeyBinding* BindingFor(QWidget* focus, const QKeyEvent& event) const;
    void CarryOut(uint8_t function, QWidget* focus);
    void PostCommand(const char* name);
    bool DefaultHandling(QWidget* focus, const QKeyEvent& event);
    void FocusNext(QWidget* focus);
    bool Return(QWidget* focus);
    bool MovesToSearchBox(QWidget* focus, const QKeyEvent& event) const;
    void TypeIntoSearchBox(const QKeyEvent& event);
    bool InSearchBox(const QWidget* widget) const;
    EBView* ViewFor(QWidget* focus) const;

    QWidget& frame_;
    const KeyBindingTable& bindings_;
    const ViewControls& controls_;
    std::function<EBView*()> activeView_;
    std::vector<QWidget*> windows_;
    QAbstractItemView* bookmarkView_ = nullptr;
    bool redirecting_ = false;
};

}  // namespace eb
