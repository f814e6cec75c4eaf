#pragma once
#include <cstdint>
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

private:
    std::vector<KeyBinding> bindings_;
};

}  // namespace eb
