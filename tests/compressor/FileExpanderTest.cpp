// The way back from X.ebz to X, and what it does with damaged files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include "ByteOrder.h"
#include "CompressorTestSupport.h"
#include "EbzipFormat.h"
#include "Ebzip.h"
#include "FileExpander.h"

namespace compressortest {
namespace {

namespace fs = std::filesystem;
using ebtest::ReadBytes;
using ebtest::TempDir;
using ebtest::WriteBytes;

// Collects the run's result, the two sizes the expander reports and every notice it posted.
struct ExpansionResult {
    int result;
    int64_t compressedSize;
    int64_t restoredSize;
    std::vector<eb::RecordingNotifier::Notice> notices;
};

// Runs a FileExpander over the real file system with a notifier that records every notice. The
// sizes are read from the expander after the run.
ExpansionResult Uncompress(const fs::path& file) {
    eb::RecordingNotifier notifier;
    compressor::PosixFileSystem files;
    compressor::FileExpander expander({notifier, files});
    const int result = expander.Uncompress(file.string());
    return {result, expander.compressedSize(), expander.restoredSize(), notifier.notices};
}

// Unlike the 32-bit value in the compressor tests, the full time_t is returned here, so it can be
// compared with the restored time.
time_t ModificationTime(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(stat(file.c_str(), &status), 0);
    return status.st_mtime;
}

// The access time is set to now and the modification time to 1234567890. After the round trip, X
// must carry that time again, taken from the header. The empty content checks that a file with no
// slices expands too.
TEST(FileExpander, RestoresTheOriginalWithItsTime) {
    const std::vector<uint8_t> contents[] = {{}, ebtest::SampleBytes(40000), NoiseBytes(9000)};
    for (int level = 0; level <= 3; ++level) {
        for (const std::vector<uint8_t>& bytes : contents) {
            SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(bytes.size()) + " bytes");
            TempDir dir;
            WriteBytes(dir / "X", bytes);
            const struct timespec times[2] = {{0, UTIME_NOW}, {1234567890, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (dir / "X").c_str(), times, 0), 0);
            ASSERT_EQ(CompressFile(dir / "X", level).result, 0);
            const auto compressedSize = static_cast<int64_t>(fs::file_size(dir / "X.ebz"));
            const ExpansionResult run = Uncompress(dir / "X.ebz");
            ASSERT_EQ(run.result, 0);
            EXPECT_TRUE(run.notices.empty());
            EXPECT_EQ(ReadBytes(dir / "X"), bytes);
            EXPECT_EQ(ModificationTime(dir / "X"), 1234567890);
            EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X"});
            EXPECT_EQ(run.compressedSize, compressedSize);
            EXPECT_EQ(run.restoredSize, static_cast<int64_t>(bytes.size()));
        }
    }
}

// The existing X is neither replaced nor touched, and X.ebz stays as well.
TEST(FileExpander, NeverReplacesAnExistingFile) {
    TempDir dir;
    WriteBytes(dir / "X.ebz", ebmake::EncodeEbzip(ebtest::SampleBytes(100), 0));
    WriteBytes(dir / "X", {'k', 'e', 'e', 'p'});
    const ExpansionResult run = Uncompress(dir / "X.ebz");
    EXPECT_EQ(run.result, -1);
    ASSERT_EQ(run.notices.size(), 1u);
    EXPECT_EQ(run.notices[0].text, "The file " + (dir / "X").string() + " already exists");
    EXPECT_EQ(ReadBytes(dir / "X"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(ReadBytes(dir / "X.ebz"), ebmake::EncodeEbzip(ebtest::SampleBytes(100), 0));
}

// Valid contents are not enough. Without the .ebz suffix the file is refused by name.
TEST(FileExpander, RefusesANameWithoutTheSuffix) {
    TempDir dir;
    WriteBytes(dir / "X.zip", ebmake::EncodeEbzip(ebtest::SampleBytes(100), 0));
    const ExpansionResult run = Uncompress(dir / "X.zip");
    EXPECT_EQ(run.result, -1);
    ASSERT_EQ(run.notices.size(), 1u);
    EXPECT_EQ(run.notices[0].text, "The file " + (dir / "X.zip").string() + " is not a compressed file");
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X.zip"});
}

// Level 1, 10000 bytes: slice 0 text (deflated), slice 1 noise (stored),
// slice 2 text; 3-slice index of 2-byte entries starting at offset 22.
std::vector<uint8_t> Sample() {
    // The noise covers bytes 4096–8191, exactly the second 4096-byte slice, so that slice stays
    // stored while the text slices around it deflate.
    std::vector<uint8_t> bytes = ebtest::SampleBytes(10000);
    const std::vector<uint8_t> noise = NoiseBytes(4096);
    std::copy(noise.begin(), noise.end(), bytes.begin() + 4096);
    return ebmake::EncodeEbzip(bytes, 1);
}

// Reads 2-byte index entry i, which is the width the sample's size picks.
uint16_t Entry(const std::vector<uint8_t>& file, size_t i) {
    return static_cast<uint16_t>(format::ReadBigEndian(&file[22 + 2 * i], 2));
}

void SetEntry(std::vector<uint8_t>& file, size_t i, uint64_t value) { format::WriteBigEndian(&file[22 + 2 * i], value, 2); }

// Header damage gives "not a compressed file". A bad index or a zlib stream that does not decode
// gives "damaged". A stored slice has no stream to fail, so its garbled bytes are caught only by
// the size-and-checksum check.
TEST(FileExpander, DamagedFileStaysAndNothingIsWritten) {
    using Damage = void (*)(std::vector<uint8_t>&);
    struct Case {
        const char* damage;
        Damage apply;
        const char* message;
    };
    const Case cases[] = {
        {"magic in other case", [](std::vector<uint8_t>& f) { f[3] = 'I'; }, "The file %s is not a compressed file"},
        {"level 4", [](std::vector<uint8_t>& f) { f[5] = 0x14; }, "The file %s is not a compressed file"},
        {"mode 0", [](std::vector<uint8_t>& f) { f[5] = 0x01; }, "The file %s is not a compressed file"},
        {"size of 2 GiB", [](std::vector<uint8_t>& f) { f[10] = 0x80; }, "The file %s is not a compressed file"},
        {"upper size bytes", [](std::vector<uint8_t>& f) { f[9] = 1; }, "The file %s is not a compressed file"},
        {"shorter than a header", [](std::vector<uint8_t>& f) { f.resize(21); }, "The file %s is not a compressed file"},
        {"size of another index", [](std::vector<uint8_t>& f) { f[12] = 0x70; }, "The compressed file %s is damaged"},
        {"index cut off", [](std::vector<uint8_t>& f) { f.resize(27); }, "The compressed file %s is damaged"},
        {"first entry off", [](std::vector<uint8_t>& f) { SetEntry(f, 0, Entry(f, 0) + 1); },
         "The compressed file %s is damaged"},
        {"entry going backwards", [](std::vector<uint8_t>& f) { SetEntry(f, 2, Entry(f, 1) - 1); },
         "The compressed file %s is damaged"},
        {"slice longer than a slice", [](std::vector<uint8_t>& f) { SetEntry(f, 2, Entry(f, 1) + 4097); },
         "The compressed file %s is damaged"},
        {"end beyond the file", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); },
         "The compressed file %s is damaged"},
        {"deflated slice garbled", [](std::vector<uint8_t>& f) { f[Entry(f, 0) + 10] ^= 0x55; },
         "The compressed file %s is damaged"},
        {"stored slice garbled", [](std::vector<uint8_t>& f) { f[Entry(f, 1) + 100] ^= 0x55; },
         "The data of the compressed file %s does not match its size and checksum"},
        {"checksum", [](std::vector<uint8_t>& f) { f[17] ^= 1; },
         "The data of the compressed file %s does not match its size and checksum"},
    };
    const std::vector<uint8_t> intact = Sample();
    // This guards the "stored slice garbled" case, which needs slice 1 to be stored.
    ASSERT_EQ(Entry(intact, 2) - Entry(intact, 1), 4096) << "slice 1 is stored";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        TempDir dir;
        std::vector<uint8_t> damaged = intact;
        c.apply(damaged);
        WriteBytes(dir / "X.ebz", damaged);
        const ExpansionResult run = Uncompress(dir / "X.ebz");
        EXPECT_EQ(run.result, -1);
        ASSERT_EQ(run.notices.size(), 1u);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, (dir / "X.ebz").string());
        EXPECT_EQ(run.notices[0].text, expected);
        EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"X.ebz"});
        // The damaged file is left exactly as it was written.
        EXPECT_EQ(ReadBytes(dir / "X.ebz"), damaged);
    }
}

// Files put together slice by slice at level 0, for what the encoder would
// never write. The checksum is that of `plain`, the decoded slices one after
// the other, so that only the rule on their lengths can catch them.
std::vector<uint8_t> Assemble(uint32_t size, const std::vector<std::vector<uint8_t>>& slices,
                              const std::string& plain) {
    // The file starts as the header plus 2 bytes for each slice and one more for the end entry.
    // Each entry is set to the current file size just before its slice is appended, so it points
    // at that slice's start. The final entry points at the end.
    std::vector<uint8_t> file(22 + 2 * (slices.size() + 1));
    const auto checksum = static_cast<uint32_t>(
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size())));
    // The header carries a level of 0 as the comment above says, the given size, the checksum of
    // `plain`, and zeros.
    const ebzip::HeaderBytes header = ebzip::EncodeHeader({1, 0, size, checksum, 0});
    std::copy(header.begin(), header.end(), file.begin());
    for (size_t i = 0; i < slices.size(); ++i) {
        SetEntry(file, i, file.size());
        file.insert(file.end(), slices[i].begin(), slices[i].end());
    }
    SetEntry(file, slices.size(), file.size());
    return file;
}

// Compresses `length` copies of `byte` with zlib at level 9. compressBound sizes the buffer so
// compress2 cannot run out of room, and the buffer is then cut to the packed length.
std::vector<uint8_t> Deflated(size_t length, uint8_t byte) {
    const std::vector<uint8_t> plain(length, byte);
    std::vector<uint8_t> packed(compressBound(length));
    uLongf packedLength = packed.size();
    EXPECT_EQ(compress2(packed.data(), &packedLength, plain.data(), length, 9), Z_OK);
    packed.resize(packedLength);
    return packed;
}

// Each file carries a checksum that matches its decoded bytes, so only a slice length breaks the
// rules. In the first case a full slice decodes to 2047 bytes. In the second, a size of 3000 needs
// a last slice of 952, not 900. In the third, a byte follows the end of a zlib stream.
TEST(FileExpander, SlicesMustDecodeToTheirWholeLength) {
    struct Case {
        const char* damage;
        uint32_t size;
        std::vector<std::vector<uint8_t>> slices;
        std::string plain;
        const char* message;
    };
    // The zero byte appended after the complete stream is what the "bytes after the stream" case
    // must reject.
    std::vector<uint8_t> trailing = Deflated(2048, 'a');
    trailing.push_back(0);
    const Case cases[] = {
        {"a slice short of a slice", 4096, {Deflated(2047, 'a'), Deflated(2048, 'b')},
         std::string(2047, 'a') + std::string(2048, 'b'), "The data of the compressed file %s does not match its size and checksum"},
        {"a last slice short of the size", 3000, {Deflated(2048, 'a'), Deflated(900, 'b')},
         std::string(2048, 'a') + std::string(900, 'b'), "The data of the compressed file %s does not match its size and checksum"},
        {"bytes after the stream", 2048, {trailing}, std::string(2048, 'a'), "The compressed file %s is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        TempDir dir;
        const std::vector<uint8_t> file = Assemble(c.size, c.slices, c.plain);
        WriteBytes(dir / "X.ebz", file);
        const ExpansionResult run = Uncompress(dir / "X.ebz");
        EXPECT_EQ(run.result, -1);
        ASSERT_EQ(run.notices.size(), 1u);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, (dir / "X.ebz").string());
        EXPECT_EQ(run.notices[0].text, expected);
        EXPECT_EQ(ReadBytes(dir / "X.ebz"), file);
        // No partial output is left behind.
        EXPECT_FALSE(fs::exists(dir / "X"));
    }
}

}  // namespace
}  // namespace compressortest
