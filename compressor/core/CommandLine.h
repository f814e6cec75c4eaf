#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "Messages.h"

namespace compressor {

// Exit statuses of the program.
inline constexpr int kExitAllProcessed = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

// The compressor without its window:
//   --batch [--level N] [--jobs N] [--best] FILE|DIR...   compress
//   --uncompress FILE.ebz|DIR...                  turn X.ebz back into X
//   --info FILE.ebz|DIR...                        show what a compressed file holds
//   --help
// `arguments` leaves out the program name. Result lines go to `out`,
// messages to `err`; the answer is the exit status.
int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   Language language, FileSystem& files);

// The text --help prints.
std::string HelpText(Language language);

}  // namespace compressor
