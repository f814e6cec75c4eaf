#pragma once
#include <string_view>

namespace eb {

// Every program here speaks Japanese to a user whose locale is Japanese and
// English to everybody else; each makes the choice once when it starts.
enum class Language { English, Japanese };

// `ja`, `ja_JP.UTF-8` and the like give Japanese; everything else English.
Language LanguageOfLocale(std::string_view localeName);
// The language of the locale the user runs under: the first of LC_ALL,
// LC_MESSAGES and LANG that is set.
Language UserLanguage();

}  // namespace eb
