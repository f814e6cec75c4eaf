/*
 * Declares the search command's entry point together with its usage text. Search takes the
 * command's arguments and a notifier and returns the exit status: 0 with hits, 1 without, and 2 on
 * errors, as the usage text states.
 */
#pragma once
#include <string>
#include <vector>

namespace ebquery {

class StderrNotifier;

// The usage lines: the synopsis first, then the indented explanation of the methods, the output
// line and the exit statuses.
inline constexpr const char* kSearchUsage =
    "  search DIR --book B --method M [--group NAME=TITLE1,TITLE2...]... [--json]\n"
    "         [--no-ending-correction] [--no-compound] [--no-readings]\n"
    "         [--no-base-forms] [--] WORD\n"
    "                       search WORD in subbook or group B with method M (exact,\n"
    "                       prefix, suffix, keyword, headword-keyword, fulltext,\n"
    "                       menu, imagemenu, auto, or a method code); one line per\n"
    "                       hit: SUBBOOK<TAB>TEXTPOS<TAB>HEADINGPOS<TAB>HEADING, or\n"
    "                       with --json the method used and the hits; --group\n"
    "                       names a group of subbooks (by title) that --book can\n"
    "                       search; exit 0 with hits, 1 with none, 2 on errors\n"
    "                       or damaged book data\n";

// `ebquery search`: the exit status.
int Search(const std::vector<std::string>& arguments, StderrNotifier& notifier);

}  // namespace ebquery
