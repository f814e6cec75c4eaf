// Treats the input as an EBZIP file and walks it with seeks and reads of
// many lengths: damaged headers, indexes and slices must only ever give
// short reads, never touch memory out of bounds. Two walks go on at once
// over two readers that share a slice cache of a few slices, each read set
// against a reader without one: what is kept, shared or refused never
// changes a byte delivered.
//
// Input: 4 bytes that seed the sequence of operations, then the ".ebz" file.
// Seeds: well-formed files of every level.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BookFile.h"
#include "Ebzip.h"
#include "FuzzSeeds.h"
#include "SliceCache.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kControlBytes = 4;
constexpr int kOperations = 24;
constexpr uint32_t kLengths[] = {0, 1, 2, 5, 2047, 2048, 2049, 4096, 16384, 16385, 70000, 0x80001, 0x100000};
// Nine slices of level 0, one of level 3: files larger than the cache.
constexpr size_t kCacheBudget = 20000;

void WriteFile(const fs::path& file, const uint8_t* data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) abort();
}

// The input as a ".ebz" file in a fresh directory (in memory where the
// system offers it), removed again when the run is over.
class ScratchBook {
public:
    ScratchBook(const uint8_t* data, size_t size) {
        for (const fs::path& base : {fs::path("/dev/shm"), fs::temp_directory_path()}) {
            std::string pattern = (base / "fuzz_ebzip-XXXXXX").string();
            if (!mkdtemp(pattern.data())) continue;
            directory_ = pattern;
            WriteFile(directory_ / "honmon.ebz", data, size);
            return;
        }
        abort();
    }
    ~ScratchBook() {
        std::error_code ec;
        fs::remove_all(directory_, ec);
    }
    ScratchBook(const ScratchBook&) = delete;
    ScratchBook& operator=(const ScratchBook&) = delete;
    fs::path name() const { return directory_ / "honmon"; }

private:
    fs::path directory_;
};

// Text-like bytes with some noise, so that slices both deflate and stay stored.
std::vector<uint8_t> SeedData(size_t size, uint32_t seed, bool noisy) {
    std::mt19937 random(seed);
    const std::string words[] = {"entry ", "\x1f\x02", "\x24\x22\x24\x24", "heading ", "\x1f\x09\x00\x02"};
    std::vector<uint8_t> bytes;
    while (bytes.size() < size) {
        if (noisy || random() % 8 == 0) {
            bytes.push_back(static_cast<uint8_t>(random()));
            continue;
        }
        const std::string& word = words[random() % std::size(words)];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    bytes.resize(size);
    return bytes;
}

void WriteSeeds(const fs::path& directory) {
    fs::create_directories(directory);
    int count = 0;
    for (int level = 0; level <= 3; ++level) {
        for (const size_t size : {size_t{0}, size_t{100}, size_t{5000}, size_t{40000}, size_t{70000}}) {
            for (const bool noisy : {false, true}) {
                if (noisy && size > 60000) continue;  // would outgrow 2-byte entries only below 65536
                std::vector<uint8_t> input = {uint8_t(count), uint8_t(level), uint8_t(size), 0x5A};
                const auto ebz = ebmake::EncodeEbzip(SeedData(size, static_cast<uint32_t>(count), noisy), level);
                input.insert(input.end(), ebz.begin(), ebz.end());
                WriteFile(directory / ("seed-" + std::to_string(count++)), input.data(), input.size());
            }
        }
    }
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        abort();
    }
}

class Walker {
public:
    Walker(eb::BookFile& file, eb::BookFile& reference, uint32_t seed)
        : file_(file), reference_(reference), random_(seed), size_(file.uncompressedSize()) {}

    void Step() {
        switch (random_() % 5) {
            case 0: SeekFromStart(); break;
            case 1: SeekFromHere(); break;
            case 2: Read(); break;
            case 3: ReadTwice(); break;
            default: ReadTyped(); break;
        }
    }

private:
    // From just before the data to just after it.
    int64_t SomePosition() { return static_cast<int64_t>(random_() % (uint64_t(size_) + 3)) - 1; }
    int32_t SomePositionInside() { return static_cast<int32_t>(random_() % (uint64_t(size_) + 1)); }
    uint32_t SomeLength() {
        return random_() % 2 ? kLengths[random_() % std::size(kLengths)] : static_cast<uint32_t>(random_() % 40000);
    }

    // A seek outside the data is refused and leaves the position alone.
    void ExpectSeek(int64_t target, int64_t before, int32_t result) {
        if (target >= 0 && target <= size_) {
            Check(result == target && file_.Tell() == target, "seek inside the data");
        } else {
            Check(result == -1 && file_.Tell() == before, "seek outside the data");
        }
    }

    void SeekFromStart() {
        const int64_t target = SomePosition();
        const int64_t here = file_.Tell();
        ExpectSeek(target, here, file_.Seek(static_cast<int32_t>(target)));
    }

    void SeekFromHere() {
        const int64_t target = SomePosition();
        const int64_t here = file_.Tell();
        ExpectSeek(target, here, file_.Seek(static_cast<int32_t>(target - here), eb::SeekOrigin::Current));
    }

    std::vector<uint8_t> ReadChecked(uint32_t length) {
        const int64_t before = file_.Tell();
        // Exactly the room asked for, left uninitialised: the sanitizer sees
        // any byte written beyond it.
        const std::unique_ptr<uint8_t[]> room(new uint8_t[length]);
        const uint32_t got = file_.Read(room.get(), length);
        Check(got <= length, "no more than asked");
        Check(before + got <= size_ || got == 0, "nothing past the data");
        Check(file_.Tell() == before + got, "position follows the bytes delivered");
        std::vector<uint8_t> bytes(room.get(), room.get() + got);
        std::vector<uint8_t> expected(length);
        reference_.Seek(static_cast<int32_t>(before));
        expected.resize(reference_.Read(expected.data(), length));
        Check(bytes == expected, "the same bytes as a reader without the cache");
        return bytes;
    }

    void Read() { ReadChecked(SomeLength()); }

    // The same range read again, once more from the slice cache and once
    // after other slices: the bytes must not depend on what was cached.
    void ReadTwice() {
        const int32_t start = file_.Tell();
        const uint32_t length = SomeLength();
        const auto first = ReadChecked(length);
        file_.Seek(start);
        Check(ReadChecked(length) == first, "same bytes again from the cache");
        file_.Seek(SomePositionInside());
        ReadChecked(SomeLength());
        file_.Seek(start);
        Check(ReadChecked(length) == first, "same bytes again after other slices");
    }

    void ReadTyped() {
        try {
            switch (random_() % 4) {
                case 0: file_.ReadUInt32(); break;
                case 1: file_.ReadBcdPosition(); break;
                case 2: file_.SeekBlock(random_() % 8); break;
                default: file_.ReadPosition(); break;
            }
        } catch (const eb::BookDataError&) {
        }
    }

    eb::BookFile& file_;
    eb::BookFile& reference_;  // reads the same file without the cache
    std::minstd_rand random_;
    int64_t size_;
};

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kControlBytes) return 0;
    uint32_t seed = 0;
    std::memcpy(&seed, data, kControlBytes);
    const ScratchBook book(data + kControlBytes, size - kControlBytes);

    const auto slices = std::make_shared<eb::SliceCache>(kCacheBudget);
    eb::BookFile reference, first, second;
    first.ShareSlices(slices);
    second.ShareSlices(slices);
    if (reference.Open(book.name()) != eb::Status::Ok) return 0;
    Check(reference.mode() == 1, "only an EBZIP copy exists");
    Check(first.Open(book.name()) == eb::Status::Ok && second.Open(book.name()) == eb::Status::Ok, "opens again");
    Walker walkers[] = {{first, reference, seed}, {second, reference, seed ^ 0x9E3779B9u}};
    for (int i = 0; i < kOperations; ++i) walkers[i % 2].Step();
    Check(slices->bytesKept() <= kCacheBudget, "the cache within its budget");
    Check(first.Close() == eb::Status::Ok, "close");
    return 0;
}
