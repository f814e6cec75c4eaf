#pragma once
#include "Command.h"

// Every ebquery command, each in a file of its own with its help.
namespace ebquery {

extern const Command kLookupCommand;
extern const Command kBooksCommand;
extern const Command kSearchCommand;
extern const Command kShowCommand;
extern const Command kDumpCommand;
extern const Command kCopyrightCommand;
extern const Command kMenuCommand;
extern const Command kGaijiCommand;
extern const Command kGaijiSheetCommand;
extern const Command kRenderCommand;
extern const Command kSoundCommand;
extern const Command kNavigateCommand;

}  // namespace ebquery
