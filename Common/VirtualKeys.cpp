/*
 * Translates Qt key events into the one-byte virtual-key codes that stored key bindings use, and
 * Qt modifier flags into the bindings' modifier bits. VirtualKeyOf scans a constant table of key
 * runs from top to bottom and takes the first run that holds the key. Because of that, the keypad
 * rows placed first win over the main-keyboard rows for the same Qt key. IsModifierKey and
 * SpecialKeyStateOf work without the table.
 */
#include "VirtualKeys.h"

#include <iterator>

#include "KeyBindings.h"

namespace eb {
namespace {

// Qt keys first to last become the virtual keys counted from `virtualKey`;
// a keypad row applies only to keys of the numeric keypad. Letters and
// digits are the same numbers in both.
struct KeyRun {
    // Inclusive bounds in Qt key numbers; a run of a single key has first equal to last.
    int first;
    int last;
    // Code for `first`; each later key of the run counts up by one from it.
    uint8_t virtualKey;
    // Set only on the rows at the top of the table, which must stay ahead of the rows that reuse
    // the same Qt keys.
    bool keypad = false;
};

// Row order decides duplicates: Key_Plus with the keypad flag stops at 107, and without it skips
// to 187. Key_Asterisk without the flag reaches the shifted-digit row and gives '8'.
constexpr KeyRun kKeyRuns[] = {
    {Qt::Key_0, Qt::Key_9, 96, true},
    {Qt::Key_Asterisk, Qt::Key_Asterisk, 106, true},
    {Qt::Key_Plus, Qt::Key_Plus, 107, true},
    {Qt::Key_Comma, Qt::Key_Comma, 108, true},
    {Qt::Key_Minus, Qt::Key_Minus, 109, true},
    {Qt::Key_Period, Qt::Key_Period, 110, true},
    {Qt::Key_Slash, Qt::Key_Slash, 111, true},
    {Qt::Key_Backspace, Qt::Key_Backspace, 8},
    {Qt::Key_Tab, Qt::Key_Tab, 9},
    {Qt::Key_Backtab, Qt::Key_Backtab, 9},
    {Qt::Key_Return, Qt::Key_Return, 13},
    {Qt::Key_Enter, Qt::Key_Enter, 13},
    {Qt::Key_Shift, Qt::Key_Shift, 16},
    {Qt::Key_Control, Qt::Key_Control, 17},
    {Qt::Key_Alt, Qt::Key_Alt, 18},
    {Qt::Key_AltGr, Qt::Key_AltGr, 18},
    {Qt::Key_Pause, Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, Qt::Key_Escape, 27},
    {Qt::Key_Space, Qt::Key_Space, 32},
    {Qt::Key_PageUp, Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, Qt::Key_PageDown, 34},
    {Qt::Key_End, Qt::Key_End, 35},
    {Qt::Key_Home, Qt::Key_Home, 36},
    {Qt::Key_Left, Qt::Key_Left, 37},
    {Qt::Key_Up, Qt::Key_Up, 38},
    {Qt::Key_Right, Qt::Key_Right, 39},
    {Qt::Key_Down, Qt::Key_Down, 40},
    {Qt::Key_Print, Qt::Key_Print, 44},
    {Qt::Key_Insert, Qt::Key_Insert, 45},
    {Qt::Key_Delete, Qt::Key_Delete, 46},
    {Qt::Key_0, Qt::Key_9, '0'},
    {Qt::Key_A, Qt::Key_Z, 'A'},
    {Qt::Key_Meta, Qt::Key_Meta, 91},
    {Qt::Key_Super_L, Qt::Key_Super_R, 91},
    {Qt::Key_Menu, Qt::Key_Menu, 93},
    {Qt::Key_F1, Qt::Key_F24, 112},
    {Qt::Key_NumLock, Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, Qt::Key_ScrollLock, 145},
    // The punctuation keys, each with its shifted character, and the
    // shifted digits.
    {Qt::Key_Semicolon, Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, Qt::Key_Colon, 186},
    {Qt::Key_Equal, Qt::Key_Equal, 187},
    {Qt::Key_Plus, Qt::Key_Plus, 187},
    {Qt::Key_Comma, Qt::Key_Comma, 188},
    {Qt::Key_Less, Qt::Key_Less, 188},
    {Qt::Key_Minus, Qt::Key_Minus, 189},
    {Qt::Key_Underscore, Qt::Key_Underscore, 189},
    {Qt::Key_Period, Qt::Key_Period, 190},
    {Qt::Key_Greater, Qt::Key_Greater, 190},
    {Qt::Key_Slash, Qt::Key_Slash, 191},
    {Qt::Key_Question, Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, Qt::Key_QuoteLeft, 192},
    {Qt::Key_AsciiTilde, Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, Qt::Key_BraceLeft, 219},
    {Qt::Key_Backslash, Qt::Key_Backslash, 220},
    {Qt::Key_Bar, Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, Qt::Key_BracketRight, 221},
    {Qt::Key_BraceRight, Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, Qt::Key_QuoteDbl, 222},
    {Qt::Key_ParenRight, Qt::Key_ParenRight, '0'},
    {Qt::Key_Exclam, Qt::Key_Exclam, '1'},
    {Qt::Key_At, Qt::Key_At, '2'},
    {Qt::Key_NumberSign, Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, Qt::Key_ParenLeft, '9'},
};

}  // namespace

std::optional<uint8_t> VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Any key whose modifiers lack the keypad flag skips every keypad row.
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    for (const KeyRun& run : kKeyRuns) {
        if (run.keypad && !keypad) continue;
        // The offset inside the run gives the code: Key_F3 yields 112 + 2 = 114. The largest
        // result, F24 at 112 + 23 = 135, fits the byte.
        if (qtKey >= run.first && qtKey <= run.last) return static_cast<uint8_t>(run.virtualKey + (qtKey - run.first));
    }
    // A key in no run, or a keypad-only key without the keypad flag and with no other row, has no
    // code.
    return std::nullopt;
}

bool IsModifierKey(uint8_t virtualKey) {
    switch (virtualKey) {
    case 16:
    case 17:
    case 18:
    case 20:
    case 91:
    // 92 is what Key_Super_R reaches in the table, as 91 + 1.
    case 92: return true;
    default: return false;
    }
}

// Only Ctrl, Alt and Shift map to bits; Meta and Keypad flags are dropped, so a chord with only
// those yields 0.
uint8_t SpecialKeyStateOf(Qt::KeyboardModifiers modifiers) {
    uint8_t state = 0;
    if (modifiers.testFlag(Qt::ControlModifier)) state |= kCtrlKey;
    if (modifiers.testFlag(Qt::AltModifier)) state |= kAltKey;
    if (modifiers.testFlag(Qt::ShiftModifier)) state |= kShiftKey;
    return state;
}

}  // namespace eb
