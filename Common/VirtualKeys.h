#pragma once
#include <cstdint>
#include <optional>

#include <Qt>

namespace eb {

// The virtual-key code the stored key bindings use for a key as Qt reports
// it (US layout for the punctuation); none for a key without a code.
std::optional<uint8_t> VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
// Shift, Ctrl, Alt, Caps Lock and the Windows keys: keys that on their own
// are never bound.
bool IsModifierKey(uint8_t virtualKey);
// The binding's modifier bits (KeyModifier) of the keyboard's modifiers.
uint8_t SpecialKeyStateOf(Qt::KeyboardModifiers modifiers);

}  // namespace eb
