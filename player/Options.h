#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "KeyBindings.h"
#include "Search.h"

namespace eb {

inline constexpr const char16_t* kDefaultDisplayFontName = u"ＭＳ Ｐゴシック";
inline constexpr size_t kLookUpHistorySize = 50;

// The `Option` section: every switch and value of the settings dialog,
// with the value used while the file does not set it.
struct OptionValues {
    std::u16string displayFontName = kDefaultDisplayFontName;
    int32_t displayFontSize = 14;
    int32_t displayLineSpace = 1;
    int32_t displayIndentSpace = 16;
    int32_t scrollUnit = 15;
    bool inlineImageAdjust = true;
    bool continuousContentView = true;
    bool imeControl = false;
    bool candidateAdjust = false;
    bool showFirstItemAfterLookUp = true;
    bool automaticHiraganaConversion = true;
    bool englishEndingCorrection = true;
    // Japanese words that find nothing are looked up again in their
    // dictionary forms (食べました as 食べる).
    bool japaneseBaseFormCorrection = true;
    // Words are looked up while they are typed, after a short pause.
    bool incrementalLookUp = true;
    bool useCompoundIndexForConditionMatch = true;
    bool keywordHighlight = true;
    bool fontCache = true;
    bool automaticLookUpHistoryRegistration = true;
    bool noTSR = false;
    bool clearTypeFont = true;
    // Lines of Japanese text break by its rules (no line starts with "、").
    bool japaneseLineBreaking = true;
    // External characters are shown as the characters the book's map gives.
    bool useGaijiMap = true;
    bool popup = true;
    std::u16string popupBookName;
    int32_t popupLookupMode = 0;
    std::u16string popupBookNameForJapanese;
    int32_t popupLookupModeForJapanese = 0;

    bool operator==(const OptionValues&) const = default;
};

// One key of the `Option` section and the value it carries. Integers are
// 32-bit numbers, booleans integers true when not 0; a text longer than its
// limit (0: none) is cut to it when read.
struct OptionKey {
    const char16_t* name;
    std::variant<std::u16string OptionValues::*, int32_t OptionValues::*, bool OptionValues::*> field;
    size_t maxLength = 0;
};

std::span<const OptionKey> OptionKeys();

// The switches of the `Option` section that steer a search.
SearchOptions SearchOptionsOf(const OptionValues& options);

// The main frame's normal (not maximised) place on the screen.
struct WindowRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const WindowRect&) const = default;
};

struct WindowPlacement {
    std::optional<WindowRect> normal;  // none: the system places the frame
    bool maximized = false;

    bool operator==(const WindowPlacement&) const = default;
};

// The book and the search method chosen when the settings were saved.
struct CurrentSetting {
    std::optional<std::u16string> bookName;  // none when no book was selected
    std::optional<int32_t> lookUpMode;       // none: the first method offered

    bool operator==(const CurrentSetting&) const = default;
};

// The viewer's own settings as the options file carries them; the book
// records, group names and memberships live in the book layer's context.
struct ViewerSettings {
    OptionValues options;
    WindowPlacement window;
    CurrentSetting current;
    std::vector<std::u16string> lookUpHistory;  // newest first, at most kLookUpHistorySize
    KeyBindingTable keyBindings;
};

}  // namespace eb
