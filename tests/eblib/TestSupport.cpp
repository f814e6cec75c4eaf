/*
 * Helpers for the tests: a scratch directory that deletes itself, whole-file byte reading and
 * writing, a shell runner that captures stdout and stderr, a book build through a script beside
 * the fixture folder, and repeatable sample bytes. RunCommand keeps stderr in a TempDir and reads
 * it back with ReadBytes, and BuildFreePwingBook reads its log the same way. File access failures
 * throw std::runtime_error, while the two command helpers report failure through their return
 * values.
 */
#include "TestSupport.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include <fstream>
#include <random>
#include <stdexcept>

namespace ebtest {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "ebtest-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of a
    // std::string rather than a temporary path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // path_ is set only after mkdtemp succeeded; if the constructor throws, no destructor runs and
    // nothing is removed.
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, even when the directory is
    // already gone or a file cannot be removed.
    fs::remove_all(path_, ec);
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One stream check covers both a failed open and a short write, because a failed open leaves
    // the stream in a failed state.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Stdout comes through the pipe; stderr goes to a file, read when the
// command has ended, so that a command filling one stream never waits for
// the test to drain the other.
CommandRun RunCommand(const std::string& command) {
    const TempDir scratch;
    const fs::path errors = scratch / "stderr";
    // The braces make the redirection apply to the whole command, even a compound one, and the
    // newline before the closing brace ends a last command that has no semicolon.
    FILE* pipe = popen(("{ " + command + "\n} 2>'" + errors.string() + "'").c_str(), "r");
    // popen failure is reported as exit status -1 with empty output and empty errors.
    if (!pipe) return {-1, ""};
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    // The stderr file may not exist if the shell never got as far as the redirection.
    const std::vector<uint8_t> written = fs::exists(errors) ? ReadBytes(errors) : std::vector<uint8_t>{};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, std::string(written.begin(), written.end())};
}

std::string BuildFreePwingBook(const fs::path& sourceDir, const fs::path& outdir) {
    // The log sits beside the output folder, e.g. outdir /tmp/a/book gives /tmp/a/book.log.
    const fs::path log = outdir.parent_path() / (outdir.filename().string() + ".log");
    const fs::path script = sourceDir.parent_path() / "build-freepwing-book.sh";
    const std::string command = "sh '" + script.string() + "' '" + sourceDir.string() + "' '" + outdir.string() +
                                "' >'" + log.string() + "' 2>&1";
    // std::system returns 0 only when the shell exits with status 0.
    if (std::system(command.c_str()) == 0) return "";
    const std::vector<uint8_t> output = fs::exists(log) ? ReadBytes(log) : std::vector<uint8_t>{};
    return "FreePWING could not build the book from " + sourceDir.string() + ":\n" +
           std::string(output.begin(), output.end());
}

std::vector<uint8_t> SampleBytes(size_t size, uint32_t seed) {
    // Words from a small vocabulary with random bytes mixed in: compressible,
    // but not so much that every slice shrinks to nothing.
    static const char* const kWords[] = {"dictionary ", "entry ", "\x1f\x02", "\x24\x22\x24\x24", "reference ",
                                         "\x30\x21\x30\x22", "heading ", "\x1f\x09\x00\x02"};
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        // About one step in eight adds a single random byte instead of a word.
        if (random() % 8 == 0) {
            bytes.push_back(static_cast<uint8_t>(random()));
            continue;
        }
        const std::string word = kWords[random() % std::size(kWords)];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    // The last word can overshoot, so the result is trimmed to exactly size bytes; a size of 0
    // gives an empty vector.
    bytes.resize(size);
    return bytes;
}

}  // namespace ebtest
