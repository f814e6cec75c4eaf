/*
 * Declares the usage text of the sound command and a Sound function that takes the command's
 * arguments and a StderrNotifier and returns an exit status. The usage names the exit statuses: 1
 * for a missing sound, 2 for bad arguments or an unreadable clip.
 */
#pragma once
#include <string>
#include <vector>

namespace ebquery {

class StderrNotifier;

inline constexpr const char* kSoundUsage =
    "  sound DIR --book B --position P [--index N] -o FILE.wav\n"
    "                       decode the N-th sound (from 1, default 1) of the entry\n"
    "                       at P as the viewer plays it and write it as a WAVE\n"
    "                       file; exit 1 when the entry has no such sound, 2 on\n"
    "                       bad arguments or a clip that cannot be read\n";

// `ebquery sound`: the exit status.
int Sound(const std::vector<std::string>& arguments, StderrNotifier& notifier);

}  // namespace ebquery
