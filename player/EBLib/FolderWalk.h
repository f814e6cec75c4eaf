#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Notifier.h"

namespace eb {

// A folder the walk has reached.
struct WalkedFolder {
    const std::string& path;                // the root as given, then "/name" for each step down
    const std::vector<std::string>& names;  // every entry of the folder but "." and ".."
};

enum class WalkResult { Done, Stopped, Cancelled };

// Visits `root` and every folder below it, depth first, the subfolders of
// each in name order. A symbolic link to a folder is followed unless that
// folder is already part of the walk (below the root, below a link followed
// earlier, or on the way down to the link), so a link loop, or two links to
// one place, visit it once.
// The work a folder costs does not grow with its depth: each is opened from
// its parent, and a folder's descriptor is let go while its subfolders are
// walked, so few stay open however deep the tree is. Memory holds the
// folders on the way down and their subfolders still to visit.
// `visit` returns false to stop the walk (Stopped); `progress` is asked
// before each folder below the root (Cancelled).
WalkResult WalkFolders(const std::filesystem::path& root, const std::function<bool(const WalkedFolder&)>& visit,
                       Progress* progress = nullptr);

}  // namespace eb
