// The key binding table: one binding per key and modifiers, in the order made.
#include <gtest/gtest.h>

#include "KeyBindings.h"

namespace {

using eb::KeyBinding;
using eb::KeyBindingTable;

TEST(KeyBindingTable, BindingAKeyAgainReplacesItsFunction) {
    KeyBindingTable table;
    const KeyBinding added[] = {
        {'N', eb::kCtrlKey, 17},                   // Ctrl+N
        {'N', eb::kCtrlKey | eb::kShiftKey, 16},   // Ctrl+Shift+N is another key
        {'N', 0, 2},                               // N alone too
        {'N', eb::kCtrlKey, 25},                   // Ctrl+N again
    };
    for (const KeyBinding& binding : added) ASSERT_EQ(table.AddKeyBinding(binding), eb::Status::Ok);

    ASSERT_EQ(table.KeyBindingCount(), 3);
    EXPECT_EQ(*table.KeyBindingAt(0), (KeyBinding{'N', eb::kCtrlKey, 25}));
    EXPECT_EQ(*table.KeyBindingAt(1), added[1]);
    EXPECT_EQ(*table.KeyBindingAt(2), added[2]);
    EXPECT_EQ(table.KeyBindingAt(3), nullptr);
    EXPECT_EQ(table.KeyBindingAt(-1), nullptr);
    EXPECT_EQ(table.FindKeyBinding('N', eb::kCtrlKey | eb::kShiftKey)->function, 16);
    EXPECT_EQ(table.FindKeyBinding('N', eb::kAltKey), nullptr);
}

}  // namespace
