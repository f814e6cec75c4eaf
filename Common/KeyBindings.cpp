/*
 * Keeps the fixed tables of bindable functions and of virtual-key names, and the user's binding
 * list. Function lookups search kKeyFunctions by code; key names come from a 256-entry table built
 * at compile time from single keys and runs. KeyBindingTable holds bindings in a vector with each
 * key and modifier pair bound at most once: adding an existing pair changes its function in place.
 */
#include "KeyBindings.h"

#include <algorithm>
#include <array>
#include <new>

namespace eb {

namespace {

// Matches a binding by key and modifiers only, not by function; shared by AddKeyBinding and
// FindKeyBinding.
auto BindsKey(uint8_t virtualKey, uint8_t specialKeyState) {
    return [=](const KeyBinding& binding) {
        return binding.virtualKey == virtualKey && binding.specialKeyState == specialKeyState;
    };
}

// Entries given a third value select that search method through FunctionMethod; the rest default
// to 0. This order is the order KeyFunctions offers.
constexpr KeyFunctionEntry kKeyFunctions[] = {
    {kFunctionPageUp, "本文を1ﾍﾟｰｼﾞ上にｽｸﾛｰﾙ"},
    {kFunctionPageDown, "本文を1ﾍﾟｰｼﾞ下にｽｸﾛｰﾙ"},
    {kFunctionLineUp, "本文を1行上にｽｸﾛｰﾙ"},
    {kFunctionLineDown, "本文を1行下にｽｸﾛｰﾙ"},
    {kFunctionBack, "本文表示内容をひとつ戻る"},
    {kFunctionForward, "本文表示内容をひとつ進む"},
    {kFunctionPreviousCandidate, "前の候補の本文を表示"},
    {kFunctionNextCandidate, "次の候補の本文を表示"},
    {18, "見出し語完全一致検索に設定", 1},
    {19, "見出し語前方一致検索に設定", 2},
    {20, "見出し語後方一致検索に設定", 3},
    {22, "見出し語ｷｰﾜｰﾄﾞ検索に設定", 5},
    {21, "本文ｷｰﾜｰﾄﾞ検索に設定", 4},
    {30, "本文完全検索に設定", 126},
    {23, "ﾒﾆｭｰ検索に設定", 6},
    {24, "画像ﾒﾆｭｰ検索に設定", 7},
    {29, "検索方法を自動認識に設定", 127},
    {kFunctionNewWindow, "新規ｳｨﾝﾄﾞｳを開く"},
    {kFunctionCloseWindow, "ｳｨﾝﾄﾞｳを閉じる"},
    {kFunctionTileAbove, "ｳｨﾝﾄﾞｳを上下に並べて表示"},
    {kFunctionTileBeside, "ｳｨﾝﾄﾞｳを左右に並べて表示"},
    {kFunctionNothing, "何もしない"},
    {kFunctionUndefined, "未定義"},
};

// Linear search on the code field; null for a code not in the table.
const KeyFunctionEntry* FindFunction(uint8_t code) {
    const auto found = std::ranges::find(kKeyFunctions, code, &KeyFunctionEntry::code);
    return found == std::end(kKeyFunctions) ? nullptr : found;
}

// Virtual-key codes and their names; the runs of letters, digits, numpad
// digits and function keys are filled in below.
constexpr std::pair<uint8_t, const char*> kNamedKeys[] = {
    {8, "Backspace"}, {9, "Tab"}, {13, "Return"}, {16, "Shift"}, {17, "Ctrl"}, {19, "Pause"},
    {20, "Caps Lock"}, {27, "Esc"}, {32, "Space"}, {33, "Page Up"}, {34, "Page Down"}, {35, "End"},
    {36, "Home"}, {37, "Left"}, {38, "Up"}, {39, "Right"}, {40, "Down"}, {45, "Insert"}, {46, "Delete"},
    {91, "Windows Key"}, {93, "Application Key"}, {133, "F22"}, {135, "F24"}, {144, "Num Lock"},
    {145, "Scroll Lock"}, {186, ";"}, {187, "="}, {188, ","}, {189, "-"}, {190, "."}, {191, "/"}, {192, "`"},
    {219, "["}, {220, "\\"}, {221, "]"}, {222, "'"},
};

constexpr const char* kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr const char* kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr const char* kNumpadDigits[] = {"Numpad 0", "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 4",
                                         "Numpad 5", "Numpad 6", "Numpad 7", "Numpad 8", "Numpad 9"};
// F21 and F23 have no name.
constexpr const char* kFunctionKeys[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",
                                         "F8",  "F9",  "F10", "F11", "F12", "F13", "F14",
                                         "F15", "F16", "F17", "F18", "F19", "F20"};

// Unlisted keys stay null. The runs start at 48 ('0'), 65 ('A'), 96 and 112, so F1–F20 take
// 112–131, leaving 132 and 134 unnamed.
constexpr std::array<const char*, 256> MakeKeyNames() {
    std::array<const char*, 256> names{};
    for (const auto& [key, name] : kNamedKeys) names[key] = name;
    const auto run = [&names](size_t first, const auto& run) {
        for (size_t i = 0; i < std::size(run); ++i) names[first + i] = run[i];
    };
    run('0', kDigits);
    run('A', kLetters);
    run(96, kNumpadDigits);
    run(112, kFunctionKeys);
    return names;
}

constexpr std::array<const char*, 256> kKeyNames = MakeKeyNames();

}  // namespace

std::span<const KeyFunctionEntry> KeyFunctions() { return kKeyFunctions; }

const char* FunctionName(uint8_t code) {
    const KeyFunctionEntry* function = FindFunction(code);
    return function ? function->name : nullptr;
}

int32_t FunctionMethod(uint8_t code) {
    const KeyFunctionEntry* function = FindFunction(code);
    return function ? function->method : 0;
}

// A uint8_t index always falls inside the 256 entries.
const char* KeyName(uint8_t virtualKey) { return kKeyNames[virtualKey]; }

std::optional<std::string> KeyBindingText(const KeyBinding& binding) {
    const char* name = KeyName(binding.virtualKey);
    if (!name) return std::nullopt;
    std::string text;
    // Modifiers always appear in the order Ctrl, Alt, Shift: state 5 with key 65 gives
    // "Ctrl+Shift+A".
    if (binding.specialKeyState & kCtrlKey) text += "Ctrl+";
    if (binding.specialKeyState & kAltKey) text += "Alt+";
    if (binding.specialKeyState & kShiftKey) text += "Shift+";
    return text + name;
}

Status KeyBindingTable::AddKeyBinding(KeyBinding binding) {
    const auto bound =
        std::find_if(bindings_.begin(), bindings_.end(), BindsKey(binding.virtualKey, binding.specialKeyState));
    // An existing pair keeps its place in the list and only takes the new function.
    if (bound != bindings_.end()) {
        bound->function = binding.function;
        return Status::Ok;
    }
    try {
        bindings_.push_back(binding);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

const KeyBinding* KeyBindingTable::KeyBindingAt(int n) const {
    if (n < 0 || n >= KeyBindingCount()) return nullptr;
    return &bindings_[static_cast<size_t>(n)];
}

const KeyBinding* KeyBindingTable::FindKeyBinding(uint8_t virtualKey, uint8_t specialKeyState) const {
    const auto found = std::find_if(bindings_.begin(), bindings_.end(), BindsKey(virtualKey, specialKeyState));
    return found == bindings_.end() ? nullptr : &*found;
}

void KeyBindingTable::SetFunction(int n, uint8_t function) {
    if (n >= 0 && n < KeyBindingCount()) bindings_[static_cast<size_t>(n)].function = function;
}

void KeyBindingTable::RemoveKeyBinding(int n) {
    // Bindings after n move down one index.
    if (n >= 0 && n < KeyBindingCount()) bindings_.erase(bindings_.begin() + n);
}

}  // namespace eb
