#pragma once
#include <array>
#include <string>

#include "Notifier.h"
#include "Subbooks.h"

namespace eb {

// The tables every open book shares: owned by the program, handed to each
// Book. Behaves as the program's one set of process-wide tables without being
// a global, so tests can run several side by side.
struct BookContext {
    explicit BookContext(Notifier& notifier) : notifier(notifier) {}

    Notifier& notifier;
    SubbookTable subbooks;
    // Names of the book groups; an empty name is an unused slot.
    std::array<std::u16string, kGroupSlots> groupNames{};
};

}  // namespace eb
