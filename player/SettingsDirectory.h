#pragma once
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace eb {

inline constexpr const char* kPlayerSettingsFolder = "Varnelwick EB Player";

// The value of "--settings-dir DIR" or "--settings-dir=DIR" among the
// program's arguments (the program's name first), if given.
std::optional<std::filesystem::path> SettingsDirArgument(std::span<const std::string> arguments);

// The directory of the running program file.
std::filesystem::path ProgramDirectory();

// The shared data of an installed program (the sample dictionary), found
// beside the program as the install rules place it; none for a program that
// runs from its build tree.
std::optional<std::filesystem::path> InstalledDataDirectory(const std::filesystem::path& programDirectory);

// Where the settings files live: the directory given on the command line;
// else the program's directory when the program may write there and is not
// an installed one (root may write to /usr/bin, but settings do not belong
// there); else
// `folderName` in the user's configuration directory ($XDG_CONFIG_HOME, or
// ~/.config), made when missing.
std::filesystem::path ChooseSettingsDirectory(const std::optional<std::filesystem::path>& given,
                                              const std::filesystem::path& programDirectory,
                                              std::string_view folderName = kPlayerSettingsFolder);

}  // namespace eb
