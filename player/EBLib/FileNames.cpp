#include "FileNames.h"

#include <strings.h>

#include <system_error>

namespace eb {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> FindChildIgnoringCase(const fs::path& directory, const fs::path& name) {
    std::error_code ec;
    fs::path exact = directory / name;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    const std::string wanted = name.string();
    for (fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (strcasecmp(candidate.c_str(), wanted.c_str()) == 0) return directory / it->path().filename();
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> FindIgnoringCase(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    fs::path found = path.root_path();
    for (const fs::path& part : path.relative_path()) {
        if (part == "." || part == "..") {
            found /= part;
            continue;
        }
        auto child = FindChildIgnoringCase(found, part);
        if (!child) return std::nullopt;
        found = std::move(*child);
    }
    return found;
}

bool IsRegularFileIgnoringCase(const fs::path& path) {
    std::error_code ec;
    auto found = FindIgnoringCase(path);
    return found && fs::is_regular_file(*found, ec);
}

bool DataFileExists(const fs::path& path) {
    fs::path compressed = path;
    compressed += ".ebz";
    return IsRegularFileIgnoringCase(path) || IsRegularFileIgnoringCase(compressed);
}

}  // namespace eb
