// The compressor never loses or replaces what the user has: not an X.ebz or
// an X already there, not a file saved anew while it was compressed, not the
// data of a run killed at any moment; and what it cannot walk or will not
// touch is said, and counted as not processed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "CommandLine.h"
#include "CompressorTestSupport.h"
#include "Ebzip.h"
#include "ResultLines.h"

namespace compressortest {
namespace {

namespace fs = std::filesystem;
using compressor::Language;
using ebtest::ReadBytes;
using ebtest::TempDir;
using ebtest::WriteBytes;

std::string Failed(const std::string& path, const char* verb = "compress") {
    return "The file " + path + " could not be " + verb + "ed.\n";
}

// A file's bytes, or none when it is gone (so that one case of a table
// failing does not end the others).
std::vector<uint8_t> BytesAt(const fs::path& file) { return fs::exists(file) ? ReadBytes(file) : std::vector<uint8_t>{}; }

// What stands at a name, whatever it is, compared whole.
struct Standing {
    enum class Kind { Missing, File, Link, Directory } kind = Kind::Missing;
    std::vector<uint8_t> bytes;  // a file's
    std::string detail;          // a link's target; a directory's names
    fs::perms permissions = fs::perms::none;
    bool operator==(const Standing&) const = default;
};

Standing At(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    Standing standing;
    standing.permissions = status.permissions();
    if (fs::is_symlink(status)) {
        standing.kind = Standing::Kind::Link;
        standing.detail = fs::read_symlink(path).string();
    } else if (fs::is_directory(status)) {
        standing.kind = Standing::Kind::Directory;
        for (const std::string& name : NamesIn(path)) standing.detail += name + "\n";
    } else if (fs::exists(status)) {
        standing.kind = Standing::Kind::File;
        standing.bytes = ReadBytes(path);
    }
    return standing;
}

// The things that may already stand at the name a run writes.
struct Obstacle {
    const char* what;
    std::function<void(const fs::path& at, const TempDir& dir)> make;
    bool replaceable;  // by --force
};

const Obstacle kObstacles[] = {
    {"another file", [](const fs::path& at, const TempDir&) { WriteBytes(at, std::vector<uint8_t>(777, 'e')); }, true},
    {"a read-only file",
     [](const fs::path& at, const TempDir&) {
         WriteBytes(at, std::vector<uint8_t>(777, 'r'));
         fs::permissions(at, fs::perms::owner_read | fs::perms::group_read);
     },
     true},
    {"a compressed copy of other data",
     [](const fs::path& at, const TempDir&) { WriteBytes(at, ebmake::EncodeEbzip(ebtest::SampleBytes(3000, 2), 0)); },
     true},
    {"a link to a directory",
     [](const fs::path& at, const TempDir& dir) {
         WriteBytes(dir / "elsewhere/inside", {1, 2, 3});
         fs::create_directory_symlink(dir / "elsewhere", at);
     },
     true},
    {"a dangling link", [](const fs::path& at, const TempDir& dir) { fs::create_symlink(dir / "nowhere", at); }, true},
    {"a directory", [](const fs::path& at, const TempDir&) { WriteBytes(at / "inside", {4, 5}); }, false},
};

// The two ways a run goes: what it reads, what it writes and how it says
// that it cannot create the latter.
struct Direction {
    const char* option;
    const char* reads;
    const char* writes;
    const char* cannotCreate;
};

const Direction kDirections[] = {
    {"--batch", "X", "X.ebz", "Unable to create the compressed file "},
    {"--uncompress", "X.ebz", "X", "Unable to create the file "},
};

TEST(NoDataLoss, WhatStandsAtTheNameWrittenIsReplacedOnlyWithForce) {
    const std::vector<uint8_t> plain = ebtest::SampleBytes(5000);
    const std::vector<uint8_t> compressed = ebmake::EncodeEbzip(plain, 0);
    for (const Direction& direction : kDirections) {
        const bool batch = std::string(direction.option) == "--batch";
        for (const Obstacle& obstacle : kObstacles) {
            for (const bool force : {false, true}) {
                SCOPED_TRACE(std::string(direction.option) + ", " + obstacle.what + (force ? ", --force" : ""));
                TempDir dir;
                const std::string source = (dir / direction.reads).string();
                const std::string target = (dir / direction.writes).string();
                WriteBytes(source, batch ? plain : compressed);
                obstacle.make(target, dir);
                const Standing before = At(target);
                const Standing elsewhere = At(dir / "elsewhere");
                std::vector<std::string> arguments = {direction.option, source};
                if (force) arguments.insert(arguments.begin() + 1, "--force");
                const Outcome run = RunProgram(arguments);
                EXPECT_EQ(At(dir / "elsewhere"), elsewhere) << "what a link points to is never touched";
                if (force && obstacle.replaceable) {
                    EXPECT_EQ(run.status, 0);
                    EXPECT_EQ(run.err, "");
                    EXPECT_EQ(NamesIn(dir.path()).count(direction.reads), 0u);
                    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
                    EXPECT_EQ(batch ? ReadThroughBookFile(dir / "X") : BytesAt(target), plain);
                    continue;
                }
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, "Error: " + (force ? direction.cannotCreate + target
                                                      : "The file " + target + " already exists") + "\n");
                EXPECT_EQ(run.out, Failed(source, batch ? "compress" : "uncompress") +
                                       "0 files have been processed, but 1 file has NOT been processed.\n");
                EXPECT_EQ(BytesAt(source), batch ? plain : compressed);
                EXPECT_EQ(At(target), before);
            }
        }
    }
}

// Another program at work on the same files, at the worst moment.
struct Race {
    const char* what;
    bool uncompressing;
    FaultyFileSystem::Fault at;  // the race runs right before this call
    std::function<void(const fs::path& dir)> act;
    const char* message;  // "%" stands for the directory
    std::set<std::string> left;
    const char* changed;  // the file the race changed
    bool inPlace = false;  // written into (else saved anew)
};

const std::vector<uint8_t> kSavedAnew(4321, 'n');

void SaveAnew(const fs::path& file) {
    WriteBytes(file.string() + ".new", kSavedAnew);
    fs::rename(file.string() + ".new", file);
}

// Writes into the file as it is, without a new name or a new size.
constexpr std::string_view kWrittenIn = "changed";
constexpr size_t kWrittenAt = 100;

void WriteInPlace(const fs::path& file) {
    const int fd = open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, kWrittenIn.data(), kWrittenIn.size(), kWrittenAt), static_cast<ssize_t>(kWrittenIn.size()));
    close(fd);
}

const Race kRaces[] = {
    {"X saved anew while it is read", false, {Operation::Read, Role::Source, 2},
     [](const fs::path& dir) { SaveAnew(dir / "X"); },
     "Error: The file %/X was changed while it was being processed; it has been kept\n", {"X"}, "X"},
    {"X written to while it is read", false, {Operation::Read, Role::Source, 2},
     [](const fs::path& dir) { WriteInPlace(dir / "X"); },
     "Error: The file %/X was changed while it was being processed; it has been kept\n", {"X"}, "X", true},
    {"X saved anew once X.ebz is in place", false, {Operation::Status, Role::Source, 3},
     [](const fs::path& dir) { SaveAnew(dir / "X"); },
     "Error: The file %/X was changed while it was being processed; it has been kept\n", {"X"}, "X"},
    {"X.ebz made while X is compressed", false, {Operation::Link, Role::Output, 1},
     [](const fs::path& dir) { WriteBytes(dir / "X.ebz", kSavedAnew); },
     "Error: The file %/X.ebz already exists\n", {"X", "X.ebz"}, "X.ebz"},
    {"X made while X.ebz is uncompressed", true, {Operation::Link, Role::Output, 1},
     [](const fs::path& dir) { WriteBytes(dir / "X", kSavedAnew); }, "Error: The file %/X already exists\n",
     {"X", "X.ebz"}, "X"},
    {"X.ebz saved anew while it is uncompressed", true, {Operation::Status, Role::Source, 2},
     [](const fs::path& dir) { SaveAnew(dir / "X.ebz"); },
     "Error: The file %/X.ebz was changed while it was being processed; it has been kept\n", {"X.ebz"}, "X.ebz"},
};

TEST(NoDataLoss, WhatAnotherProgramDoesMeanwhileIsKept) {
    const std::vector<uint8_t> plain = ebtest::SampleBytes(5000);
    const std::vector<uint8_t> compressed = ebmake::EncodeEbzip(plain, 0);
    for (const Race& race : kRaces) {
        SCOPED_TRACE(race.what);
        TempDir dir;
        const fs::path source = dir / (race.uncompressing ? "X.ebz" : "X");
        WriteBytes(source, race.uncompressing ? compressed : plain);
        FaultyFileSystem files(race.at, [&] { race.act(dir.path()); });
        const Outcome run =
            RunProgram({race.uncompressing ? "--uncompress" : "--batch", source.string()}, Language::English, &files);
        std::string message = race.message;
        message.replace(message.find('%'), 1, dir.path().string());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(NamesIn(dir.path()), race.left);
        std::vector<uint8_t> written = plain;
        std::copy(kWrittenIn.begin(), kWrittenIn.end(), written.begin() + kWrittenAt);
        EXPECT_EQ(BytesAt(dir / race.changed), race.inPlace ? written : kSavedAnew);
        if (source.filename() != race.changed && race.left.contains(source.filename().string())) {
            EXPECT_EQ(BytesAt(source), race.uncompressing ? compressed : plain);
        }
    }
}

// The program itself, with the preloaded fault library.
Outcome RunWithFaults(const std::string& faults, const std::string& arguments, const TempDir& dir) {
    const fs::path err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
    const ebtest::CommandRun run = ebtest::RunCommand("{ env LD_PRELOAD='" EB_FAULT_SHIM_PATH
                                                      "' ASAN_OPTIONS=verify_asan_link_order=0 " +
                                                      faults + " '" EB_COMPRESSOR_PATH "' " + arguments + " 2>'" +
                                                      err.string() + "'; }");
    const std::vector<uint8_t> message = fs::exists(err) ? ReadBytes(err) : std::vector<uint8_t>{};
    fs::remove(err);
    return {run.exitStatus, run.output, std::string(message.begin(), message.end())};
}

bool MakesUnnamedFiles(const fs::path& directory) {
    const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

// Killed at any moment, a run leaves X whole and nothing half-written: no
// temporary file, and an X.ebz only when it is complete.
TEST(NoDataLoss, AKilledRunLeavesNothingBehind) {
    const struct {
        const char* moment;
        std::set<std::string> left;
    } cases[] = {
        {"write:1", {"X"}},    // the room for the header
        {"write:3", {"X"}},    // the first slices
        {"write:20", {"X"}},   // further in
        {"fsync:1", {"X"}},    // complete, not yet named
        {"linkat:1", {"X"}},   // about to be named
        {"unlink:1", {"X", "X.ebz"}},  // named; X about to go
    };
    const std::vector<uint8_t> source = ebtest::SampleBytes(100000);
    if (!MakesUnnamedFiles(fs::temp_directory_path()))
        GTEST_SKIP() << "this file system keeps the temporary file's name; the next test covers that";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        TempDir dir;
        WriteBytes(dir / "X", source);
        const Outcome run =
            RunWithFaults(std::string("FAULT_KILL_AT=") + c.moment, "--batch --jobs 2 '" + (dir / "X").string() + "'", dir);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(NamesIn(dir.path()), c.left);
        EXPECT_EQ(ReadBytes(dir / "X"), source);
        if (c.left.contains("X.ebz")) {
            fs::rename(dir / "X", dir / "kept");
            EXPECT_EQ(ReadThroughBookFile(dir / "X"), source);
        }
    }
}

// Where files cannot be made without a name, a killed run leaves its named
// temporary file; the next run over the folder says so and leaves it alone.
TEST(NoDataLoss, ATemporaryFileLeftByAKilledRunIsReportedAndNotCompressed) {
    TempDir dir;
    const std::vector<uint8_t> source = ebtest::SampleBytes(100000);
    WriteBytes(dir / "book/X", source);
    const std::string book = (dir / "book").string();
    const Outcome killed = RunWithFaults("FAULT_NO_TMPFILE=1 FAULT_KILL_AT=write:5", "--batch '" + book + "'", dir);
    EXPECT_NE(killed.status, 0);
    std::set<std::string> names = NamesIn(dir / "book");
    ASSERT_EQ(names.size(), 2u);
    names.erase("X");
    const std::string leftover = *names.begin();
    ASSERT_TRUE(compressor::IsLeftoverTemporary(leftover)) << leftover;
    const std::vector<uint8_t> leftoverBytes = ReadBytes(dir / "book" / leftover);

    for (const char* mode : {"--batch", "--uncompress"}) {
        SCOPED_TRACE(mode);
        const Outcome next = RunProgram({mode, book});
        EXPECT_EQ(next.status, 1);
        EXPECT_EQ(next.err, "Error: The file " + book + "/" + leftover +
                                " was left by an interrupted run and has not been processed; remove it\n");
        EXPECT_EQ(next.out.substr(0, next.out.find('\n') + 1),
                  Failed(book + "/" + leftover, std::string(mode) == "--batch" ? "compress" : "uncompress"));
        EXPECT_EQ(ReadBytes(dir / "book" / leftover), leftoverBytes);
    }
    // X was compressed and uncompressed beside it.
    EXPECT_EQ(NamesIn(dir / "book"), (std::set<std::string>{"X", leftover}));
    EXPECT_EQ(ReadBytes(dir / "book/X"), source);
}

TEST(NoDataLoss, AFolderThatCannotBeReadIsAnErrorForThatFolder) {
    for (const char* mode : {"--batch", "--uncompress"}) {
        SCOPED_TRACE(mode);
        const bool batch = std::string(mode) == "--batch";
        TempDir dir;
        const std::string book = (dir / "book").string();
        const std::vector<uint8_t> honmon = ebtest::SampleBytes(300);
        WriteBytes(dir / "book/honmon", batch ? honmon : ebmake::EncodeEbzip(honmon, 0));
        if (!batch) fs::rename(dir / "book/honmon", dir / "book/honmon.ebz");
        WriteBytes(dir / "book/locked/gaiji.ebz", {1});
        const Outcome run = RunWithFaults("FAULT_DENY_FOLDER=locked", std::string(mode) + " '" + book + "'", dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Error: Unable to read the folder " + book + "/locked\n");
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), Failed(book + "/locked", batch ? "compress" : "uncompress"));
        EXPECT_NE(run.out.find("1 file has been processed, but 1 file has NOT been processed."), std::string::npos);
        EXPECT_EQ(ReadBytes(dir / "book/locked/gaiji.ebz"), (std::vector<uint8_t>{1}));
    }
}

// Makes `depth` folders one inside the other, each named "d", with a file at
// the bottom: far deeper than a path can name at once.
void MakeDeepTree(const fs::path& root, int depth) {
    fs::create_directory(root);
    int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(mkdirat(folder, "d", 0755), 0);
        const int down = openat(folder, "d", O_RDONLY | O_DIRECTORY);
        close(folder);
        folder = down;
        ASSERT_GE(folder, 0);
    }
    const int file = openat(folder, "bottom", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    close(folder);
}

// Removes what MakeDeepTree made, which std::filesystem cannot name; rm
// walks by relative steps too.
void RemoveDeepTree(const fs::path& root) { std::system(("rm -rf '" + root.string() + "'").c_str()); }

TEST(NoDataLoss, AFolderTooDeepToOpenIsAnErrorForThatFolder) {
    constexpr int kDepth = 3000;
    TempDir dir;
    WriteBytes(dir / "top", {7});
    MakeDeepTree(dir / "deep", kDepth);
    const Outcome run = RunProgram({"--batch", dir.path().string()});
    // The first folder whose path reaches the limit is the one reported.
    std::string tooDeep = (dir / "deep").string();
    while (tooDeep.size() < PATH_MAX) tooDeep += "/d";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: The path of the folder " + tooDeep + " is too long to open\n");
    EXPECT_NE(run.out.find(dir.path().string() + "/top has been compressed"), std::string::npos);
    EXPECT_NE(run.out.find("1 file has been processed, but 1 file has NOT been processed."), std::string::npos);
    RemoveDeepTree(dir / "deep");
}

}  // namespace
}  // namespace compressortest
