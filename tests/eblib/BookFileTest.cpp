/*
 * Checks BookFile, the reader of book data files, against plain files and EBZIP copies written
 * into temporary directories by ebmake's encoder. Each test builds bytes from SampleBytes,
 * NoiseBytes or a whole searchable book, writes them plain, as a ".ebz" copy or both, opens them
 * through BookFile and compares what ReadAt delivers with Part of the original, so any slip in
 * offsets, slice boundaries or the end of data shows as differing bytes. Helpers read and rewrite
 * the EBZIP header and slice index in place to build damaged files without re-encoding. Later
 * groups cover positions, the typed big-endian and BCD readers, and writing files that replace
 * their target only on Close.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BookFile.h"
#include "BookFileReads.h"
#include "ByteOrder.h"
#include "Ebzip.h"
#include "Indexes.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using eb::BookFile;
using eb::BookDataError;
using eb::SeekOrigin;
using eb::Status;
using ebtest::SampleBytes;
using ebtest::TempDir;
using Bytes = std::vector<uint8_t>;
using ebtest::Part;
using ebtest::ReadAt;

// The EBZIP header fills bytes 0 to 21: the five magic bytes, the mode and level byte, four zero
// bytes, then the big-endian uncompressed size at 10, the Adler-32 at 14 and the time at 18, as
// HeaderAndIndexAsWritten checks; the slice index begins right after it.
constexpr size_t kHeaderSize = 22;

// Random offsets and lengths (some beyond the end) give exactly the bytes of `data`.
void ExpectRandomReadsMatch(BookFile& file, const Bytes& data, uint32_t maxLength, int count) {
    // A fixed seed makes every run draw the same offsets and lengths, so a failing pair printed by
    // the assertion can be replayed.
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        // The offset always lies inside the data; `data` must not be empty, or the modulo divides
        // by zero.
        const auto offset = static_cast<int32_t>(random() % data.size());
        // Lengths run from 1 to maxLength, so reads near the end often ask for more than is left,
        // and Part trims the expected bytes the same way.
        const uint32_t length = 1 + random() % maxLength;
        ASSERT_EQ(ReadAt(file, offset, length), Part(data, offset, length)) << "offset " << offset << " length " << length;
    }
}

uint32_t BigEndianAt(const Bytes& bytes, size_t offset) {
    // The caller must leave four bytes from `offset` inside `bytes`; nothing here checks it.
    return static_cast<uint32_t>(format::ReadBigEndian(&bytes[offset], 4));
}

unsigned WidthOf(const Bytes& ebz) {
    // The width of an index entry follows the uncompressed size stored at byte 10: up to 0xFFFF
    // two bytes, up to 0xFFFFFF three, beyond that four. The 1,500,123 bytes of EbzipLevels give
    // three, as indexWidth() is expected to report.
    const uint32_t size = BigEndianAt(ebz, 10);
    return size <= 0xFFFF ? 2 : size <= 0xFFFFFF ? 3 : 4;
}

uint32_t IndexEntry(const Bytes& ebz, size_t entry) {
    // Entry n holds the file offset where slice n starts and entry n+1 where it ends, so the index
    // has one entry more than there are slices; entry n sits at 22 + n times the width.
    const unsigned width = WidthOf(ebz);
    return static_cast<uint32_t>(format::ReadBigEndian(&ebz[kHeaderSize + entry * width], width));
}

void SetIndexEntry(Bytes& ebz, size_t entry, uint32_t value) {
    // Rewrites an entry in place, which lets the damage tests point a slice beyond the file or
    // before its own start.
    const unsigned width = WidthOf(ebz);
    format::WriteBigEndian(&ebz[kHeaderSize + entry * width], value, width);
}

// Data that does not compress at all.
Bytes NoiseBytes(size_t size) {
    // A seed apart from the one for random reads; uniformly random bytes give deflate nothing to
    // gain, so the encoder stores each full slice raw and file offsets grow as fast as the data.
    std::mt19937 random(99);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

// A book data file present only as its EBZIP copy.
fs::path WriteEbzipCopy(const TempDir& dir, const Bytes& ebz, const std::string& name = "honmon") {
    // Returns the name without the suffix, since Open is expected to find the ".ebz" file under
    // that bare name.
    ebtest::WriteBytes(dir / (name + ".ebz"), ebz);
    return dir / name;
}

// ---------------------------------------------------------------------------
// EBZIP reading

class EbzipLevels : public ::testing::TestWithParam<int> {
protected:
    static const Bytes& Data() {
        // Over 1 MiB so that single reads beyond 512 KiB have room; not a
        // multiple of any slice size, so the last slice is a padded one.
        static const Bytes data = SampleBytes(1'500'000 + 123);
        // A function-local static, so the sample of about 1.5 MB is built once and shared by every
        // level.
        return data;
    }
};

TEST_P(EbzipLevels, ReadsBackTheOriginalBytes) {
    const int level = GetParam();
    const Bytes& data = Data();
    TempDir dir;
    const fs::path name = WriteEbzipCopy(dir, ebmake::EncodeEbzip(data, level, 1234567));

    BookFile file;
    ASSERT_EQ(file.Open(name), Status::Ok);
    EXPECT_EQ(file.mode(), 1);
    EXPECT_EQ(file.level(), level);
    // The slice size doubles with each level: 2048, 4096, 8192 and 16384 bytes for levels 0 to 3.
    EXPECT_EQ(file.sliceSize(), 2048 << level);
    EXPECT_EQ(file.uncompressedSize(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(file.indexWidth(), 3);
    // adler32(0, nullptr, 0) yields the Adler-32 start value, so this is the checksum of the whole
    // uncompressed data as the header stores it.
    EXPECT_EQ(file.crc(), adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(file.mtime(), 1234567u);

    // One read of everything and more: no bound on the length of a read.
    EXPECT_EQ(ReadAt(file, 0, static_cast<uint32_t>(data.size()) + 5000), data);
    // After a read that asked past the end, the position stops at the size of the data, not at
    // offset plus length.
    EXPECT_EQ(file.Tell(), static_cast<int32_t>(data.size()));
}

TEST_P(EbzipLevels, ReadsAcrossSliceBoundaries) {
    const Bytes& data = Data();
    TempDir dir;
    BookFile file;
    ASSERT_EQ(file.Open(WriteEbzipCopy(dir, ebmake::EncodeEbzip(data, GetParam()))), Status::Ok);
    const auto slice = static_cast<uint32_t>(file.sliceSize());

    // Slice boundaries 1 to 11; the second read starts one byte before a boundary and runs two
    // slices and two bytes on, so it touches four slices.
    for (uint32_t boundary = slice; boundary < 12 * slice; boundary += slice) {
        EXPECT_EQ(ReadAt(file, boundary - 10, 20), Part(data, boundary - 10, 20));
        EXPECT_EQ(ReadAt(file, boundary - 1, 2 * slice + 2), Part(data, boundary - 1, 2 * slice + 2));
    }
    // A read that starts in the cached slice and runs on into the next ones.
    EXPECT_EQ(ReadAt(file, 3 * slice + 5, 100), Part(data, 3 * slice + 5, 100));
    Bytes rest(3 * slice);
    ASSERT_EQ(file.Read(rest.data(), 3 * slice), 3 * slice);
    // The earlier ReadAt of 100 bytes left the position at 3 * slice + 105, and Read without a
    // Seek continues from there, across three more slice boundaries.
    EXPECT_EQ(rest, Part(data, 3 * slice + 105, 3 * slice));
    // The padded last slice: exactly the data, nothing of the fill.
    EXPECT_EQ(ReadAt(file, static_cast<int32_t>(data.size()) - 7, 100), Part(data, data.size() - 7, 7));
}

TEST_P(EbzipLevels, RandomReadsMatchThePlainBytes) {
    const Bytes& data = Data();
    TempDir dir;
    BookFile file;
    ASSERT_EQ(file.Open(WriteEbzipCopy(dir, ebmake::EncodeEbzip(data, GetParam()))), Status::Ok);
    // Three hundred reads of up to 6000 bytes each; at level 0 one read can span four slices.
    ExpectRandomReadsMatch(file, data, 6000, 300);
    // Single reads far beyond 512 KiB.
    for (const uint32_t length : {0x80000u, 0x80001u, 1'000'000u}) {
        // From 12345, even the 1,000,000-byte read ends inside the 1,500,123 bytes, so the whole
        // length is expected.
        EXPECT_EQ(ReadAt(file, 12345, length), Part(data, 12345, length)) << length;
    }
}

// A book's text file, compressed at the level, read back page by page as a
// scan reads it (the reads that take in the file ahead of them), then in
// pages from the end backwards (each slice read alone): every byte as in the
// plain file.
TEST_P(EbzipLevels, BookTextReadsAsThePlainFile) {
    TempDir dir;
    std::vector<ebmake::SearchableEntry> entries;
    for (int i = 0; i < 3000; ++i) {
        // Three thousand distinct headings and bodies make the text file longer than 100 slices of
        // level 0, which the assertion below requires.
        const std::string name = "語" + std::to_string(i);
        entries.push_back({{name, name, "{indent 2}本文の{b}" + std::to_string(i * 7919) + "{/b}です。\n二行目"}, {}, {}});
    }
    ebmake::WriteSearchableBook(dir / "book", ebmake::BookKind::EPWING, "本", "SUB", entries, {});
    // WriteSearchableBook lays the text out under the subbook's DATA directory, where this path
    // finds the plain copy.
    const fs::path plainFile = dir / "book" / "SUB" / "DATA" / "HONMON";
    const Bytes plain = ebtest::ReadBytes(plainFile);
    ASSERT_GT(plain.size(), 100u * 2048);
    const fs::path copy = WriteEbzipCopy(dir, ebmake::EncodeEbzip(plain, GetParam()));

    BookFile file;
    ASSERT_EQ(file.Open(copy), Status::Ok);
    Bytes read;
    Bytes page(2048);
    // Each Read continues where the last ended and returns 0 only at the end of data; the last
    // page may be short, so only `got` bytes are kept.
    for (uint32_t got; (got = file.Read(page.data(), 2048)) > 0;) read.insert(read.end(), page.begin(), page.begin() + got);
    EXPECT_TRUE(read == plain) << "sequential pages differ from the plain file";
    // Starting at the last 2048 bytes and going back seven pages each time, every read seeks
    // backwards before it reads.
    for (int32_t at = static_cast<int32_t>(plain.size()) - 2048; at >= 0; at -= 2048 * 7) {
        ASSERT_EQ(ReadAt(file, at, 2048), Part(plain, static_cast<size_t>(at), 2048)) << at;
    }
}

// Only levels 0 to 3; EncodeEbzip refuses level 4 with invalid_argument.
INSTANTIATE_TEST_SUITE_P(AllLevels, EbzipLevels, ::testing::Values(0, 1, 2, 3));

TEST(BookFileOpen, PlainFileBesideItsEbzipCopyIsReadPlain) {
    TempDir dir;
    // The EBZIP copy holds other bytes (seed 2), so reading these bytes shows the plain file was
    // chosen over the copy.
    const Bytes plain = SampleBytes(5000, 1);
    ebtest::WriteBytes(dir / "honmon", plain);
    WriteEbzipCopy(dir, ebmake::EncodeEbzip(SampleBytes(5000, 2), 0));

    BookFile file;
    ASSERT_EQ(file.Open(dir / "honmon"), Status::Ok);
    EXPECT_EQ(file.mode(), 0);
    EXPECT_EQ(ReadAt(file, 0, 6000), plain);
}

TEST(BookFileOpen, FileUnderItsOwnNameIsNeverDecompressed) {
    TempDir dir;
    const Bytes ebz = ebmake::EncodeEbzip(SampleBytes(5000), 1);
    // The EBZIP bytes are written under the bare name, without ".ebz", and must come back exactly
    // as stored.
    ebtest::WriteBytes(dir / "honmon", ebz);

    BookFile file;
    ASSERT_EQ(file.Open(dir / "honmon"), Status::Ok);
    EXPECT_EQ(file.mode(), 0);
    EXPECT_EQ(ReadAt(file, 0, 100000), ebz);
}

TEST(BookFileOpen, FindsNamesWithoutRegardToCase) {
    struct Case {
        const char* stored;
        const char* asked;
        uint8_t mode;
    };
    // Stored and asked names differ in case in every part, the directory and the ".ebz" suffix
    // included; mode 1 marks the cases stored as EBZIP copies.
    const Case cases[] = {
        {"HONMON.EBZ", "honmon", 1},        {"honmon.ebz", "HONMON", 1},
        {"Honmon.Ebz", "hONMON", 1},        {"DATA/HONMON.EBZ", "data/honmon", 1},
        {"HONMON", "honmon", 0},            {"data/Honmon", "DATA/HONMON", 0},
    };
    const Bytes data = SampleBytes(3000);
    for (const Case& c : cases) {
        TempDir dir;
        ebtest::WriteBytes(dir / c.stored, c.mode == 1 ? ebmake::EncodeEbzip(data, 0) : data);
        BookFile file;
        ASSERT_EQ(file.Open(dir / c.asked), Status::Ok) << c.stored;
        EXPECT_EQ(file.mode(), c.mode) << c.stored;
        // Either way a read of 4000 gives back the same 3000 original bytes.
        EXPECT_EQ(ReadAt(file, 0, 4000), data) << c.stored;
    }
}

TEST(BookFileOpen, MissingFileOrDirectory) {
    TempDir dir;
    fs::create_directories(dir / "honmon");
    BookFile file;
    EXPECT_EQ(file.Open(dir / "nothing"), Status::FileMissing);
    // A directory under the asked name counts as missing, just as a name with nothing behind it
    // does.
    EXPECT_EQ(file.Open(dir / "honmon"), Status::FileMissing);
    EXPECT_FALSE(file.IsOpen());
    // After failed opens the object behaves as closed: Tell gives -1, Read gives 0 bytes and Seek
    // is refused with -1.
    EXPECT_EQ(file.Tell(), -1);
    Bytes buffer(10);
    EXPECT_EQ(file.Read(buffer.data(), 10), 0u);
    EXPECT_EQ(file.Seek(0), -1);
}

// A FIFO standing in a data file's place: a blocking open() would wait for
// a writer forever.
TEST(BookFileOpen, FifosAreRefusedWithoutWaiting) {
    TempDir dir;
    const fs::path fifo = dir / "honmon", packedFifo = dir / "packed.ebz";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(packedFifo.c_str(), 0600), 0);
    // The second open asks for "PACKED", so Open can only reach the FIFO through its search for a
    // ".ebz" copy regardless of case; the third asks OpenForReading for the exact name.
    const std::function<Status(BookFile&)> opens[] = {
        [&](BookFile& file) { return file.Open(fifo); },
        [&](BookFile& file) { return file.Open(dir / "PACKED"); },
        [&](BookFile& file) { return file.OpenForReading(fifo); },
    };
    for (size_t i = 0; i < std::size(opens); ++i) {
        BookFile file;
        // The open runs on its own thread so that the wait for it can be bounded at five seconds.
        auto opened = std::async(std::launch::async, [&] { return opens[i](file); });
        if (opened.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            // A writer lets the stuck open return, so the test fails instead of hanging.
            for (const fs::path& name : {fifo, packedFifo}) close(open(name.c_str(), O_WRONLY | O_NONBLOCK));
            // The thread holds `file` by reference, so it must finish before the loop body ends
            // and `file` is destroyed.
            opened.wait();
            ADD_FAILURE() << "open " << i << " waited for a writer";
            continue;
        }
        // A FIFO is reported as FileMissing, the same status as a name with nothing behind it.
        EXPECT_EQ(opened.get(), Status::FileMissing) << i;
        EXPECT_FALSE(file.IsOpen()) << i;
    }
}

TEST(BookFileOpen, DamagedHeadersAreNotOpened) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // Each case spoils one thing: the case of the magic, a level above 3 in the low nibble, a mode
    // other than 1 in the high nibble, non-zero bytes 8 or 9, the top bit of the stored size, or a
    // file too short to hold the 22-byte header.
    const Case cases[] = {
        {"magic in other case", [](Bytes& b) { b[3] = 'I', b[4] = 'P'; }},
        {"level nibble 4", [](Bytes& b) { b[5] = 0x14; }},
        {"level nibble 15", [](Bytes& b) { b[5] = 0x1F; }},
        {"byte 8 set", [](Bytes& b) { b[8] = 1; }},
        {"byte 9 set", [](Bytes& b) { b[9] = 0x80; }},
        {"top bit of byte 10", [](Bytes& b) { b[10] |= 0x80; }},
        {"shorter than the header", [](Bytes& b) { b.resize(21); }},
        {"empty", [](Bytes& b) { b.clear(); }},
        {"mode nibble 0", [](Bytes& b) { b[5] = 0x01; }},
        {"mode nibble 2", [](Bytes& b) { b[5] = 0x21; }},
    };
    const Bytes data = SampleBytes(10000);
    const Bytes good = ebmake::EncodeEbzip(data, 1);
    for (const Case& c : cases) {
        TempDir dir;
        Bytes ebz = good;
        c.damage(ebz);
        BookFile file;
        // Every damaged header is refused as FileMissing, not opened and then failed on read.
        EXPECT_EQ(file.Open(WriteEbzipCopy(dir, ebz)), Status::FileMissing) << c.what;
        EXPECT_FALSE(file.IsOpen()) << c.what;
        // A failed open leaves mode 0 behind, whatever the header claimed.
        EXPECT_EQ(file.mode(), 0) << c.what;
        EXPECT_EQ(file.Tell(), -1) << c.what;
        // The object stays usable for the next file.
        ASSERT_EQ(file.Open(WriteEbzipCopy(dir, good, "other")), Status::Ok) << c.what;
        EXPECT_EQ(ReadAt(file, 0, 20000), data) << c.what;
    }
}

// Memory that cannot be had is told as such, not as a missing file. A child
// process gets little more address space than it holds and fills the rest
// with blocks of 1 MiB; then the index of an EBZIP file whose header claims
// the largest size (4 MiB of entries, on a sparse file) cannot be had.
TEST(BookFileOpen, WantOfMemoryIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // The skip takes effect only when the address sanitizer is compiled in.
    GTEST_SKIP() << "the address sanitizer reserves address space beyond any limit";
#endif
    TempDir dir;
    Bytes ebz = ebmake::EncodeEbzip(SampleBytes(10), 0);
    // A size of 0x7FFFFFFF asks for four-byte entries, one per 2048-byte slice plus one: 1,048,577
    // entries, about 4 MiB of index.
    format::WriteBigEndian(&ebz[10], 0x7FFFFFFF, 4);
    const fs::path name = WriteEbzipCopy(dir, ebz);
    // Extending the file to 8 MiB puts the whole claimed index inside the file, so a file too
    // short cannot be what stops the open.
    fs::resize_file(dir / "honmon.ebz", 8 << 20);
    // This runs only in the death test's child process, so neither the address-space limit nor the
    // memory taken reaches the test process.
    const auto openWithoutRoom = [&] {
        unsigned long pages = 0;
        // The first field of /proc/self/statm is the total program size in pages; the limit allows
        // that size plus 2 MiB.
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t room = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (2 << 20);
        const rlimit limit{room, room};
        setrlimit(RLIMIT_AS, &limit);
        std::vector<std::unique_ptr<char[]>> hog;
        // At most 1000 blocks of 1 MiB; the loop also stops as soon as allocation throws
        // bad_alloc.
        hog.reserve(1000);
        try {
            while (hog.size() < hog.capacity()) hog.emplace_back(new char[1 << 20]);
        } catch (const std::bad_alloc&) {
        }
        BookFile file;
        // std::_Exit ends the child without destructors or atexit handlers, so its exit code is
        // exactly the status number Open returned.
        std::_Exit(eb::StatusNumber(file.Open(name)));
    };
    EXPECT_EXIT(openWithoutRoom(), ::testing::ExitedWithCode(eb::StatusNumber(Status::OutOfMemory)), "");
}

TEST(BookFileOpen, ReopeningReplacesTheOpenFile) {
    TempDir dir;
    const Bytes first = SampleBytes(9000, 1), second = SampleBytes(7000, 2);
    const fs::path compressed = WriteEbzipCopy(dir, ebmake::EncodeEbzip(first, 2));
    ebtest::WriteBytes(dir / "plain", second);
    BookFile file;
    ASSERT_EQ(file.Open(compressed), Status::Ok);
    EXPECT_EQ(ReadAt(file, 0, 100), Part(first, 0, 100));
    ASSERT_EQ(file.Open(dir / "plain"), Status::Ok);
    EXPECT_EQ(file.mode(), 0);
    EXPECT_EQ(ReadAt(file, 0, 10000), second);
    ASSERT_EQ(file.Open(compressed), Status::Ok);
    // The file opened again is the 9000-byte compressed data, not the 7000-byte plain file: 2000
    // bytes from 8000 give the last 1000.
    EXPECT_EQ(ReadAt(file, 8000, 2000), Part(first, 8000, 1000));
}

// ---------------------------------------------------------------------------
// Damaged EBZIP bodies: reads stop short, nothing is read out of bounds.

TEST(EbzipDamage, BadSliceEndsTheReadWithWhatCameBefore) {
    constexpr size_t kDamaged = 3;  // slice 3 of 10
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // Each case spoils slice 3 by rewriting the index entry at its end or by overwriting its
    // bytes; an end 2049 bytes after the start is longer than any slice of level 0 could be
    // stored.
    const Case cases[] = {
        {"end beyond the file", [](Bytes& b) { SetIndexEntry(b, kDamaged + 1, static_cast<uint32_t>(b.size()) + 1); }},
        {"end before start", [](Bytes& b) { SetIndexEntry(b, kDamaged + 1, IndexEntry(b, kDamaged) - 1); }},
        {"stored longer than a slice",
         [](Bytes& b) { SetIndexEntry(b, kDamaged + 1, IndexEntry(b, kDamaged) + 2048 + 1); }},
        {"deflate data garbled",
         [](Bytes& b) {
             for (uint32_t i = IndexEntry(b, kDamaged); i < IndexEntry(b, kDamaged + 1); ++i) b[i] = 0xFF;
         }},
        {"deflate data cut short", [](Bytes& b) { SetIndexEntry(b, kDamaged + 1, IndexEntry(b, kDamaged) + 5); }},
    };
    // Ten slices of 2048 bytes at level 0.
    const Bytes data = SampleBytes(10 * 2048);
    Bytes good = ebmake::EncodeEbzip(data, 0);
    // Slice 3 must compress, so the garbling cases damage deflate data rather than a raw stored
    // copy.
    ASSERT_LT(IndexEntry(good, kDamaged + 1) - IndexEntry(good, kDamaged), 2048u);
    // Room after the slices, so that "too long" lies inside the file.
    good.resize(good.size() + 3 * 2048, 0);

    for (const Case& c : cases) {
        TempDir dir;
        Bytes ebz = good;
        c.damage(ebz);
        const fs::path name = WriteEbzipCopy(dir, ebz);
        BookFile file;
        ASSERT_EQ(file.Open(name), Status::Ok) << c.what;
        // A read of everything stops where slice 3 starts and delivers the 6144 bytes before it.
        EXPECT_EQ(ReadAt(file, 0, static_cast<uint32_t>(data.size())), Part(data, 0, kDamaged * 2048)) << c.what;
        // A read that starts inside the damaged slice delivers nothing at all.
        EXPECT_EQ(ReadAt(file, kDamaged * 2048 + 1, 10), Bytes{}) << c.what;
        // Seeking to the damaged slice still succeeds; only the read there comes up short.
        EXPECT_EQ(file.Seek(kDamaged * 2048), static_cast<int32_t>(kDamaged * 2048)) << c.what;
        // The typed reader turns the short read into BookDataError instead of returning partial
        // bytes.
        EXPECT_THROW(file.ReadUInt32(), BookDataError) << c.what;
        // The damage stays local: a sound slice later on still reads.
        EXPECT_EQ(ReadAt(file, 6 * 2048 + 3, 50), Part(data, 6 * 2048 + 3, 50)) << c.what;
        // A walk page by page, whose reads take in the file ahead of them,
        // meets the damage at the same page and reads on after it, page for
        // page as a file opened afresh for each page reads it alone.
        for (uint32_t page = 0; page < 10; ++page) {
            const Bytes walked = ReadAt(file, static_cast<int32_t>(page * 2048), 2048);
            BookFile alone;
            ASSERT_EQ(alone.Open(name), Status::Ok);
            EXPECT_EQ(walked, ReadAt(alone, static_cast<int32_t>(page * 2048), 2048)) << c.what << " page " << page;
            // Of the walked pages, only the damaged one is required to come back empty.
            EXPECT_TRUE(page != kDamaged || walked.empty()) << c.what;
        }
    }
}

TEST(EbzipDamage, TruncatedFileDeliversTheCompleteSlices) {
    // Level 1 slices hold 4096 bytes, so 8 * 4096 + 100 bytes make nine slices and ten index
    // entries.
    const Bytes data = SampleBytes(8 * 4096 + 100);
    const Bytes ebz = ebmake::EncodeEbzip(data, 1);
    const size_t entries = 10;
    const size_t indexEnd = kHeaderSize + entries * WidthOf(ebz);
    // The first entry points just past the index, where slice 0 begins.
    ASSERT_EQ(IndexEntry(ebz, 0), indexEnd);

    // Cuts inside the header's extra bytes, inside the index, exactly at its end, one byte into
    // slice 3, exactly at the start of slice 5 and one byte short of the end.
    for (const size_t cut : {kHeaderSize + 3, indexEnd - 1, indexEnd, size_t{IndexEntry(ebz, 3)} + 1,
                             size_t{IndexEntry(ebz, 5)}, ebz.size() - 1}) {
        // Counts the slices whose end entry lies within the cut; for a cut one byte past entry 3,
        // entries 1 to 3 qualify, so three slices, 12288 bytes, are expected.
        size_t wholeSlices = 0;
        while (wholeSlices + 1 < entries && IndexEntry(ebz, wholeSlices + 1) <= cut) ++wholeSlices;
        TempDir dir;
        BookFile file;
        // The truncated file still opens; only reads come up short, at the last slice that lies
        // wholly inside it.
        ASSERT_EQ(file.Open(WriteEbzipCopy(dir, Part(ebz, 0, cut))), Status::Ok) << cut;
        EXPECT_EQ(ReadAt(file, 0, static_cast<uint32_t>(data.size())), Part(data, 0, wholeSlices * 4096)) << cut;
    }
}

// ---------------------------------------------------------------------------
// Layout details

TEST(EbzipLayout, IndexWidthFollowsTheSize) {
    struct Case {
        size_t size;
        uint16_t width;
    };
    // Sizes on both sides of each step in WidthOf: 65535 and 65536, 16777215 and 16777216.
    for (const Case c : {Case{65535, 2}, Case{65536, 3}, Case{16777215, 3}, Case{16777216, 4}}) {
        // Mostly zeros (cheap to compress), with marked bytes at both ends.
        Bytes data(c.size, 0);
        for (size_t i = 0; i < 3000; ++i) {
            data[i] = static_cast<uint8_t>(i % 251);
            data[c.size - 1 - i] = static_cast<uint8_t>(i % 241 + 1);
        }
        const Bytes ebz = ebmake::EncodeEbzip(data, 0);
        TempDir dir;
        BookFile file;
        ASSERT_EQ(file.Open(WriteEbzipCopy(dir, ebz)), Status::Ok) << c.size;
        EXPECT_EQ(file.indexWidth(), c.width) << c.size;
        // Slices are counted rounding up; 65535 bytes make 32 slices, so 33 entries of two bytes
        // and slice 0 at 22 + 66 = 88.
        const size_t slices = (c.size + 2047) / 2048;
        EXPECT_EQ(IndexEntry(ebz, 0), kHeaderSize + (slices + 1) * c.width) << c.size;
        // The last entry is the end of the last slice, which is the end of the file.
        EXPECT_EQ(IndexEntry(ebz, slices), ebz.size()) << c.size;
        EXPECT_EQ(ReadAt(file, 0, 4000), Part(data, 0, 4000)) << c.size;
        // A read of 5000 bytes from 4000 before the end delivers the last 4000 only.
        EXPECT_EQ(ReadAt(file, static_cast<int32_t>(c.size) - 4000, 5000), Part(data, c.size - 4000, 4000)) << c.size;
    }
}

TEST(EbzipLayout, SliceThatWouldNotShrinkIsStoredAndCopied) {
    // Three full slices of 4096 at level 1 and ten bytes in a fourth.
    Bytes data = NoiseBytes(3 * 4096 + 10);
    const Bytes ebz = ebmake::EncodeEbzip(data, 1);
    for (size_t slice = 0; slice < 3; ++slice) {
        // Each noise slice takes exactly the slice size in the file and holds the raw bytes
        // themselves.
        ASSERT_EQ(IndexEntry(ebz, slice + 1) - IndexEntry(ebz, slice), 4096u) << slice;
        EXPECT_EQ(Part(ebz, IndexEntry(ebz, slice), 4096), Part(data, slice * 4096, 4096)) << slice;
    }
    // The last slice is mostly zero fill and does shrink.
    EXPECT_LT(IndexEntry(ebz, 4) - IndexEntry(ebz, 3), 4096u);

    TempDir dir;
    BookFile file;
    ASSERT_EQ(file.Open(WriteEbzipCopy(dir, ebz)), Status::Ok);
    EXPECT_EQ(ReadAt(file, 0, 20000), data);
    // A read across the boundary between stored slices 0 and 1.
    EXPECT_EQ(ReadAt(file, 4090, 20), Part(data, 4090, 20));
}

TEST(EbzipLayout, HeaderAndIndexAsWritten) {
    const Bytes data = SampleBytes(5000);
    for (int level = 0; level <= 3; ++level) {
        const Bytes ebz = ebmake::EncodeEbzip(data, level, 0x01020304);
        EXPECT_EQ(Part(ebz, 0, 5), (Bytes{'E', 'B', 'Z', 'i', 'p'}));
        // The high nibble holds the mode 1 and the low nibble the level.
        EXPECT_EQ(ebz[5], 0x10 | level);
        EXPECT_EQ(Part(ebz, 6, 4), Bytes(4, 0));
        EXPECT_EQ(BigEndianAt(ebz, 10), 5000u);
        EXPECT_EQ(BigEndianAt(ebz, 14), adler32(adler32(0, nullptr, 0), data.data(), 5000));
        EXPECT_EQ(BigEndianAt(ebz, 18), 0x01020304u);
    }
    // Level 0: three slices, the last one 904 bytes of data and 1144 of fill.
    const Bytes ebz = ebmake::EncodeEbzip(data, 0);
    // 5000 bytes at level 0 make three slices, so four two-byte entries, and slice 0 starts at 22
    // + 8 = 30.
    EXPECT_EQ(IndexEntry(ebz, 0), kHeaderSize + 4 * 2);
    EXPECT_EQ(IndexEntry(ebz, 3), ebz.size());
    Bytes lastSlice(2048);
    uLongf length = lastSlice.size();
    ASSERT_EQ(uncompress(lastSlice.data(), &length, ebz.data() + IndexEntry(ebz, 2),
                         IndexEntry(ebz, 3) - IndexEntry(ebz, 2)),
              Z_OK);
    // The last slice inflates to a whole 2048 bytes: the 904 left after two full slices, then zero
    // fill.
    EXPECT_EQ(length, 2048u);
    EXPECT_EQ(Part(lastSlice, 0, 904), Part(data, 4096, 904));
    EXPECT_EQ(Part(lastSlice, 904, 1144), Bytes(1144, 0));
}

TEST(EbzipLayout, EmptyFile) {
    const Bytes ebz = ebmake::EncodeEbzip({}, 2);
    // Twenty-four bytes are the header and one two-byte entry pointing at the end of the file;
    // there are no slices.
    ASSERT_EQ(ebz.size(), 24u);
    EXPECT_EQ(BigEndianAt(ebz, 10), 0u);
    // The Adler-32 of no data is its start value, 1.
    EXPECT_EQ(BigEndianAt(ebz, 14), 1u);
    EXPECT_EQ(IndexEntry(ebz, 0), 24u);

    TempDir dir;
    BookFile file;
    ASSERT_EQ(file.Open(WriteEbzipCopy(dir, ebz)), Status::Ok);
    EXPECT_EQ(file.uncompressedSize(), 0);
    EXPECT_EQ(ReadAt(file, 0, 10), Bytes{});
}

TEST(EbzipLayout, OffsetsThatOutgrowTheIndexWidthAreRefused) {
    // 65535 bytes get 2-byte entries, but stored slices end beyond 65535.
    EXPECT_THROW(ebmake::EncodeEbzip(NoiseBytes(65535), 0), std::runtime_error);
    // Level 4 is refused before any encoding.
    EXPECT_THROW(ebmake::EncodeEbzip(SampleBytes(10), 4), std::invalid_argument);
}

TEST(EbzipLayout, WriteEbzipFileTakesTheSourceTime) {
    TempDir dir;
    const Bytes data = SampleBytes(7000);
    ebtest::WriteBytes(dir / "source", data);
    // Four hundred days back, so the stored time is far from the time the copy was written.
    const auto time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(dir / "source", time);
    ebmake::WriteEbzipFile(dir / "source", dir / "honmon.ebz", 1);

    BookFile file;
    ASSERT_EQ(file.Open(dir / "honmon"), Status::Ok);
    // The header keeps the source's time in whole seconds since the epoch on the system clock, cut
    // to 32 bits.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(time).time_since_epoch());
    EXPECT_EQ(file.mtime(), static_cast<uint32_t>(seconds.count()));
    EXPECT_EQ(ReadAt(file, 0, 8000), data);
    // A missing source file throws runtime_error rather than writing an empty copy.
    EXPECT_THROW(ebmake::WriteEbzipFile(dir / "missing", dir / "missing.ebz", 0), std::runtime_error);
}

// ---------------------------------------------------------------------------
// Positions

// Plain and EBZIP files keep one rule: a position lies from 0 to the size of
// the data, both included, and a move outside is refused and leaves the
// position where it was, so the next read still takes the right bytes.
TEST(BookFilePositions, AlikeOnPlainAndEbzipFiles) {
    const Bytes data = SampleBytes(10000);
    TempDir dir;
    ebtest::WriteBytes(dir / "plain", data);
    WriteEbzipCopy(dir, ebmake::EncodeEbzip(data, 0));
    // Every step starts from 500, so a refused move shows as Tell still giving 500.
    constexpr int32_t kFrom = 500;
    // SeekBlock throws BookDataError for a block it refuses; the wrapper turns that into -1 so
    // blocks and Seek share one table.
    const auto seekBlock = [](uint32_t block) {
        return [block](BookFile& f) {
            try {
                return f.SeekBlock(block);
            } catch (const BookDataError&) {
                return -1;
            }
        };
    };
    struct Step {
        const char* what;
        std::function<int32_t(BookFile&)> move;
        int32_t result;
        int32_t position;
    };
    // Block n starts at (n - 1) * 2048: block 5 at 8192 still lies inside the 10000 bytes, block 6
    // at 10240 does not.
    const Step steps[] = {
        {"to the end", [](BookFile& f) { return f.Seek(10000); }, 10000, 10000},
        {"to the start", [](BookFile& f) { return f.Seek(0); }, 0, 0},
        {"before the start", [](BookFile& f) { return f.Seek(-1); }, -1, kFrom},
        {"beyond the end", [](BookFile& f) { return f.Seek(10001); }, -1, kFrom},
        {"far beyond the end", [](BookFile& f) { return f.Seek(std::numeric_limits<int32_t>::max()); }, -1, kFrom},
        {"back to the start", [](BookFile& f) { return f.Seek(-kFrom, SeekOrigin::Current); }, 0, 0},
        {"back before the start", [](BookFile& f) { return f.Seek(-kFrom - 1, SeekOrigin::Current); }, -1, kFrom},
        {"on to the end", [](BookFile& f) { return f.Seek(10000 - kFrom, SeekOrigin::Current); }, 10000, 10000},
        {"on beyond the end", [](BookFile& f) { return f.Seek(10001 - kFrom, SeekOrigin::Current); }, -1, kFrom},
        {"a position in block 0", [](BookFile& f) { return f.Seek(static_cast<int32_t>(eb::BlockPosition(0, 4096))); },
         -1, kFrom},
        {"the last block", seekBlock(5), 8192, 8192},
        {"a block beyond the data", seekBlock(6), -1, kFrom},
        {"block 0", seekBlock(0), -1, kFrom},
    };
    for (const char* name : {"plain", "honmon"}) {
        BookFile file;
        ASSERT_EQ(file.Open(dir / name), Status::Ok);
        for (const Step& step : steps) {
            ASSERT_EQ(file.Seek(kFrom), kFrom);
            EXPECT_EQ(step.move(file), step.result) << name << ": " << step.what;
            EXPECT_EQ(file.Tell(), step.position) << name << ": " << step.what;
            // Eight bytes read after each move show the next read takes its bytes from the
            // position Tell reported.
            uint8_t buffer[8];
            const uint32_t got = file.Read(buffer, sizeof buffer);
            EXPECT_EQ(Bytes(buffer, buffer + got), Part(data, static_cast<size_t>(step.position), 8))
                << name << ": " << step.what;
        }
        // The top bit of a length does not count.
        ASSERT_EQ(file.Seek(100), 100);
        uint8_t buffer[8];
        // Only eight bytes are read, not two gigabytes past the buffer.
        EXPECT_EQ(file.Read(buffer, 0x80000000u | 8), 8u) << name;
        EXPECT_EQ(Bytes(buffer, buffer + 8), Part(data, 100, 8)) << name;
    }
}

TEST(PlainFile, BufferedReadsAndSeeks) {
    const Bytes data = SampleBytes(20000);
    TempDir dir;
    ebtest::WriteBytes(dir / "honmon", data);
    BookFile file;
    ASSERT_EQ(file.Open(dir / "honmon"), Status::Ok);

    struct Step {
        int32_t offset;
        uint32_t length;
    };
    // Offsets and lengths placed against the file's read buffer, as the notes beside them say.
    const Step steps[] = {
        {0, 100},       {50, 30},    // back within the window
        {1000, 500},    {1600, 2000},  // forward within it, then past its end
        {10000, 4101},                 // beyond it: whole blocks straight through, then the tail
        {14101, 10},    {3, 2048},   {2, 6144}, {1, 19999}, {19990, 100},
        {20000, 10},                  // at the end
    };
    for (const Step& step : steps) {
        EXPECT_EQ(ReadAt(file, step.offset, step.length), Part(data, step.offset, step.length)) << step.offset;
        // The position after a read is offset plus length, held at the size of the data; {19990,
        // 100} ends at 20000.
        EXPECT_EQ(file.Tell(), static_cast<int32_t>(std::max<size_t>(step.offset, std::min<size_t>(
                                   step.offset + step.length, data.size()))))
            << step.offset;
    }
    ASSERT_EQ(file.Seek(100), 100);
    uint8_t buffer[4];
    // A move back from 100 by 50 lands on 50, and the four bytes read there advance it to 54.
    EXPECT_EQ(file.Seek(-50, SeekOrigin::Current), 50);
    ASSERT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), Part(data, 50, 4));
    // 54 - 100 falls before the start, so the move is refused and the position stays at 54.
    EXPECT_EQ(file.Seek(-100, SeekOrigin::Current), -1);
    EXPECT_EQ(file.Tell(), 54);
    ExpectRandomReadsMatch(file, data, 9000, 300);
}

// ---------------------------------------------------------------------------
// Typed readers

TEST(TypedReaders, DecodeBigEndianAndBcd) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<uint32_t(BookFile&)> read;
        uint32_t expected;
    };
    // ReadPosition takes a four-byte block number and a two-byte offset: block 2 with offset 0x10
    // gives 2048 + 16, block 1 with 0x7FF gives 2047.
    const Case cases[] = {
        {"uint8", {0xFE}, [](BookFile& f) { return f.ReadUInt8(); }, 0xFE},
        {"uint16", {0x12, 0x34}, [](BookFile& f) { return f.ReadUInt16(); }, 0x1234},
        {"uint32", {0x89, 0xAB, 0xCD, 0xEF}, [](BookFile& f) { return f.ReadUInt32(); }, 0x89ABCDEF},
        {"position", {0, 0, 0, 2, 0, 0x10}, [](BookFile& f) { return f.ReadPosition(); }, 2048 + 16},
        {"position of block 1", {0, 0, 0, 1, 0x07, 0xFF}, [](BookFile& f) { return f.ReadPosition(); }, 2047},
        {"bcd1", {0x42}, [](BookFile& f) { return f.ReadBcd1(); }, 42},
        {"bcd1 nibble above 9", {0x1A}, [](BookFile& f) { return f.ReadBcd1(); }, 20},
        {"bcd1 all nibbles 15", {0xFF}, [](BookFile& f) { return f.ReadBcd1(); }, 165},
        {"bcd2", {0x12, 0x34}, [](BookFile& f) { return f.ReadBcd2(); }, 1234},
        {"bcd2 nibble above 9", {0x00, 0x0B}, [](BookFile& f) { return f.ReadBcd2(); }, 11},
        {"bcd4", {0x00, 0x01, 0x23, 0x45}, [](BookFile& f) { return f.ReadBcd4(); }, 12345},
        {"bcd4 cut to 16 bits", {0x99, 0x99, 0x99, 0x99}, [](BookFile& f) { return f.ReadBcd4(); },
         99999999u % 65536u},
        {"bcd position block 1", {0, 0, 0, 1, 0, 0}, [](BookFile& f) { return f.ReadBcdPosition(); }, 0},
        {"bcd position block 2", {0, 0, 0, 2, 0, 0x10}, [](BookFile& f) { return f.ReadBcdPosition(); }, 2058},
        {"bcd position high half", {0, 0x01, 0, 0, 0x20, 0x47}, [](BookFile& f) { return f.ReadBcdPosition(); },
         9999u * 2048 + 2047},
        {"bcd position wraps", {0x99, 0x99, 0x99, 0x99, 0, 0}, [](BookFile& f) { return f.ReadBcdPosition(); },
         static_cast<uint32_t>(99999998ull * 2048 % (1ull << 32))},
        // Block 0 names no place: no offset may turn it into one.
        {"position of block 0", {0, 0, 0, 0, 0x10, 0}, [](BookFile& f) { return f.ReadPosition(); }, eb::kNoPosition},
        {"bcd position block 0", {0, 0, 0, 0, 0, 0x05}, [](BookFile& f) { return f.ReadBcdPosition(); },
         eb::kNoPosition},
        {"bcd position block 0 offset 4096", {0, 0, 0, 0, 0x40, 0x96}, [](BookFile& f) { return f.ReadBcdPosition(); },
         eb::kNoPosition},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // One file is rewritten per case and read through OpenForReading, which takes the name
        // exactly as given.
        ebtest::WriteBytes(dir / "data", c.bytes);
        BookFile file;
        ASSERT_EQ(file.OpenForReading(dir / "data"), Status::Ok) << c.what;
        EXPECT_EQ(c.read(file), c.expected) << c.what;
        // Each reader leaves the position just past the bytes it consumed.
        EXPECT_EQ(file.Tell(), static_cast<int32_t>(c.bytes.size())) << c.what;
    }
}

TEST(TypedReaders, ShortReadThrows) {
    const std::pair<const char*, std::function<void(BookFile&)>> readers[] = {
        {"uint8", [](BookFile& f) { f.ReadUInt8(); }},
        {"uint16", [](BookFile& f) { f.ReadUInt16(); }},
        {"uint32", [](BookFile& f) { f.ReadUInt32(); }},
        {"position", [](BookFile& f) { f.ReadPosition(); }},
        {"bcd1", [](BookFile& f) { f.ReadBcd1(); }},
        {"bcd2", [](BookFile& f) { f.ReadBcd2(); }},
        {"bcd4", [](BookFile& f) { f.ReadBcd4(); }},
        {"bcd position", [](BookFile& f) { f.ReadBcdPosition(); }},
        {"exactly", [](BookFile& f) {
             uint8_t buffer[8];
             f.ReadExactly(buffer, 8);
         }},
    };
    TempDir dir;
    // 4097 bytes: at level 0 the EBZIP copy holds three slices, the last with one byte of data.
    const Bytes data = SampleBytes(4096 + 1);
    ebtest::WriteBytes(dir / "plain", data);
    WriteEbzipCopy(dir, ebmake::EncodeEbzip(data, 0));
    for (const char* name : {"plain", "honmon"}) {
        BookFile file;
        ASSERT_EQ(file.Open(dir / name), Status::Ok);
        for (const auto& [what, read] : readers) {
            // At the end of data no bytes are left, so every reader must throw.
            ASSERT_EQ(file.Seek(4096 + 1), 4096 + 1);
            EXPECT_THROW(read(file), BookDataError) << name << " " << what;
        }
        // Two bytes left: enough for some readers only.
        ASSERT_EQ(file.Seek(4096 - 1), 4096 - 1);
        // The two bytes straddle the boundary between slices 1 and 2 of the EBZIP copy.
        EXPECT_EQ(file.ReadUInt16(), data[4095] << 8 | data[4096]);
        ASSERT_EQ(file.Seek(4096 - 1), 4096 - 1);
        EXPECT_THROW(file.ReadUInt32(), BookDataError) << name;
    }
    BookFile closed;
    // A file never opened also throws rather than returning zero.
    EXPECT_THROW(closed.ReadUInt8(), BookDataError);
}

TEST(TypedReaders, SeekBlock) {
    TempDir dir;
    const Bytes data = SampleBytes(5000);
    ebtest::WriteBytes(dir / "plain", data);
    WriteEbzipCopy(dir, ebmake::EncodeEbzip(data, 0));
    for (const char* name : {"plain", "honmon"}) {
        BookFile file;
        ASSERT_EQ(file.Open(dir / name), Status::Ok);
        // Block 1 starts at offset 0 and block 3 at 4096.
        EXPECT_EQ(file.SeekBlock(1), 0) << name;
        EXPECT_EQ(file.SeekBlock(3), 4096) << name;
        EXPECT_EQ(file.ReadUInt8(), data[4096]) << name;
        EXPECT_THROW(file.SeekBlock(0), BookDataError) << name;
    }
    // Beyond the data of an EBZIP file there is nothing to stand on.
    BookFile file;
    ASSERT_EQ(file.Open(dir / "honmon"), Status::Ok);
    // The 5000 bytes end in block 3; block 4 would start at 6144, beyond the data, and 0xFFFFFFFF
    // is refused as well.
    EXPECT_THROW(file.SeekBlock(4), BookDataError);
    EXPECT_THROW(file.SeekBlock(0xFFFFFFFF), BookDataError);
}

// ---------------------------------------------------------------------------
// Writing the program's own files

TEST(BookFileWrite, ReplacesTheOldFileOnlyWhenClosed) {
    TempDir dir;
    const fs::path target = dir / "gaijicache.dat";
    ebtest::WriteBytes(target, Bytes{'o', 'l', 'd'});
    const Bytes contents = SampleBytes(10000);

    BookFile file;
    // Writes go elsewhere first; the old contents of the target stay readable until Close.
    ASSERT_EQ(file.OpenForWriting(target), Status::Ok);
    ASSERT_EQ(file.Write(contents.data(), 6000), Status::Ok);
    ASSERT_EQ(file.Write(contents.data() + 6000, 4000), Status::Ok);
    EXPECT_EQ(file.Tell(), 10000);
    EXPECT_EQ(ebtest::ReadBytes(target), (Bytes{'o', 'l', 'd'}));
    uint8_t byte;
    // A file opened for writing delivers nothing to Read.
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    EXPECT_EQ(file.Close(), Status::Ok);

    EXPECT_EQ(ebtest::ReadBytes(target), contents);
    // After Close only the target is left in the directory, with no other file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    ASSERT_EQ(file.OpenForReading(target), Status::Ok);
    EXPECT_EQ(ReadAt(file, 0, 20000), contents);
    // Writing to a file opened for reading is refused with WriteError.
    EXPECT_EQ(file.Write(contents.data(), 1), Status::WriteError);
}

TEST(BookFileWrite, DiscardAndDestructionKeepTheOldFile) {
    TempDir dir;
    const fs::path target = dir / "options.ini";
    const Bytes old{'k', '=', '1'};
    ebtest::WriteBytes(target, old);
    {
        BookFile file;
        ASSERT_EQ(file.OpenForWriting(target), Status::Ok);
        ASSERT_EQ(file.Write("half", 4), Status::Ok);
        // Discard drops what was written and closes, so the Close after it finds nothing open.
        file.Discard();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Close(), Status::CannotClose);
    }
    {
        BookFile file;
        ASSERT_EQ(file.OpenForWriting(target), Status::Ok);
        ASSERT_EQ(file.Write("half", 4), Status::Ok);
    }
    EXPECT_EQ(ebtest::ReadBytes(target), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(BookFileWrite, Failures) {
    TempDir dir;
    BookFile file;
    EXPECT_EQ(file.Close(), Status::CannotClose);
    EXPECT_EQ(file.Write("x", 1), Status::WriteError);
    // A missing parent directory is refused and not created.
    EXPECT_EQ(file.OpenForWriting(dir / "missing" / "file"), Status::WriteError);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // The target cannot be replaced (a directory stands there): the write
    // fails and nothing is left behind.
    fs::create_directories(dir / "busy" / "inside");
    ASSERT_EQ(file.OpenForWriting(dir / "busy"), Status::Ok);
    ASSERT_EQ(file.Write("data", 4), Status::Ok);
    // The replacement cannot take the directory's place, so Close reports WriteError and the
    // directory stays with its contents.
    EXPECT_EQ(file.Close(), Status::WriteError);
    EXPECT_TRUE(fs::is_directory(dir / "busy" / "inside"));
    // Only the directory remains: the written data is removed, not left lying in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // The failed Close still closed the file, so a second Close has nothing to close.
    EXPECT_EQ(file.Close(), Status::CannotClose);
}

TEST(BookFileWrite, OpenForReadingTakesExactlyThatName) {
    TempDir dir;
    const Bytes data = SampleBytes(100);
    ebtest::WriteBytes(dir / "CACHE", data);
    WriteEbzipCopy(dir, ebmake::EncodeEbzip(data, 0), "packed");
    BookFile file;
    // OpenForReading matches the case of the name exactly and does not look for a ".ebz" copy.
    EXPECT_EQ(file.OpenForReading(dir / "cache"), Status::FileMissing);
    EXPECT_EQ(file.OpenForReading(dir / "packed"), Status::FileMissing);
    ASSERT_EQ(file.OpenForReading(dir / "packed.ebz"), Status::Ok);
    // Even a ".ebz" file opened by its full name is read raw, mode 0.
    EXPECT_EQ(file.mode(), 0);
    EXPECT_EQ(ReadAt(file, 0, 5), Part(ebtest::ReadBytes(dir / "packed.ebz"), 0, 5));
    ASSERT_EQ(file.OpenForReading(dir / "CACHE"), Status::Ok);
    EXPECT_EQ(ReadAt(file, 0, 200), data);
    EXPECT_EQ(file.Close(), Status::Ok);
    // A second Close finds nothing open.
    EXPECT_EQ(file.Close(), Status::CannotClose);
}

}  // namespace
