#include "FileNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Descriptor.h"

namespace eb {
namespace fs = std::filesystem;

namespace {

// The entry of the open folder `directory` that equals `name` without regard
// to case.
std::optional<std::string> MatchInFolder(int directory, const std::string& name) {
    const int listing = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return std::nullopt;
    DIR* folder = fdopendir(listing);
    if (!folder) {
        close(listing);
        return std::nullopt;
    }
    std::optional<std::string> match;
    while (const dirent* entry = readdir(folder)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            match = entry->d_name;
            break;
        }
    }
    closedir(folder);
    return match;
}

}  // namespace

std::optional<fs::path> FindIgnoringCase(const fs::path& path) {
    struct stat status {};
    if (path.empty()) return std::nullopt;
    if (stat(path.c_str(), &status) == 0) return path;
    // Most often only the file's own name differs in case, or the file is
    // not there at all: its folder, spelt as asked, answers that at once.
    const fs::path parent = path.parent_path();
    if (path.has_filename() && !parent.empty()) {
        const Descriptor folder(open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder) {
            auto match = MatchInFolder(folder.get(), path.filename().string());
            if (!match) return std::nullopt;
            return parent / *match;
        }
    }
    // Component by component, each looked up in the folder already open: the
    // cost grows with the number of components, not with its square.
    fs::path found = path.root_path();
    Descriptor folder(open(found.empty() ? "." : found.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const fs::path relative = path.relative_path();
    for (auto part = relative.begin(); part != relative.end();) {
        if (!folder) return std::nullopt;
        std::string name = part->string();
        if (name.empty()) break;  // a trailing separator
        if (name != "." && name != ".." && fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            auto match = MatchInFolder(folder.get(), name);
            if (!match) return std::nullopt;
            name = std::move(*match);
        }
        found /= name;
        if (++part != relative.end()) folder = Descriptor(openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return found;
}

std::optional<fs::path> FindDataFile(const fs::path& path) {
    fs::path compressed = path;
    compressed += ".ebz";
    for (const fs::path& name : {path, compressed}) {
        std::error_code ec;
        const auto found = FindIgnoringCase(name);
        if (found && fs::is_regular_file(*found, ec)) return found;
    }
    return std::nullopt;
}

bool DataFileExists(const fs::path& path) { return FindDataFile(path).has_value(); }

}  // namespace eb
