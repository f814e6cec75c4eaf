#pragma once
#include <cstdint>
#include <string>

#include "Messages.h"

namespace compressor {

// The lines a run leaves in the window's results box and on the command
// line's standard output, ending in "\r\n" as the results box wants them.
// `verb` is VerbCompress or VerbUncompress.
std::string FileDoneLine(Language language, MessageId verb, const std::string& path, int64_t from, int64_t to);
std::string FileFailedLine(Language language, MessageId verb, const std::string& path);
std::string ClosingLine(Language language, int64_t processed, int64_t failed);

}  // namespace compressor
