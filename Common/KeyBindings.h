#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Status.h"

namespace eb {

// SpecialKeyState bits.
enum KeyModifier : uint8_t { kCtrlKey = 1, kAltKey = 2, kShiftKey = 4 };

struct KeyBinding {
    uint8_t virtualKey = 0;
    uint8_t specialKeyState = 0;  // KeyModifier bits
    uint8_t function = 0;

    bool operator==(const KeyBinding&) const = default;
};

// The user's key bindings in the order they were made; a key with its
// modifiers is bound at most once.
class KeyBindingTable {
public:
    // Replaces the function of an existing binding of the same key and
    // modifiers, else appends. OutOfMemory when the table cannot grow.
    Status AddKeyBinding(KeyBinding binding);
    int KeyBindingCount() const { return static_cast<int>(bindings_.size()); }
    // Null out of range.
    const KeyBinding* KeyBindingAt(int n) const;
    const KeyBinding* FindKeyBinding(uint8_t virtualKey, uint8_t specialKeyState) const;
    // Gives binding `n` another function; nothing out of range.
    void SetFunction(int n, uint8_t function);
    // The others keep their order; nothing out of range.
    void RemoveKeyBinding(int n);

private:
    std::vector<KeyBinding> bindings_;
};

// What a bound key does.
enum KeyFunction : uint8_t {
    kFunctionUndefined = 1,  // handled as if the key were not bound
    kFunctionNothing = 2,    // the key is swallowed
    kFunctionLineUp = 10,
    kFunctionLineDown = 11,
    kFunctionPageUp = 12,
    kFunctionPageDown = 13,
    kFunctionBack = 14,
    kFunctionForward = 15,
    kFunctionPreviousCandidate = 16,
    kFunctionNextCandidate = 17,
    kFunctionNewWindow = 25,
    kFunctionCloseWindow = 26,
    kFunctionTileAbove = 27,
    kFunctionTileBeside = 28,
};

struct KeyFunctionEntry {
    uint8_t code;
    const char* name;     // UTF-8, as the user sees it
    int32_t method = 0;   // the search method it selects; 0 for the others
};

// Every function a key can be bound to, in the order the user is offered them.
std::span<const KeyFunctionEntry> KeyFunctions();
// The function's name; null for a code that is no function.
const char* FunctionName(uint8_t code);
// The method a function selects, or 0.
int32_t FunctionMethod(uint8_t code);

// The name of a virtual key; null for a key that has none.
const char* KeyName(uint8_t virtualKey);
// "Ctrl+", "Alt+", "Shift+" as the modifiers say, then the key's name
// (UTF-8); none for a key without a name.
std::optional<std::string> KeyBindingText(const KeyBinding& binding);

}  // namespace eb
