/*
 * Declares the navigate command's entry point and the usage text that describes it. Navigate takes
 * the command's arguments and a notifier and returns the exit status. The usage text lists the
 * steps the command accepts and the tab-separated line it prints after each one.
 */
#pragma once
#include <string>
#include <vector>

namespace ebquery {

// Only a declaration is needed here, because Navigate takes the notifier by reference.
class StderrNotifier;

// The first line is the synopsis. The indented lines under it explain the options and the columns
// of the printed line.
inline constexpr const char* kNavigateUsage =
    "  navigate DIR --book B --position P [--height H] [--steps \"down 3,up 1,page-down 2,back,forward\"]\n"
    "                       show the entry at P in a window H pixels high (default\n"
    "                       300), then take the steps: down/up N line steps,\n"
    "                       page-down/page-up N pages, back, forward (N defaults\n"
    "                       to 1, each of the N is a step) and show Q (the entry\n"
    "                       at Q, as a click on a reference shows it). After the\n"
    "                       first showing and after every step prints the vertical\n"
    "                       position, the content height, the position of the\n"
    "                       entry at the top of the window, the history state and\n"
    "                       the number of entries laid out, separated by tabs\n";

// `ebquery navigate`: the exit status.
int Navigate(const std::vector<std::string>& arguments, StderrNotifier& notifier);

}  // namespace ebquery
