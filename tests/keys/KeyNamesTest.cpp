// Key names, binding texts and the virtual keys of Qt's keys.
#include <gtest/gtest.h>

#include <set>

#include "KeyBindings.h"
#include "VirtualKeys.h"

namespace {

using eb::KeyBinding;

// Each case pairs a binding (virtual key, modifier bits, function) with its expected text. Ctrl,
// Alt and Shift always come out in that order, whatever order the bits were or'ed in. Keys with no
// name (132, 134, 18, 255) give nullopt with or without modifiers, even though their neighbours
// 131 and 133 do have names.
TEST(KeyBindingText, ModifiersInOrderThenTheName) {
    const std::pair<KeyBinding, std::optional<std::string>> cases[] = {
        {{'A', 0, 0}, "A"},
        {{112, eb::kCtrlKey, 0}, "Ctrl+F1"},
        {{220, eb::kShiftKey | eb::kAltKey | eb::kCtrlKey, 0}, "Ctrl+Alt+Shift+\\"},
        {{34, eb::kShiftKey, 0}, "Shift+Page Down"},
        {{105, eb::kAltKey, 0}, "Alt+Numpad 9"},
        {{131, 0, 0}, "F20"},
        {{133, 0, 0}, "F22"},
        {{132, 0, 0}, std::nullopt},
        {{134, eb::kCtrlKey, 0}, std::nullopt},
        {{18, 0, 0}, std::nullopt},
        {{255, 0, 0}, std::nullopt},
    };
    // The virtual key is converted to int so that a failing case prints as a number.
    for (const auto& [binding, text] : cases) EXPECT_EQ(eb::KeyBindingText(binding), text) << int(binding.virtualKey);
}

// The table holds 23 entries and is not sorted by code: the last entry has code 1. Codes 0 and 31
// have no name, and so fall outside the codes tested here.
TEST(KeyFunctions, TableOrderNamesAndMethods) {
    const auto functions = eb::KeyFunctions();
    ASSERT_EQ(functions.size(), 23u);
    EXPECT_STREQ(functions.front().name, "本文を1ﾍﾟｰｼﾞ上にｽｸﾛｰﾙ");
    EXPECT_EQ(functions.back().code, 1);
    EXPECT_STREQ(eb::FunctionName(30), "本文完全検索に設定");
    EXPECT_EQ(eb::FunctionMethod(30), 126);
    EXPECT_EQ(eb::FunctionMethod(21), 4);
    EXPECT_EQ(eb::FunctionMethod(14), 0);
    EXPECT_EQ(eb::FunctionName(0), nullptr);
    EXPECT_EQ(eb::FunctionName(31), nullptr);
}

// The keypad modifier moves the digits and Minus to their numpad numbers (0 to 96, 9 to 105, Minus
// to 109), but leaves Page Down at 34 and makes Enter 13, the same as Return. Shifted characters
// map to their unshifted key: Underscore to 189, Exclam to '1', Shift+Z to 90.
TEST(VirtualKeys, QtKeysBecomeTheStoredNumbers) {
    const auto keypad = Qt::KeypadModifier;
    const std::tuple<int, Qt::KeyboardModifiers, std::optional<uint8_t>> cases[] = {
        {Qt::Key_A, {}, 65},           {Qt::Key_Z, Qt::ShiftModifier, 90},
        {Qt::Key_0, {}, 48},           {Qt::Key_0, keypad, 96},
        {Qt::Key_9, keypad, 105},      {Qt::Key_Minus, {}, 189},
        {Qt::Key_Minus, keypad, 109},  {Qt::Key_Underscore, {}, 189},
        {Qt::Key_Colon, {}, 186},      {Qt::Key_Exclam, {}, '1'},
        {Qt::Key_F1, {}, 112},         {Qt::Key_F24, {}, 135},
        {Qt::Key_Return, {}, 13},      {Qt::Key_Enter, keypad, 13},
        {Qt::Key_Backtab, {}, 9},      {Qt::Key_PageDown, {}, 34},
        {Qt::Key_PageDown, keypad, 34}, {Qt::Key_Backslash, {}, 220},
        {Qt::Key_Meta, {}, 91},        {Qt::Key_Eacute, {}, std::nullopt},
        {Qt::Key_VolumeUp, {}, std::nullopt},
    };
    for (const auto& [key, modifiers, virtualKey] : cases)
        EXPECT_EQ(eb::VirtualKeyOf(key, modifiers), virtualKey) << std::hex << key;
}

// Every key that has a name, and so can be bound, is some key Qt reports.
TEST(VirtualKeys, EveryNamedKeyCanBePressed) {
    std::set<int> reached;
    // The cases above show only the keypad modifier changing the result, so these two modifier
    // sets are the only ones tried.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
        for (int key = 0x20; key < 0x7f; ++key)
            if (const auto virtualKey = eb::VirtualKeyOf(key, modifiers)) reached.insert(*virtualKey);
        // Qt numbers its non-character keys from 0x01000000 up; the first 256 of them are scanned.
        for (int key = 0x01000000; key < 0x01000100; ++key)
            if (const auto virtualKey = eb::VirtualKeyOf(key, modifiers)) reached.insert(*virtualKey);
    }
    // Every byte value that KeyName names must have been produced by some scanned Qt key.
    for (int virtualKey = 0; virtualKey < 256; ++virtualKey) {
        if (!eb::KeyName(static_cast<uint8_t>(virtualKey))) continue;
        EXPECT_TRUE(reached.contains(virtualKey)) << virtualKey;
    }
}

}  // namespace
