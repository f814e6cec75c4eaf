/*
 * Works out where the settings files live. SettingsDirArgument reads the command-line option,
 * ProgramDirectory finds the running executable through /proc/self/exe, and InstalledDataDirectory
 * looks for shared data at a build-configured path beside the program. ChooseSettingsDirectory
 * combines these answers.
 */
#include "SettingsDirectory.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace eb {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSettingsDirOption = "--settings-dir";

fs::path UserConfigDirectory() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base-directory rules require, and
    // ~/.config is used instead.
    if (configHome && fs::path(configHome).is_absolute()) return configHome;
    const char* home = std::getenv("HOME");
    // When HOME is unset, the path is the relative ".config", which resolves against the current
    // directory.
    return fs::path(home ? home : "") / ".config";
}

bool IsWritableDirectory(const fs::path& directory) {
    std::error_code error;
    // The error_code overload keeps is_directory from throwing; a missing path gives false.
    return fs::is_directory(directory, error) && access(directory.c_str(), W_OK) == 0;
}

}  // namespace

std::optional<fs::path> SettingsDirArgument(std::span<const std::string> arguments) {
    // The loop starts at 1 to skip the program's name, and the first matching argument wins.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // A trailing "--settings-dir" with no value after it is passed over, and the search goes
        // on.
        if (argument == kSettingsDirOption && i + 1 < arguments.size()) return fs::path(arguments[i + 1]);
        // The '=' check keeps "--settings-dirx" from matching; "--settings-dir=/a" gives "/a", and
        // "--settings-dir=" gives an empty path.
        if (argument.starts_with(kSettingsDirOption) && argument.substr(kSettingsDirOption.size()).starts_with('=')) {
            return fs::path(argument.substr(kSettingsDirOption.size() + 1));
        }
    }
    return std::nullopt;
}

fs::path ProgramDirectory() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the current directory is used; if that also fails, the result is
    // an empty path.
    return error ? fs::current_path(error) : program.parent_path();
}

std::optional<fs::path> InstalledDataDirectory(const fs::path& programDirectory) {
    std::error_code error;
    // EB_DATA_FROM_BIN is a build-time macro; lexically_normal folds its ".." steps without
    // touching the disk.
    const fs::path data = (programDirectory / EB_DATA_FROM_BIN).lexically_normal();
    if (fs::is_directory(data, error)) return data;
    return std::nullopt;
}

fs::path ChooseSettingsDirectory(const std::optional<fs::path>& given, const fs::path& programDirectory,
                                 std::string_view folderName) {
    std::error_code error;
    if (given) {
        fs::create_directories(*given, error);  // a failure shows when the settings are saved
        return *given;
    }
    if (IsWritableDirectory(programDirectory) && !InstalledDataDirectory(programDirectory)) return programDirectory;
    const fs::path directory = UserConfigDirectory() / folderName;
    fs::create_directories(directory, error);
    return directory;
}

}  // namespace eb
