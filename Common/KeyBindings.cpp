#include "KeyBindings.h"

#include <algorithm>
#include <new>

namespace eb {

namespace {

auto BindsKey(uint8_t virtualKey, uint8_t specialKeyState) {
    return [=](const KeyBinding& binding) {
        return binding.virtualKey == virtualKey && binding.specialKeyState == specialKeyState;
    };
}

}  // namespace

Status KeyBindingTable::AddKeyBinding(KeyBinding binding) {
    const auto bound =
        std::find_if(bindings_.begin(), bindings_.end(), BindsKey(binding.virtualKey, binding.specialKeyState));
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

}  // namespace eb
