// A run that fails at any step tells the user in their language and leaves
// the files exactly as they were: the source intact, an earlier X.ebz
// untouched, and nothing half-written.
#include <gtest/gtest.h>

#include "CompressorTestSupport.h"

namespace compressortest {
namespace {

using compressor::Language;
using ebtest::ReadBytes;
using ebtest::TempDir;
using ebtest::WriteBytes;

// Which name the message shows: none, the source X, the target X.ebz, or
// the temporary file the compressed data is in until it is complete (its
// name, or the pattern of its name when it has none or making it failed).
enum class Shown { Nothing, Source, Target, Temporary, TemporaryPattern };

// The compressed file is written without a name, or where the file system
// cannot do that, under a temporary name.
enum class Temporaries { Unnamed, Named, Either };

struct FaultCase {
    const char* step;
    FaultyFileSystem::Fault fault;
    const char* english;
    const char* japanese;
    Shown shown;
    Temporaries only = Temporaries::Either;
};

// A 5000-byte file at level 0 has three slices. The source is read four
// times (the last read finds its end). The compressed file gets room for the
// header and the index, the three slices, then the header and the index.
// The source's name is looked at when the run starts and again before the
// result takes the place of the earlier X.ebz.
const FaultCase kFaults[] = {
    {"status", {Operation::Status, Role::Source, 1}, "Unable to find the file %s", "ﾌｧｲﾙ %s が見つかりません",
     Shown::Source},
    {"open source", {Operation::OpenForReading, Role::Source, 1}, "Unable to open the file %s",
     "ﾌｧｲﾙ %s がｵｰﾌﾟﾝできません", Shown::Source},
    {"create unnamed file", {Operation::CreateUnnamed, Role::Output, 1}, "Unable to create the temporary file %s",
     "ﾃﾝﾎﾟﾗﾘﾌｧｲﾙ %s を作成できません", Shown::TemporaryPattern, Temporaries::Unnamed},
    {"no temporary name left", {Operation::CreateUnique, Role::Output, 1, EEXIST},
     "Unable to generate a temporary file name", "ﾃﾝﾎﾟﾗﾘﾌｧｲﾙ名を生成できません", Shown::Nothing, Temporaries::Named},
    {"create temporary", {Operation::CreateUnique, Role::Output, 1}, "Unable to create the temporary file %s",
     "ﾃﾝﾎﾟﾗﾘﾌｧｲﾙ %s を作成できません", Shown::TemporaryPattern, Temporaries::Named},
    {"room for the header", {Operation::Write, Role::Output, 1, ENOSPC},
     "Unable to write the header data to the file %s", "ﾍｯﾀﾞﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません", Shown::Target},
    {"room for the index", {Operation::Write, Role::Output, 2, ENOSPC},
     "Unable to write the index data to the file %s", "ｲﾝﾃﾞｯｸｽﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません", Shown::Target},
    {"read first slice", {Operation::Read, Role::Source, 1},
     "An error occurred while reading data from the file %s",
     "ﾌｧｲﾙ %s からﾃﾞｰﾀを読み込み中にｴﾗｰが発生しました", Shown::Source},
    {"read end of source", {Operation::Read, Role::Source, 4},
     "An error occurred while reading data from the file %s",
     "ﾌｧｲﾙ %s からﾃﾞｰﾀを読み込み中にｴﾗｰが発生しました", Shown::Source},
    {"write first slice", {Operation::Write, Role::Output, 3, ENOSPC},
     "Unable to write the compressed data to the file %s", "圧縮ﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません", Shown::Target},
    {"write last slice", {Operation::Write, Role::Output, 5, ENOSPC},
     "Unable to write the compressed data to the file %s", "圧縮ﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません", Shown::Target},
    {"close source", {Operation::Close, Role::Source, 1}, "Unable to close the file %s", "ﾌｧｲﾙ %s をｸﾛｰｽﾞできません",
     Shown::Source},
    {"back to the start", {Operation::Rewind, Role::Output, 1}, "Unable to seek the temporary file %s",
     "ﾃﾝﾎﾟﾗﾘﾌｧｲﾙ %s のｼｰｸに失敗しました", Shown::Temporary},
    {"write header", {Operation::Write, Role::Output, 6, ENOSPC}, "Unable to write the header data to the file %s",
     "ﾍｯﾀﾞﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません", Shown::Target},
    {"write index", {Operation::Write, Role::Output, 7, ENOSPC}, "Unable to write the index data to the file %s",
     "ｲﾝﾃﾞｯｸｽﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません", Shown::Target},
    {"flush", {Operation::Flush, Role::Output, 1, EIO}, "Unable to write the compressed data to the file %s",
     "圧縮ﾃﾞｰﾀをﾌｧｲﾙ %s に書き込めません", Shown::Target},
    {"source looked at again", {Operation::Status, Role::Source, 2},
     "The file %s was changed while it was being processed; it has been kept",
     "ﾌｧｲﾙ %s は処理中に変更されたため、そのまま残しました", Shown::Source},
    {"link beside the target", {Operation::Link, Role::Output, 1}, "Unable to create the compressed file %s",
     "圧縮ﾌｧｲﾙ %s を作成できません", Shown::Target, Temporaries::Unnamed},
    {"rename over the target", {Operation::Rename, Role::Output, 1}, "Unable to create the compressed file %s",
     "圧縮ﾌｧｲﾙ %s を作成できません", Shown::Target},
};

std::string Expected(const char* pattern, const std::string& name) {
    std::string text = pattern;
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

// Each case in both languages, with one packing thread and with two, with
// and without files that have no name. An earlier X.ebz is there, and the
// run may replace it: a failure leaves it as it was all the same.
class FaultInjection : public testing::TestWithParam<std::tuple<Language, unsigned, Temporaries>> {};

TEST_P(FaultInjection, EveryStepFailsCleanly) {
    const auto [language, jobs, temporaries] = GetParam();
    const std::vector<uint8_t> source = ebtest::SampleBytes(5000);
    const std::vector<uint8_t> earlier(777, 'e');
    for (const FaultCase& c : kFaults) {
        if (c.only != Temporaries::Either && c.only != temporaries) continue;
        SCOPED_TRACE(c.step);
        TempDir dir;
        WriteBytes(dir / "X", source);
        WriteBytes(dir / "X.ebz", earlier);
        FaultyFileSystem files(c.fault);
        if (temporaries == Temporaries::Named) files.WithoutUnnamedFiles();
        const CompressionResult run =
            CompressFile(dir / "X", 0, jobs, &files, language, compressor::Existing::Replace);
        EXPECT_EQ(run.result, -1);
        EXPECT_EQ(run.sourceSize, 0);
        const std::string pattern = (dir / ".X.ebz-XXXXXX").string();
        const std::string names[] = {"", (dir / "X").string(), (dir / "X.ebz").string(),
                                     files.outputName().empty() ? pattern : files.outputName(), pattern};
        ASSERT_EQ(run.notices.size(), 1u);
        EXPECT_EQ(run.notices[0].caption, language == Language::English ? "Error" : "ｴﾗｰ");
        EXPECT_EQ(run.notices[0].icon, eb::NoticeIcon::Error);
        EXPECT_EQ(run.notices[0].text,
                  Expected(language == Language::English ? c.english : c.japanese, names[static_cast<int>(c.shown)]));
        EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"X", "X.ebz"}));
        EXPECT_EQ(ReadBytes(dir / "X"), source);
        EXPECT_EQ(ReadBytes(dir / "X.ebz"), earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesJobsAndTemporaries, FaultInjection,
                         testing::Combine(testing::Values(Language::English, Language::Japanese),
                                          testing::Values(1u, 2u),
                                          testing::Values(Temporaries::Unnamed, Temporaries::Named)));

// Once X.ebz is complete, a source that will not go is no loss: both files
// stay whole and the file counts as not processed.
// So is a close that fails once the flushed X.ebz has its name.
TEST(SourceRemoval, FailureLeavesTheSourceBesideACompleteResult) {
    const struct {
        const char* step;
        FaultyFileSystem::Fault fault;
        const char* message;
        const char* name;
    } cases[] = {
        {"remove source", {Operation::Remove, Role::Source, 1}, "Unable to delete the file %s", "X"},
        {"close result", {Operation::Close, Role::Output, 1, EIO}, "Unable to close the file %s", "X.ebz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TempDir dir;
        const std::vector<uint8_t> source = ebtest::SampleBytes(5000);
        WriteBytes(dir / "X", source);
        FaultyFileSystem files(c.fault);
        const CompressionResult run = CompressFile(dir / "X", 0, 1, &files);
        EXPECT_EQ(run.result, -1);
        ASSERT_EQ(run.notices.size(), 1u);
        EXPECT_EQ(run.notices[0].text, Expected(c.message, (dir / c.name).string()));
        EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"X", "X.ebz"}));
        EXPECT_EQ(ReadBytes(dir / "X"), source);
        std::filesystem::rename(dir / "X", dir / "kept");
        EXPECT_EQ(ReadThroughBookFile(dir / "X"), source);
    }
}

}  // namespace
}  // namespace compressortest
