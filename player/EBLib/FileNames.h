#pragma once
#include <filesystem>
#include <optional>

namespace eb {

// Books written on other systems spell their file names in either case
// ("CATALOGS", "catalog", "DATA/HONMON", "start"). Finds the existing path
// whose components equal `path`'s without regard to ASCII case; an exact
// match is preferred. nullopt when there is none.
std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& path);

// The data file the reader opens for `path`: the regular file itself or,
// failing that, its EBZIP copy with ".ebz" appended, found without regard to
// case. nullopt when there is neither.
std::optional<std::filesystem::path> FindDataFile(const std::filesystem::path& path);

// Whether there is such a file.
bool DataFileExists(const std::filesystem::path& path);

}  // namespace eb
