// What FileCompressor writes, value by value, and what it does to the files
// around it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include "ByteOrder.h"
#include "CompressorTestSupport.h"
#include "Ebzip.h"

namespace compressortest {
namespace {

namespace fs = std::filesystem;
using format::ReadBigEndian;
using ebtest::ReadBytes;
using ebtest::TempDir;
using ebtest::WriteBytes;

// Holds the bytes of an .ebz file. Field reads a 4-byte big-endian header value at a byte offset.
// Entry reads index entry i, `width` bytes wide. The index starts at byte 22, right after the
// header, so with 2-byte entries entry 1 sits at bytes 24–25.
struct Ebz {
    std::vector<uint8_t> bytes;
    uint32_t Field(size_t offset) const { return static_cast<uint32_t>(ReadBigEndian(&bytes[offset], 4)); }
    uint64_t Entry(size_t i, unsigned width) const { return ReadBigEndian(&bytes[22 + i * width], width); }
};

// The header stores the source's modification time in 32 bits at offset 18, so the seconds are cut
// to uint32_t to match. A failed stat is reported as a test failure and leaves `status` zeroed, so
// 0 comes back.
uint32_t ModificationTime(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(stat(file.c_str(), &status), 0);
    return static_cast<uint32_t>(status.st_mtime);
}

// Half text, half noise: some slices deflate, some are stored.
std::vector<uint8_t> MixedBytes(size_t size) {
    // The noise overwrites the middle half. For a size of 100000, bytes 25000 to 74999 are noise
    // and the quarters on either side stay sample text.
    std::vector<uint8_t> bytes = ebtest::SampleBytes(size, 3);
    const std::vector<uint8_t> noise = NoiseBytes(size / 2, 5);
    std::copy(noise.begin(), noise.end(), bytes.begin() + static_cast<std::ptrdiff_t>(size / 4));
    return bytes;
}

// With no bytes there are no slices, so the index holds only the end entry. That makes 22 header
// bytes plus one 2-byte entry, which points at 24, the end of the file.
TEST(FileCompressor, EmptyFileBecomesHeaderAndOneEntry) {
    TempDir dir;
    WriteBytes(dir / "X", {});
    const uint32_t mtime = ModificationTime(dir / "X");
    ASSERT_EQ(CompressFile(dir / "X", 2).result, 0);
    const Ebz ebz{ReadBytes(dir / "X.ebz")};
    // This is the magic, then 0x12 for level 2 with 1 in the high nibble. The damage cases below
    // reject 0x14 and 0x01 in that byte. Then come eight zero bytes, of which bytes 10–13 hold the
    // size, here 0.
    const std::vector<uint8_t> expectedStart = {'E', 'B', 'Z', 'i', 'p', 0x12, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(ebz.bytes.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(ebz.bytes.begin(), ebz.bytes.begin() + 14), expectedStart);
    // Adler-32 starts at 1, and no data leaves it there.
    EXPECT_EQ(ebz.Field(14), 1u) << "Adler-32 of nothing";
    EXPECT_EQ(ebz.Field(18), mtime);
    EXPECT_EQ(ebz.Entry(0, 2), 24u);
}

// The entry width follows the source size. Up to 65535 takes 2 bytes, up to 16777215 takes 3, and
// beyond that 4. Level 3 cuts 16384-byte slices, and there is one entry per slice plus an end
// entry. For example, 65536 bytes make 4 slices and 5 entries of 3 bytes, so entry 0 is 22 + 15 =
// 37.
TEST(FileCompressor, IndexWidthFollowsTheSize) {
    struct Case {
        size_t size;
        unsigned width;
    };
    for (const Case c : {Case{65535, 2}, Case{65536, 3}, Case{16777215, 3}, Case{16777216, 4}}) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        std::vector<uint8_t> bytes(c.size, 0);
        bytes[c.size / 2] = 7;
        WriteBytes(dir / "X", bytes);
        // The arguments are level 3 and two jobs.
        ASSERT_EQ(CompressFile(dir / "X", 3, 2).result, 0);
        const Ebz ebz{ReadBytes(dir / "X.ebz")};
        // The slice count is rounded up, plus one end entry.
        const size_t entries = (c.size + 16383) / 16384 + 1;
        EXPECT_EQ(ebz.Field(10), c.size);
        EXPECT_EQ(ebz.Entry(0, c.width), 22 + entries * c.width);
        // The last entry marks the end of the file, so nothing follows the final slice.
        EXPECT_EQ(ebz.Entry(entries - 1, c.width), ebz.bytes.size());
        EXPECT_EQ(ReadThroughBookFile(dir / "X"), bytes);
    }
}

// Level 0 cuts 2048-byte slices, so 5000 bytes start slices at 0, 2048 and 4096. The third slice
// holds 904 real bytes and 1144 zero bytes of fill (904 + 1144 = 2048), and the fill is packed
// with it.
TEST(FileCompressor, LastSliceIsFilledWithZerosBeforeItIsPacked) {
    TempDir dir;
    const std::vector<uint8_t> bytes = ebtest::SampleBytes(5000);
    WriteBytes(dir / "X", bytes);
    ASSERT_EQ(CompressFile(dir / "X", 0).result, 0);
    const Ebz ebz{ReadBytes(dir / "X.ebz")};
    EXPECT_EQ(ebz.Entry(0, 2), 22u + 4 * 2) << "four entries for three slices";
    EXPECT_EQ(ebz.Entry(3, 2), ebz.bytes.size());
    EXPECT_EQ(ebz.Field(14), adler32(adler32(0, nullptr, 0), bytes.data(), 5000)) << "checksum leaves the fill out";

    // The buffer is prefilled with 0xEE, so any zeros counted below must come from decoding.
    std::vector<uint8_t> third(2048, 0xEE);
    uLongf length = third.size();
    const uint64_t start = ebz.Entry(2, 2);
    // The third slice is a zlib stream running from its own entry to the next.
    ASSERT_EQ(uncompress(third.data(), &length, &ebz.bytes[start], ebz.Entry(3, 2) - start), Z_OK);
    ASSERT_EQ(length, 2048u);
    EXPECT_TRUE(std::equal(third.begin(), third.begin() + 904, bytes.begin() + 4096));
    EXPECT_EQ(std::count(third.begin() + 904, third.end(), 0), 1144);
}

// Noise at level 1 does not shrink, so each 4096-byte slice is copied raw. Its entry gap then
// equals the slice length exactly, and that equal gap is what marks a slice as stored.
TEST(FileCompressor, SliceThatDoesNotShrinkIsStoredAsItIs) {
    TempDir dir;
    const std::vector<uint8_t> bytes = NoiseBytes(3 * 4096);
    WriteBytes(dir / "X", bytes);
    ASSERT_EQ(CompressFile(dir / "X", 1).result, 0);
    const Ebz ebz{ReadBytes(dir / "X.ebz")};
    for (size_t slice = 0; slice < 3; ++slice) {
        const uint64_t start = ebz.Entry(slice, 2);
        EXPECT_EQ(ebz.Entry(slice + 1, 2) - start, 4096u);
        EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(slice * 4096),
                               bytes.begin() + static_cast<std::ptrdiff_t>((slice + 1) * 4096),
                               ebz.bytes.begin() + static_cast<std::ptrdiff_t>(start)));
    }
}

// The project's own encoder writes the format from its definition; the
// compressor has to agree with it to the byte, and the viewer's file layer
// has to read it back.
TEST(FileCompressor, WritesWhatTheFormatPrescribesAtEveryLevel) {
    struct Content {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cases cover an odd length, pure noise, a mix, a single byte, and a length that is a
    // whole number of slices at every level (16384 × 3 is also a multiple of 2048, 4096 and 8192).
    const Content contents[] = {{"text", ebtest::SampleBytes(70001)},
                                {"noise", NoiseBytes(20000)},
                                {"mixed", MixedBytes(100000)},
                                {"one byte", {0x41}},
                                {"whole slices", ebtest::SampleBytes(16384 * 3)}};
    for (int level = 0; level <= 3; ++level) {
        for (const Content& content : contents) {
            SCOPED_TRACE(std::string(content.name) + " at level " + std::to_string(level));
            TempDir dir;
            WriteBytes(dir / "X", content.bytes);
            // The time is taken before compressing so the encoder below can be given the same
            // header value.
            const uint32_t mtime = ModificationTime(dir / "X");
            const CompressionResult run = CompressFile(dir / "X", level);
            ASSERT_EQ(run.result, 0);
            EXPECT_TRUE(run.notices.empty());
            const std::vector<uint8_t> written = ReadBytes(dir / "X.ebz");
            EXPECT_EQ(written, ebmake::EncodeEbzip(content.bytes, level, mtime));
            EXPECT_EQ(ReadThroughBookFile(dir / "X"), content.bytes);
            EXPECT_EQ(run.sourceSize, static_cast<int64_t>(content.bytes.size()));
            EXPECT_EQ(run.compressedSize, static_cast<int64_t>(written.size()));
            // The source is removed and only the compressed file remains.
            EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X.ebz"});
        }
    }
}

TEST(FileCompressor, AnyNumberOfJobsWritesTheSameBytes) {
    // Every copy gets one shared modification time. Otherwise the header bytes at offset 18 could
    // differ between runs and hide a real difference in the slices.
    const fs::file_time_type kSameTime = fs::file_time_type::clock::now();
    const std::vector<uint8_t> bytes = MixedBytes(300000);
    for (int level = 0; level <= 3; ++level) {
        std::vector<uint8_t> single;
        // A single job runs first, so `single` is filled before any run with more jobs is compared
        // against it.
        for (unsigned jobs : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", jobs " + std::to_string(jobs));
            TempDir dir;
            WriteBytes(dir / "X", bytes);
            fs::last_write_time(dir / "X", kSameTime);
            ASSERT_EQ(CompressFile(dir / "X", level, jobs).result, 0);
            const std::vector<uint8_t> written = ReadBytes(dir / "X.ebz");
            if (jobs == 1)
                single = written;
            else
                EXPECT_EQ(written, single);
        }
    }
}

// Memory grows with the slices read but not yet written; that number must
// stay small and must not grow with the file.
TEST(FileCompressor, ReadsOnlyAFewSlicesAheadPerJob) {
    for (unsigned jobs : {1u, 2u, 4u}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        // At level 0 this is 2000 slices, far more than the read-ahead limit allows, so a reader
        // that took in the whole file would be caught.
        WriteBytes(dir / "X", ebtest::SampleBytes(2000 * 2048));
        FaultyFileSystem files;
        ASSERT_EQ(CompressFile(dir / "X", 0, jobs, &files).result, 0);
        // FaultyFileSystem reports the largest number of slices that were read but not yet written
        // at any one time.
        EXPECT_LE(files.readsAheadAtMost(), static_cast<int>(4 * jobs)) << "four slices per thread";
    }
}

// The suffix is matched without regard to case, and a bare ".ebz" is refused as well. The file is
// left alone and no notice is posted, only the result -1.
TEST(FileCompressor, RefusesNamesEndingInEbzWithoutAWord) {
    for (const char* name : {"X.ebz", "X.EBZ", "X.eBz", ".ebz", "辞書.Ebz"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        WriteBytes(dir / name, {1, 2, 3});
        const CompressionResult run = CompressFile(dir / name, 0);
        EXPECT_EQ(run.result, -1);
        EXPECT_TRUE(run.notices.empty());
        EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{name});
        EXPECT_EQ(ReadBytes(dir / name), (std::vector<uint8_t>{1, 2, 3}));
    }
}

// Only the exact suffix ".ebz" counts. A longer suffix, a missing dot or a shorter suffix gets
// ".ebz" added like any other name.
TEST(FileCompressor, CompressesNamesThatOnlyLookAlike) {
    for (const char* name : {"X.ebzz", "Xebz", "X.eb"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        WriteBytes(dir / name, {1, 2, 3});
        ASSERT_EQ(CompressFile(dir / name, 0).result, 0);
        EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{std::string(name) + ".ebz"});
        EXPECT_EQ(ReadThroughBookFile(dir / name), (std::vector<uint8_t>{1, 2, 3}));
    }
}

// The source has no write permission, yet it is still removed after compressing, and the new file
// carries owner write.
TEST(FileCompressor, ReadOnlySourceIsCompressedAndTheResultIsWritable) {
    TempDir dir;
    WriteBytes(dir / "X", ebtest::SampleBytes(10000));
    fs::permissions(dir / "X", fs::perms::owner_read | fs::perms::group_read);
    ASSERT_EQ(CompressFile(dir / "X", 0).result, 0);
    EXPECT_FALSE(fs::exists(dir / "X"));
    EXPECT_NE(fs::status(dir / "X.ebz").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(ReadThroughBookFile(dir / "X"), ebtest::SampleBytes(10000));
}

// The arguments are the path, level 1, one job, no substitute file system, English, and
// Existing::Replace. Replace lets an older X.ebz be overwritten instead of stopping the run.
TEST(FileCompressor, ReplacesAnEarlierCompressedFileWhenTold) {
    TempDir dir;
    WriteBytes(dir / "X.ebz", std::vector<uint8_t>(50000, 'o'));
    WriteBytes(dir / "X", ebtest::SampleBytes(3000));
    ASSERT_EQ(CompressFile(dir / "X", 1, 1, nullptr, compressor::Language::English, compressor::Existing::Replace).result,
              0);
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X.ebz"});
    EXPECT_EQ(ReadThroughBookFile(dir / "X"), ebtest::SampleBytes(3000));
}

// 32 stored slices of 2048 bytes need offsets up to 22 + 66 + 65536, which
// 2-byte entries cannot hold.
TEST(FileCompressor, RefusesAFileWhoseOffsetsOutgrowTheIndex) {
    // 65535 is the largest size that still picks 2-byte entries, so the width cannot grow to fit.
    // The run stops with one notice and the source stays as it was.
    TempDir dir;
    const std::vector<uint8_t> bytes = NoiseBytes(65535);
    WriteBytes(dir / "X", bytes);
    const CompressionResult run = CompressFile(dir / "X", 0);
    EXPECT_EQ(run.result, -1);
    ASSERT_EQ(run.notices.size(), 1u);
    EXPECT_EQ(run.notices[0].text,
              "The file " + (dir / "X").string() + " does not compress enough to fit the index of a compressed file");
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X"});
    EXPECT_EQ(ReadBytes(dir / "X"), bytes);
}

// The 5 extra bytes make 3001 slices at level 0. Progress is in thousandths and is posted only
// when the value changes, so nearly every value from 0 to 1000 appears.
TEST(FileCompressor, ProgressIsPostedOnChangeFromNothingToAll) {
    TempDir dir;
    WriteBytes(dir / "X", ebtest::SampleBytes(3000 * 2048 + 5));
    eb::RecordingNotifier notifier;
    compressor::PosixFileSystem files;
    compressor::FileCompressor compressor({notifier, files, compressor::Language::English, 2});
    ProgressRecorder progress;
    ASSERT_EQ(compressor.Compress((dir / "X").string(), 0, progress), 0);
    ASSERT_GE(progress.values.size(), 900u) << "3001 slices give nearly every thousandth";
    EXPECT_EQ(progress.values.front(), 0);
    EXPECT_EQ(progress.values.back(), 1000);
    // adjacent_find with greater_equal finds any neighbour pair that does not strictly rise, so
    // finding none means no value repeats or falls.
    EXPECT_TRUE(std::adjacent_find(progress.values.begin(), progress.values.end(), std::greater_equal<int>()) ==
                progress.values.end())
        << "each value once, rising";
}

// With no slices, progress stops at 0 and is posted once.
TEST(FileCompressor, EmptyFilePostsZeroOnce) {
    TempDir dir;
    WriteBytes(dir / "X", {});
    eb::RecordingNotifier notifier;
    compressor::PosixFileSystem files;
    compressor::FileCompressor compressor({notifier, files});
    ProgressRecorder progress;
    ASSERT_EQ(compressor.Compress((dir / "X").string(), 0, progress), 0);
    EXPECT_EQ(progress.values, std::vector<int>{0});
}

// A directory in place of a file cannot be opened. One notice is posted and nothing new is
// written.
TEST(FileCompressor, SomethingThatIsNoFileCannotBeOpened) {
    TempDir dir;
    fs::create_directory(dir / "X");
    const CompressionResult run = CompressFile(dir / "X", 0);
    EXPECT_EQ(run.result, -1);
    ASSERT_EQ(run.notices.size(), 1u);
    EXPECT_EQ(run.notices[0].text, "Unable to open the file " + (dir / "X").string());
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X"});
}

// A file that changes while it is read would get a header that does not
// match its slices; the run stops instead.
TEST(FileCompressor, FileThatChangesWhileReadFails) {
    // ReportSizeOff makes the file system report a size that differs from what is actually read.
    // Growth and shrinking both stop the run, with the source kept and no .ebz left behind.
    for (int64_t difference : {+1, -1, +5000}) {
        SCOPED_TRACE(difference);
        TempDir dir;
        WriteBytes(dir / "X", ebtest::SampleBytes(5000));
        FaultyFileSystem files;
        files.ReportSizeOff(difference);
        const CompressionResult run = CompressFile(dir / "X", 0, 1, &files);
        EXPECT_EQ(run.result, -1);
        ASSERT_EQ(run.notices.size(), 1u);
        EXPECT_EQ(run.notices[0].text,
                  "An error occurred while reading data from the file " + (dir / "X").string());
        EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X"});
    }
}

}  // namespace
}  // namespace compressortest
