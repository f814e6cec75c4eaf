/*
 * Converts UTF-8 text from the string tables into QString, either a given view or the window text
 * or message looked up for a language.
 */
#pragma once
#include <QString>

#include <string_view>

#include "Messages.h"

namespace compressor {

// The string tables hold UTF-8.
inline QString QtText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

inline QString QtText(Language language, WindowText text) { return QtText(WindowTextOf(language, text)); }
inline QString QtText(Language language, MessageId id) { return QtText(MessageText(language, id)); }

}  // namespace compressor
