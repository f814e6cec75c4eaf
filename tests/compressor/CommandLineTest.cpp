// The compressor without its window: what it prints, what it does to the
// files it is given, and how it ends.
#include <gtest/gtest.h>

#include <sstream>

#include "CommandLine.h"
#include "CompressorTestSupport.h"
#include "Ebzip.h"
#include "ResultLines.h"

namespace compressortest {
namespace {

namespace fs = std::filesystem;
using compressor::Language;
using compressor::MessageId;
using ebtest::ReadBytes;
using ebtest::TempDir;
using ebtest::WriteBytes;

// Builds the expected result line for one compressed file. The share is the new size times 100
// divided by the old size, truncated, so 10000 bytes packed to 2600 show 26%. It divides by
// `from`, so the empty file's line below is written out in full.
std::string DoneLine(const std::string& path, size_t from, size_t to) {
    return path + " has been compressed from " + std::to_string(from) + " bytes to " + std::to_string(to) +
           " bytes (" + std::to_string(to * 100 / from) + "%)\n";
}

TEST(CommandLine, BatchWalksDirectoriesAsTheWindowDoes) {
    TempDir dir;
    const std::string root = dir.path().string();
    const std::vector<uint8_t> honmon = ebtest::SampleBytes(10000);
    const std::vector<uint8_t> kept = NoiseBytes(3000);
    WriteBytes(dir / "book/honmon", honmon);
    // An empty file two directories down is still found and compressed.
    WriteBytes(dir / "book/deep/er/gaiji", {});
    // Only a directory named exactly Recycled is passed over: its file stays as it is and is not
    // counted.
    WriteBytes(dir / "book/Recycled/thrown", {1});
    // The lower-case recycled directory is walked like any other, so its noise file is compressed.
    WriteBytes(dir / "book/recycled/kept", kept);
    // The trailing slash on the directory is not doubled in the printed paths, and two jobs still
    // print the lines in one fixed order.
    const Outcome run = RunProgram({"--batch", "--level", "1", "--jobs", "2", root + "/book/"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The expected sizes come from the reference encoder at the same level, so the program must
    // produce exactly as many bytes.
    const size_t honmonSize = ebmake::EncodeEbzip(honmon, 1).size();
    const size_t keptSize = ebmake::EncodeEbzip(kept, 1).size();
    // Lines come sorted by path, deep/er/gaiji before honmon before recycled/kept. The empty file
    // grows to 24 bytes and shows 0%, and the closing line counts the three compressed files.
    EXPECT_EQ(run.out, root + "/book/deep/er/gaiji has been compressed from 0 bytes to 24 bytes (0%)\n" +
                           DoneLine(root + "/book/honmon", 10000, honmonSize) +
                           DoneLine(root + "/book/recycled/kept", 3000, keptSize) +
                           "All 3 files have been processed.\n");
    // Each compressed original is gone and only its .ebz is left, while Recycled/thrown keeps its
    // name and gets no .ebz beside it.
    EXPECT_EQ(NamesIn(dir / "book"), (std::set<std::string>{"deep", "deep/er", "deep/er/gaiji.ebz", "honmon.ebz",
                                                             "Recycled", "Recycled/thrown", "recycled",
                                                             "recycled/kept.ebz"}));
    // Reading through the plain name honmon gets the original bytes back from honmon.ebz.
    EXPECT_EQ(ReadThroughBookFile(dir / "book/honmon"), honmon);
}

// --best packs every slice with libdeflate at its highest level: smaller
// than the default at every level, and read back byte for byte as the
// default's files are, slices that do not shrink kept as they stand;
// without it the files stay what they always were.
TEST(CommandLine, BestPacksSmallerAndReadsTheSame) {
    std::vector<uint8_t> honmon = ebtest::SampleBytes(300000);
    const std::vector<uint8_t> noise = NoiseBytes(40000);
    // 40000 noise bytes placed at offset 100000 make a run of slices that cannot shrink, so both
    // ways of packing must store some slices as they are.
    honmon.insert(honmon.begin() + 100000, noise.begin(), noise.end());
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        TempDir dir;
        WriteBytes(dir / "default/honmon", honmon);
        WriteBytes(dir / "best/honmon", honmon);
        const std::string levelText = std::to_string(level);
        // The same bytes are compressed once by default and once with --best, in separate
        // directories so the two outputs do not collide.
        ASSERT_EQ(RunProgram({"--batch", "--level", levelText, (dir / "default/honmon").string()}).status, 0);
        const Outcome best = RunProgram({"--batch", "--best", "--level", levelText, (dir / "best/honmon").string()});
        ASSERT_EQ(best.status, 0) << best.err;
        const uintmax_t defaultSize = fs::file_size(dir / "default/honmon.ebz");
        // Without --best the size must equal the reference encoder's at this level.
        EXPECT_EQ(defaultSize, ebmake::EncodeEbzip(honmon, level).size());
        // --best must be strictly smaller, not merely no larger.
        EXPECT_LT(fs::file_size(dir / "best/honmon.ebz"), defaultSize);
        EXPECT_EQ(ReadThroughBookFile(dir / "best/honmon"), honmon);
        EXPECT_EQ(ReadThroughBookFile(dir / "default/honmon"), honmon);
    }
}

TEST(CommandLine, BatchCountsWhatWasNotProcessed) {
    struct Case {
        Language language;
        std::string lines;
    };
    // Each language's expected output uses %/ to stand for the directory. The files are given as
    // c, b.EBZ, a, but the lines come back sorted by path.
    for (const Case& c :
         {Case{Language::English,
               "%/a has been compressed from 100 bytes to 52 bytes (52%)\n"
               "The file %/b.EBZ could not be compressed.\n"
               "The file %/c could not be compressed.\n"
               "1 file has been processed, but 2 files have NOT been processed.\n"},
          Case{Language::Japanese,
               "%/a は圧縮されました。 100 バイト → 52 バイト (52%)\n"
               "ファイル %/b.EBZ を圧縮できませんでした。\n"
               "ファイル %/c を圧縮できませんでした。\n"
               "1ﾌｧｲﾙが処理されましたが、2ﾌｧｲﾙは処理できませんでした。\n"}}) {
        TempDir dir;
        const std::string root = dir.path().string();
        // A file of 100 identical bytes, which the expected line shows packed to 52 bytes (52%).
        WriteBytes(dir / "a", std::vector<uint8_t>(100, 'a'));
        // An upper-case .EBZ suffix is still refused as already compressed. The file c is never
        // created, so it is reported missing.
        WriteBytes(dir / "b.EBZ", {1});
        const Outcome run = RunProgram({"--batch", root + "/c", root + "/b.EBZ", root + "/a"}, c.language);
        std::string expected = c.lines;
        // Only the % of each %/ is replaced by the directory, so "%/a" becomes root + "/a". The
        // "(52%)" share has no slash after its % and is left alone.
        for (size_t at; (at = expected.find("%/")) != std::string::npos;) expected.replace(at, 1, root);
        // Any file not processed makes the exit status 1, even though one file succeeded.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, expected);
        // Each file not processed says why.
        EXPECT_EQ(run.err, c.language == Language::English
                               ? "Error: The file " + root + "/b.EBZ is already compressed\n"
                                 "Error: Unable to find the file " + root + "/c\n"
                               : "ｴﾗｰ: ﾌｧｲﾙ " + root + "/b.EBZ は既に圧縮されています\n"
                                 "ｴﾗｰ: ﾌｧｲﾙ " + root + "/c が見つかりません\n");
    }
}

TEST(CommandLine, EachFileOnceInTheListsOrder) {
    TempDir dir;
    const std::string root = dir.path().string();
    // Four empty files whose names differ in letter case.
    for (const char* name : {"b", "A", "a", "C"}) WriteBytes(dir / name, {});
    // b is named directly and again through the directory, and A is named through root/./A; each
    // file must still print only one line.
    const Outcome run = RunProgram({"--batch", root + "/b", root, root + "/./A"});
    std::vector<std::string> order;
    std::istringstream lines(run.out);
    // Keeps the first word of each line: the file's path, or All on the closing line.
    for (std::string line; std::getline(lines, line);) order.push_back(line.substr(0, line.find(' ')));
    // Files are ordered by name ignoring letter case (b before C), with A ahead of a, and no path
    // repeats. ./A is printed as a plain /A.
    EXPECT_EQ(order, (std::vector<std::string>{root + "/A", root + "/a", root + "/b", root + "/C", "All"}));
}

TEST(CommandLine, EmptyListIsToldAndIsNoFailure) {
    TempDir dir;
    fs::create_directories(dir / "nothing/Recycled");
    // The only file sits inside Recycled, which is skipped, leaving nothing to do.
    WriteBytes(dir / "nothing/Recycled/x", {1});
    const Outcome run = RunProgram({"--batch", (dir / "nothing").string()});
    // Having nothing to do exits with 0 and prints only the information line, on the error stream.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Information: There are no files to be processed.\n");
}

TEST(CommandLine, UncompressTurnsABookBack) {
    TempDir dir;
    const std::string root = dir.path().string();
    const std::vector<uint8_t> honmon = ebtest::SampleBytes(30000);
    WriteBytes(dir / "book/honmon", honmon);
    WriteBytes(dir / "book/gaiji", NoiseBytes(500));
    // The book is compressed first so that both .ebz files exist with known sizes.
    ASSERT_EQ(RunProgram({"--batch", "--level", "3", root + "/book"}).status, 0);
    const auto gaijiSize = fs::file_size(dir / "book/gaiji.ebz");
    const auto honmonSize = fs::file_size(dir / "book/honmon.ebz");
    const Outcome run = RunProgram({"--uncompress", root + "/book"});
    EXPECT_EQ(run.status, 0);
    // Uncompressing prints the compressed size first, and its share is that size times 100 over
    // the restored size. gaiji comes before honmon in path order.
    EXPECT_EQ(run.out, root + "/book/gaiji.ebz has been uncompressed from " + std::to_string(gaijiSize) +
                           " bytes to 500 bytes (" + std::to_string(gaijiSize * 100 / 500) + "%)\n" + root +
                           "/book/honmon.ebz has been uncompressed from " + std::to_string(honmonSize) +
                           " bytes to 30000 bytes (" + std::to_string(honmonSize * 100 / 30000) + "%)\n" +
                           "All 2 files have been processed.\n");
    EXPECT_EQ(ReadBytes(dir / "book/honmon"), honmon);
    EXPECT_EQ(ReadBytes(dir / "book/gaiji"), NoiseBytes(500));
    // Each .ebz is removed once its contents are restored.
    EXPECT_EQ(NamesIn(dir / "book"), (std::set<std::string>{"gaiji", "honmon"}));
}

TEST(CommandLine, UncompressRefusesADamagedFile) {
    TempDir dir;
    std::vector<uint8_t> file = ebmake::EncodeEbzip(ebtest::SampleBytes(5000), 0);
    // Byte 14 is the first byte of the stored checksum (the --info test reads the checksum from
    // bytes 14 to 17), so flipping it makes the data disagree with the header.
    file[14] ^= 0xFF;
    WriteBytes(dir / "X.ebz", file);
    const Outcome run = RunProgram({"--uncompress", (dir / "X.ebz").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: The data of the compressed file " + (dir / "X.ebz").string() +
                           " does not match its size and checksum\n");
    // The refused file stays, and no partial output is left beside it.
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X.ebz"});
}

TEST(CommandLine, InfoShowsHeaderSlicesAndStoredShare) {
    TempDir dir;
    std::vector<uint8_t> bytes = ebtest::SampleBytes(5000);
    const std::vector<uint8_t> noise = NoiseBytes(2048);
    // Bytes 2048 to 4095, exactly the second 2048-byte slice at level 0, become noise, so that
    // slice is stored rather than deflated.
    std::copy(noise.begin(), noise.end(), bytes.begin() + 2048);
    // The third argument sets the modification time to 86400 seconds, which is shown below as one
    // day after the epoch.
    const std::vector<uint8_t> file = ebmake::EncodeEbzip(bytes, 0, 86400);
    WriteBytes(dir / "X.ebz", file);
    const Outcome run = RunProgram({"--info", (dir / "X.ebz").string()});
    EXPECT_EQ(run.status, 0);
    char checksum[16];
    // The checksum is printed from header bytes 14 to 17 in file order.
    std::snprintf(checksum, sizeof checksum, "0x%02x%02x%02x%02x", file[14], file[15], file[16], file[17]);
    // 5000 bytes in 2048-byte slices make 3 slices (2048, 2048 and 904 bytes), indexed by 4
    // entries; 1 stored slice out of 3 shows as 33%.
    EXPECT_EQ(run.out, (dir / "X.ebz").string() + ":\n" +
                           "  mode: 1\n"
                           "  level: 0 (slices of 2048 bytes)\n"
                           "  size: 5000 bytes\n"
                           "  compressed size: " + std::to_string(file.size()) + " bytes\n" +
                           "  checksum: " + checksum + " (Adler-32)\n" +
                           "  modified: 1970-01-02 00:00:00 UTC (86400)\n"
                           "  index: 4 entries of 2 bytes\n"
                           "  slices: 3\n"
                           "  stored slices: 1 (33%)\n");
    // --info only reads the file and leaves it unchanged.
    EXPECT_EQ(ReadBytes(dir / "X.ebz"), file);
}

TEST(CommandLine, InfoFailsOnAFileItCannotRead) {
    TempDir dir;
    // A five-byte file cannot hold a header that reaches byte 17, so it is rejected as not
    // compressed.
    WriteBytes(dir / "X.ebz", {'E', 'B', 'Z', 'i', 'p'});
    const Outcome run = RunProgram({"--info", (dir / "X.ebz").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: The file " + (dir / "X.ebz").string() + " is not a compressed file\n");
}

TEST(CommandLine, UsageErrorsExitWithTwoAndTouchNothing) {
    TempDir dir;
    const std::string file = (dir / "X").string();
    WriteBytes(dir / "X", {1, 2, 3});
    // Each argument list is refused before any file is touched: no mode or no file; a level
    // outside 0 to 3, or one missing its number (the file name is then taken as the number); a
    // jobs count of 0, of 65, or with trailing text; two modes at once; and options that do not go
    // with the chosen mode or are unknown.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {file},
        {"--batch"},
        {"--batch", "--level", "4", file},
        {"--batch", "--level=-1", file},
        {"--batch", "--level", file},
        {"--batch", "--jobs", "0", file},
        {"--batch", "--jobs=65", file},
        {"--batch", "--jobs", "2x", file},
        {"--batch", "--info", file},
        {"--uncompress", "--level", "1", file},
        {"--uncompress", "--best", file},
        {"--batch", "--fast", file},
        {"--info", "--force", file},
        {"--force", file},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string shown;
        for (const std::string& argument : arguments) shown += argument + " ";
        SCOPED_TRACE(shown);
        const Outcome run = RunProgram(arguments);
        // Usage errors exit with 2 and print only on the error stream, and X stays the only name
        // in the directory.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
        EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X"});
    }
}

TEST(CommandLine, HelpExplainsEveryMode) {
    for (const Language language : {Language::English, Language::Japanese}) {
        const Outcome run = RunProgram({"--help"}, language);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // The help text in both languages must name every option and the Recycled rule.
        for (const char* option : {"--batch", "--force", "--level", "--jobs", "--best", "--uncompress", "--info", "Recycled"})
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

TEST(CommandLine, OptionsMayFollowTheFilesAndDashesEndThem) {
    TempDir dir;
    WriteBytes(dir / "-x", std::vector<uint8_t>(5000, 'z'));
    const fs::path current = fs::current_path();
    // The working directory is switched so that -x is a relative name that looks like an option.
    fs::current_path(dir.path());
    // -- ends the options, so both -x and --level=2 are taken as file names.
    const Outcome run = RunProgram({"--batch", "--", "-x", "--level=2"});
    // Restored right after the run, before the temporary directory it points into is removed at
    // the end of the test.
    fs::current_path(current);
    EXPECT_EQ(run.status, 1) << "after --, --level=2 is a file name, and there is no such file";
    EXPECT_TRUE(fs::exists(dir / "-x.ebz"));
    EXPECT_EQ(ReadBytes(dir / "-x.ebz")[5], 0x10);
}

// The share in the result line is taken in 64 bits and truncated.
TEST(ResultLines, PercentageOfLargeAndEmptyFiles) {
    struct Case {
        int64_t from, to;
        const char* share;
    };
    // 60000000 × 100 is 6000000000, beyond 32 bits. For 3 to 2, 200 / 3 = 66 after truncation. A
    // 0-byte original shows 0% instead of dividing by zero.
    for (const Case c : {Case{1000, 250, "(25%)"}, Case{100000000, 60000000, "(60%)"}, Case{3, 2, "(66%)"},
                         Case{0, 24, "(0%)"}}) {
        const std::string line = compressor::FileDoneLine(Language::English, MessageId::VerbCompress, "f", c.from, c.to);
        // FileDoneLine ends its line with \r\n, whereas the command-line output in the tests above
        // ends with \n.
        EXPECT_TRUE(line.ends_with(std::string(c.share) + "\r\n")) << line;
    }
}

// The share is the compressed size's part of the original in both
// directions: uncompressing a file compressed to 25% reports 25%.
TEST(ResultLines, UncompressingReportsTheSameShare) {
    // When uncompressing the roles swap: 250 compressed bytes over 1000 restored gives 250 × 100 /
    // 1000 = 25.
    const std::string line = compressor::FileDoneLine(Language::English, MessageId::VerbUncompress, "f.ebz", 250, 1000);
    EXPECT_EQ(line, "f.ebz has been uncompressed from 250 bytes to 1000 bytes (25%)\r\n");
}

TEST(ResultLines, EnglishCountsOneFileInTheSingular) {
    const struct {
        int64_t processed, failed;
        const char* english;
        const char* japanese;
    } cases[] = {
        {1, 0, "1 file has been processed.", "全1ファイルが処理されました。"},
        {3, 0, "All 3 files have been processed.", "全3ファイルが処理されました。"},
        {1, 1, "1 file has been processed, but 1 file has NOT been processed.", "1ﾌｧｲﾙが処理されましたが、1ﾌｧｲﾙは処理できませんでした。"},
        {0, 2, "0 files have been processed, but 2 files have NOT been processed.", "0ﾌｧｲﾙが処理されましたが、2ﾌｧｲﾙは処理できませんでした。"},
        {1, 2, "1 file has been processed, but 2 files have NOT been processed.", "1ﾌｧｲﾙが処理されましたが、2ﾌｧｲﾙは処理できませんでした。"},
        {2, 1, "2 files have been processed, but 1 file has NOT been processed.", "2ﾌｧｲﾙが処理されましたが、1ﾌｧｲﾙは処理できませんでした。"},
    };
    // English writes "1 file" in the singular, and uses "All" only for more than one file with
    // none failed. Japanese keeps 全 for any run with no failure and switches to half-width
    // katakana once a file fails.
    for (const auto& c : cases) {
        EXPECT_EQ(compressor::ClosingLine(Language::English, c.processed, c.failed), std::string(c.english) + "\r\n");
        EXPECT_EQ(compressor::ClosingLine(Language::Japanese, c.processed, c.failed), std::string(c.japanese) + "\r\n");
    }
}

TEST(CommandLine, VersionAndUsageErrorsInTheRunsLanguage) {
    const Outcome version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version line starts with the program's name and a 0. version, and carries a build note.
    EXPECT_TRUE(version.out.starts_with("VarnelwickEBCompressor 0.")) << version.out;
    EXPECT_NE(version.out.find(" (built 20"), std::string::npos) << version.out;
    EXPECT_EQ(version.err, "");
    // Usage errors are prefixed with the program name and point to --help; an unknown option is
    // named as it was given.
    const Outcome english = RunProgram({"--batch", "--fast", "X"});
    EXPECT_EQ(english.err, "VarnelwickEBCompressor: unknown option --fast (see VarnelwickEBCompressor --help)\n");
    // The same kind of error follows the run's language: here an out-of-range level, reported in
    // Japanese.
    const Outcome japanese = RunProgram({"--batch", "--level", "9", "X"}, Language::Japanese);
    EXPECT_EQ(japanese.err,
              "VarnelwickEBCompressor: --level には 0 から 3 までの数を指定してください (VarnelwickEBCompressor --help)\n");
}

// Without --batch the program opens its window; where there is no display
// to open it on it says so instead of failing inside the toolkit.
TEST(Program, WithoutADisplayItAsksForBatch) {
    TempDir dir;
    WriteBytes(dir / "X", {1, 2, 3});
    // The built program is run through the shell, with both paths in single quotes.
    const std::string program = " '" EB_COMPRESSOR_PATH "' '" + (dir / "X").string() + "'";
    // env -u clears every display variable and the locale overrides LC_ALL and LC_MESSAGES, so
    // only each case's LANG picks the language.
    const std::string clean = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES ";
    const struct {
        std::string environment;
        std::string message;
    } cases[] = {
        {"LANG=C.UTF-8", "no display available; use --batch"},
        {"LANG=C.UTF-8 DISPLAY=:54321", "no display available; use --batch"},
        {"LANG=ja_JP.UTF-8", "ディスプレイがありません。--batch を使ってください"},
    };
    // Setting DISPLAY to :54321 must still end in the same message as having no display at all.
    for (const auto& c : cases) {
        const ebtest::CommandRun run = ebtest::RunCommand(clean + c.environment + program);
        // Each case exits with 2, prints nothing on standard output, and creates no .ebz for X.
        EXPECT_EQ(run.exitStatus, 2) << c.environment;
        EXPECT_EQ(run.output, "") << c.environment;
        EXPECT_EQ(run.errors, "VarnelwickEBCompressor: " + c.message + "\n") << c.environment;
        EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X"});
    }
}

}  // namespace
}  // namespace compressortest
