#include "KeyTranslator.h"

#include <array>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>

#include "CandidateList.h"
#include "VirtualKeys.h"

namespace eb {
namespace {

// The virtual key F21 is never translated.
constexpr uint8_t kIgnoredKey = 132;
constexpr uint8_t kReturnKey = 13;

// Keys that only modify others: on their own they neither look bindings up
// nor move the focus (a Ctrl pressed on the content for Ctrl+C must leave
// the focus where the selection is).
bool IsModifierPress(const QKeyEvent& event) {
    const std::optional<uint8_t> key = VirtualKeyOf(event.key(), event.modifiers());
    return key && IsModifierKey(*key);
}

bool IsReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The keys of the separate editing and cursor block and the others a
// keyboard marks as extended; the same keys on the numeric keypad are not.
bool IsExtendedKey(const QKeyEvent& event) {
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    switch (event.key()) {
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: return !keypad;
    case Qt::Key_Slash: return keypad;
    case Qt::Key_Enter:
    case Qt::Key_NumLock:
    case Qt::Key_Print:
    case Qt::Key_Menu: return true;
    default: return false;
    }
}

// The keys that stay where they were pressed instead of starting a search word.
bool StaysInPlace(int key) {
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: return true;
    default: return false;
    }
}

bool CanTakeFocus(const QWidget* widget) { return widget && widget->isVisible() && widget->isEnabled(); }

bool Within(const QWidget* widget, const QWidget* control) {
    return control && (widget == control || control->isAncestorOf(widget));
}

const char* CommandOf(uint8_t function) {
    switch (function) {
    case kFunctionNewWindow: return "NewWindow";
    case kFunctionCloseWindow: return "CloseWindow";
    case kFunctionTileAbove: return "TileVertically";
    case kFunctionTileBeside: return "TileHorizontally";
    default: return nullptr;
    }
}

}  // namespace

Status PressButton(QAbstractButton* button) {
    if (!button) return Status::WindowMissing;
    if (!button->isEnabled()) return Status::ButtonDisabled;
    button->click();
    return Status::Ok;
}

KeyTranslator::KeyTranslator(QWidget& frame, const KeyBindingTable& bindings, const ViewControls& controls,
                             std::function<EBView*()> activeView)
    : QObject(&frame), frame_(frame), bindings_(bindings), controls_(controls), activeView_(std::move(activeView)) {}

bool KeyTranslator::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (redirecting_ || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)) return false;
    // Each press once, where it is aimed: not again as it travels to the parents.
    QWidget* focus = QApplication::focusWidget();
    if (watched != focus || !Serves(focus)) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (type == QEvent::ShortcutOverride) {
        // A key the user bound wins over the menus' shortcuts.
        if (Renaming() || !BindingFor(focus, key)) return false;
        event->accept();
        return true;
    }
    return TranslateKey(focus, key);
}

bool KeyTranslator::Serves(const QWidget* focus) const {
    const QWidget* window = focus->window();
    if (window == &frame_ || std::ranges::find(windows_, window) != windows_.end()) return true;
    const auto* dock = qobject_cast<const QDockWidget*>(window);
    return dock && dock->parentWidget() == &frame_;
}

// An item being renamed has its edit box over the tree.
bool KeyTranslator::Renaming() const {
    if (!bookmarkView_) return false;
    const QList<QWidget*> editors = bookmarkView_->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::ranges::any_of(editors, [](const QWidget* editor) { return editor->isVisible(); });
}

EBView* KeyTranslator::ViewFor(QWidget* focus) const {
    for (QWidget* widget = focus; widget; widget = widget->parentWidget())
        if (auto* view = qobject_cast<EBView*>(widget)) return view;
    return activeView_();
}

bool KeyTranslator::InSearchBox(const QWidget* widget) const { return Within(widget, controls_.searchBox); }

// Without modifiers only the content looks keys up, and never Return; a
// binding to "未定義" is no binding.
const KeyBinding* KeyTranslator::BindingFor(QWidget* focus, const QKeyEvent& event) const {
    if (IsModifierPress(event)) return nullptr;
    const std::optional<uint8_t> key = VirtualKeyOf(event.key(), event.modifiers());
    if (!key || *key == kIgnoredKey) return nullptr;
    const uint8_t modifiers = SpecialKeyStateOf(event.modifiers());
    if (modifiers == 0) {
        const EBView* view = ViewFor(focus);
        if (*key == kReturnKey || !view || focus != view->contentArea()) return nullptr;
    }
    const KeyBinding* binding = bindings_.FindKeyBinding(*key, modifiers);
    if (!binding || binding->function == kFunctionUndefined || !FunctionName(binding->function)) return nullptr;
    return binding;
}

bool KeyTranslator::TranslateKey(QWidget* focus, const QKeyEvent& event) {
    if (Renaming() || VirtualKeyOf(event.key(), event.modifiers()) == kIgnoredKey) return false;
    if (const KeyBinding* binding = BindingFor(focus, event)) {
        CarryOut(binding->function, focus);
        return true;
    }
    return DefaultHandling(focus, event);
}

void KeyTranslator::CarryOut(uint8_t function, QWidget* focus) {
    EBView* view = ViewFor(focus);
    switch (function) {
    case kFunctionLineUp: view->ScrollKey(Qt::Key_Up); return;
    case kFunctionLineDown: view->ScrollKey(Qt::Key_Down); return;
    case kFunctionPageUp: view->ScrollKey(Qt::Key_PageUp); return;
    case kFunctionPageDown: view->ScrollKey(Qt::Key_PageDown); return;
    case kFunctionBack: PressButton(controls_.backButton); return;
    case kFunctionForward: PressButton(controls_.forwardButton); return;
    case kFunctionPreviousCandidate: view->SelectPreviousCandidate(); return;
    case kFunctionNextCandidate: view->SelectNextCandidate(); return;
    case kFunctionNothing: return;
    default: break;
    }
    if (const char* command = CommandOf(function)) PostCommand(command);
    else if (const int32_t method = FunctionMethod(function)) view->SelectMethod(method);
}

// Posted, not run: closing a window from inside its own key press would
// take the view away under the press.
void KeyTranslator::PostCommand(const char* name) {
    if (QAction* action = frame_.findChild<QAction*>(name))
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
}

bool KeyTranslator::DefaultHandling(QWidget* focus, const QKeyEvent& event) {
    if (IsModifierPress(event)) return false;
    if (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) {
        FocusNext(focus);
        return true;
    }
    if (IsReturn(event.key()) && Return(focus)) return true;
    if (MovesToSearchBox(focus, event)) {
        TypeIntoSearchBox(event);
        return true;
    }
    return event.key() == Qt::Key_Escape;
}

// Search word box, method list, content, candidate list, bookmark tree,
// book list and round again, over the controls that can take the focus.
void KeyTranslator::FocusNext(QWidget* focus) {
    constexpr size_t kContentPlace = 2;
    EBView* view = activeView_();
    const std::array<QWidget*, 6> cycle = {controls_.searchBox, controls_.methodList,
                                           view ? view->contentArea() : nullptr, controls_.candidateList,
                                           bookmarkView_, controls_.bookList};
    // Any view's content (the pop-up window's too) has the content's place.
    const EBView* focusView = ViewFor(focus);
    const bool onContent = focusView && focus == focusView->contentArea();
    // From outside the cycle the search word box comes first.
    size_t at = cycle.size() - 1;
    for (size_t i = 0; i < cycle.size(); ++i)
        if (i == kContentPlace ? onContent : Within(focus, cycle[i])) at = i;
    for (size_t step = 1; step <= cycle.size(); ++step) {
        QWidget* next = cycle[(at + step) % cycle.size()];
        if (CanTakeFocus(next)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool KeyTranslator::Return(QWidget* focus) {
    if (Within(focus, controls_.candidateList)) {
        ViewFor(focus)->ShowSelectedCandidate();
        return true;
    }
    const EBView* view = ViewFor(focus);
    if (view && focus == view->contentArea()) {
        if (CanTakeFocus(controls_.candidateList)) controls_.candidateList->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (InSearchBox(focus)) {
        PressButton(controls_.searchButton);
        return true;
    }
    return false;
}

// A first press of an ordinary key outside the search word box: typing
// anywhere starts a new search word.
bool KeyTranslator::MovesToSearchBox(QWidget* focus, const QKeyEvent& event) const {
    if (event.isAutoRepeat() || event.modifiers().testFlag(Qt::AltModifier)) return false;
    if (StaysInPlace(event.key()) || IsExtendedKey(event)) return false;
    // A key without a code of its own is ordinary only when it types something.
    if (!VirtualKeyOf(event.key(), event.modifiers()) && event.text().isEmpty()) return false;
    return !InSearchBox(focus) && CanTakeFocus(controls_.searchBox);
}

void KeyTranslator::TypeIntoSearchBox(const QKeyEvent& event) {
    // The move must not switch the input method as a move by the user does.
    redirecting_ = true;
    controls_.searchBox->setFocus(Qt::OtherFocusReason);
    QWidget* box = controls_.searchBox->lineEdit() ? static_cast<QWidget*>(controls_.searchBox->lineEdit())
                                                   : controls_.searchBox;
    QKeyEvent again(event.type(), event.key(), event.modifiers(), event.nativeScanCode(), event.nativeVirtualKey(),
                    event.nativeModifiers(), event.text(), event.isAutoRepeat(), event.count());
    QCoreApplication::sendEvent(box, &again);
    redirecting_ = false;
}

}  // namespace eb
