#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ebtest {

// A fresh directory under the system's temporary folder, removed with its
// contents when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
// What a command printed on stdout and on stderr, and its exit status as the
// shell reports it (a program killed by a signal: 128 + the signal's number;
// -1 when the shell itself did not exit).
struct CommandRun {
    int exitStatus;
    std::string output;
    std::string errors = {};
};
// Runs `command` through the shell.
CommandRun RunCommand(const std::string& command);

// Builds the FreePWING book of the fixture folder `sourceDir` into `outdir`.
// Empty on success, else what went wrong with the script's output. A machine
// without FreePWING fails here on purpose: the bootstrap script installs it.
std::string BuildFreePwingBook(const std::filesystem::path& sourceDir, const std::filesystem::path& outdir);

// Deterministic bytes that compress somewhat, like dictionary text does.
std::vector<uint8_t> SampleBytes(size_t size, uint32_t seed = 1);

}  // namespace ebtest
