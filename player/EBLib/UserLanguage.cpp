/*
 * Picks Japanese only for locale names starting with "ja", reading the first non-empty of LC_ALL,
 * LC_MESSAGES and LANG; English when none is set.
 */
#include "UserLanguage.h"

#include <cstdlib>

namespace eb {

Language LanguageOfLocale(std::string_view localeName) {
    return localeName.starts_with("ja") ? Language::Japanese : Language::English;
}

Language UserLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return LanguageOfLocale(value);
    }
    return Language::English;
}

}  // namespace eb
