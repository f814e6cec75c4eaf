// Where the settings files live: the command line, the program's directory,
// or the user's configuration directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "SettingsDirectory.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using ebtest::TempDir;

// Each case pairs an argument list with what SettingsDirArgument should report. The option is
// accepted either as its own word followed by the value or joined to it with "=", and a relative
// value comes back unchanged. A trailing option with no value, a longer option name that merely
// starts the same, and the option in the first slot (the program's name) all give no directory.
TEST(SettingsDirectory, TheCommandLineNamesIt) {
    const std::pair<std::vector<std::string>, std::optional<fs::path>> cases[] = {
        {{"player", "--settings-dir", "/tmp/a"}, fs::path("/tmp/a")},
        {{"player", "--settings-dir=/tmp/b"}, fs::path("/tmp/b")},
        {{"player", "other", "--settings-dir", "rel"}, fs::path("rel")},
        {{"player"}, std::nullopt},
        {{"player", "--settings-dir"}, std::nullopt},
        {{"player", "--settings-directory=/tmp/c"}, std::nullopt},
        {{"--settings-dir=/tmp/d"}, std::nullopt},  // the program's own name is no option
    };
    for (const auto& [arguments, directory] : cases) {
        // Streaming the last argument labels a failure with the case it came from.
        EXPECT_EQ(eb::SettingsDirArgument(arguments), directory) << arguments.back();
    }
}

// Tests here change XDG_CONFIG_HOME and HOME with setenv, so SetUp records both and TearDown puts
// them back before the next test runs; each test also gets its own temporary directory.
class SettingsDirectoryChoice : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = getenv(name);
            // An unset variable is kept as nullopt rather than an empty string, so TearDown can
            // unset it again instead of leaving it set but empty.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    TempDir dir;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The given directory wins even though the program directory (the writable temporary one) would
// also do, and it is created when absent.
TEST_F(SettingsDirectoryChoice, TheGivenDirectoryComesFirstAndIsMade) {
    EXPECT_EQ(eb::ChooseSettingsDirectory(dir / "given", dir.path()), dir / "given");
    EXPECT_TRUE(fs::is_directory(dir / "given"));
}

// With no directory given, a writable program directory is returned as is; the configuration
// directory is neither chosen nor created.
TEST_F(SettingsDirectoryChoice, AWritableProgramDirectoryHoldsTheSettings) {
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    EXPECT_EQ(eb::ChooseSettingsDirectory(std::nullopt, dir.path()), dir.path());
    EXPECT_FALSE(fs::exists(dir / "config"));
}

TEST_F(SettingsDirectoryChoice, AnInstalledProgramKeepsItsSettingsWithTheUser) {
    // As the install rules lay it out, in a directory the test may write to
    // (as root may write to /usr/bin).
    const fs::path bin = dir / "usr" / "bin";
    fs::create_directories(bin);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // The program directory counts as installed only when a share directory with the expected name
    // sits beside its parent's bin; until then a writable bin still holds the settings.
    EXPECT_EQ(eb::InstalledDataDirectory(bin), std::nullopt);
    EXPECT_EQ(eb::ChooseSettingsDirectory(std::nullopt, bin), bin);

    fs::create_directories(dir / "usr" / "share" / "varnelwick-eb");
    EXPECT_EQ(eb::InstalledDataDirectory(bin), dir / "usr" / "share" / "varnelwick-eb");
    EXPECT_EQ(eb::ChooseSettingsDirectory(std::nullopt, bin), dir / "config" / "Varnelwick EB Player");
}

// A path that does not exist stands for a program directory that cannot be written, which forces
// the fallback to the user's configuration directory.
TEST_F(SettingsDirectoryChoice, OtherwiseTheUsersConfigurationDirectory) {
    const fs::path unwritable = dir / "no such program directory";
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    EXPECT_EQ(eb::ChooseSettingsDirectory(std::nullopt, unwritable), dir / "config" / "Varnelwick EB Player");
    EXPECT_TRUE(fs::is_directory(dir / "config" / "Varnelwick EB Player"));

    setenv("HOME", (dir / "home").c_str(), 1);
    // An empty or relative XDG_CONFIG_HOME is ignored like an unset one, leaving HOME/.config; the
    // third argument replaces the default subdirectory name.
    for (const char* configHome : {"", "relative/config"}) {
        setenv("XDG_CONFIG_HOME", configHome, 1);
        EXPECT_EQ(eb::ChooseSettingsDirectory(std::nullopt, unwritable, "Compressor"),
                  dir / "home" / ".config" / "Compressor")
            << configHome;
    }
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(eb::ChooseSettingsDirectory(std::nullopt, unwritable), dir / "home" / ".config" / "Varnelwick EB Player");
}

TEST(SettingsDirectory, TheProgramDirectoryHoldsTheRunningProgram) {
    // ProgramDirectory must be the directory of the running executable, which is the test binary
    // named player_tests.
    EXPECT_TRUE(fs::exists(eb::ProgramDirectory() / "player_tests"));
}

}  // namespace
