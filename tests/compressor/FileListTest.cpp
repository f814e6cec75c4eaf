// How a run gathers its files from names and directories.
#include <gtest/gtest.h>

#include "CompressorTestSupport.h"
#include "FileList.h"

namespace compressortest {
namespace {

namespace fs = std::filesystem;
using compressor::FileList;
using ebtest::TempDir;
using ebtest::WriteBytes;

// Adds every name in order to a FileList with the given take rule, and returns what it gathered.
std::vector<std::string> Gathered(FileList::Take take, const std::vector<std::string>& names) {
    FileList list(take);
    for (const std::string& name : names) list.Add(name);
    return list.files();
}

// Links met while walking a directory are skipped. That covers a link back to "book", which would
// otherwise loop, and a link to a file already reached.
TEST(FileList, LinksBelowADirectoryArePassedOver) {
    TempDir dir;
    const std::string root = dir.path().string();
    WriteBytes(dir / "book/data/honmon", {1});
    fs::create_directory_symlink(dir / "book", dir / "book/data/up");  // a loop
    fs::create_symlink(dir / "book/data/honmon", dir / "book/alias");
    EXPECT_EQ(Gathered(FileList::Take::AllFiles, {root + "/book"}),
              std::vector<std::string>{root + "/book/data/honmon"});
    // A link named directly is taken as given.
    EXPECT_EQ(Gathered(FileList::Take::AllFiles, {root + "/book/alias"}),
              std::vector<std::string>{root + "/book/alias"})
        << "named on its own, a link is taken";
}

// Inside directories, CompressedFiles keeps only names ending in .ebz in any case, so "c" and
// "d.ebz.bak" are left out. A file named directly is kept whatever its suffix.
TEST(FileList, UncompressingTakesOnlyCompressedFilesFromDirectories) {
    TempDir dir;
    const std::string root = dir.path().string();
    for (const char* name : {"a.ebz", "b.EBZ", "c", "d.ebz.bak"}) WriteBytes(dir / "book" / name, {1});
    WriteBytes(dir / "named", {1});
    EXPECT_EQ(Gathered(FileList::Take::CompressedFiles, {root + "/book", root + "/named"}),
              (std::vector<std::string>{root + "/book/a.ebz", root + "/book/b.EBZ", root + "/named"}));
}

// A missing name is kept so the run can report it later, but naming it twice lists it once.
TEST(FileList, NameThatDoesNotExistIsListedSoTheRunCanReportIt) {
    EXPECT_EQ(Gathered(FileList::Take::AllFiles, {"/no/such/file", "/no/such/file"}),
              std::vector<std::string>{"/no/such/file"});
}

}  // namespace
}  // namespace compressortest
