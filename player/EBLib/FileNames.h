#pragma once
#include <filesystem>
#include <optional>

namespace eb {

// Books written on other systems spell their file names in either case
// ("CATALOGS", "catalog", "DATA/HONMON", "start"). Finds the existing path
// whose components equal `path`'s without regard to ASCII case; an exact
// match is preferred. nullopt when there is none.
std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& path);

// True when `path` (found without regard to case) is a regular file.
bool IsRegularFileIgnoringCase(const std::filesystem::path& path);

// The data file itself or, failing that, its EBZIP copy with ".ebz" appended.
bool DataFileExists(const std::filesystem::path& path);

}  // namespace eb
