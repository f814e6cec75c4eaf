// Inflated EBZIP slices kept between reads: whatever is kept, shared or
// refused, every read delivers exactly the bytes of the plain file, and a
// damaged slice fails every time it is read.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Book.h"
#include "BookFile.h"
#include "BookFileReads.h"
#include "Catalog.h"
#include "Ebzip.h"
#include "Indexes.h"
#include "Search.h"
#include "SliceCache.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using eb::BookFile;
using eb::SliceCache;
using eb::Status;
using ebtest::SampleBytes;
using ebtest::TempDir;
using Bytes = std::vector<uint8_t>;
using ebtest::Part;
using ebtest::ReadAt;

// The whole file page by page, as a scan reads it.
Bytes ReadPages(BookFile& file) {
    file.Seek(0);
    Bytes read, page(2048);
    for (uint32_t got; (got = file.Read(page.data(), 2048)) > 0;) read.insert(read.end(), page.begin(), page.begin() + got);
    return read;
}

// The whole file slice by slice where the file keeps it, from `from` on.
Bytes ReadInPlace(BookFile& file, int64_t from) {
    Bytes read;
    for (std::span<const uint8_t> bytes; !(bytes = file.SliceAt(from)).empty(); from += static_cast<int64_t>(bytes.size()))
        read.insert(read.end(), bytes.begin(), bytes.end());
    return read;
}

// A book data file present only as its EBZIP copy.
fs::path WriteEbzipCopy(const fs::path& name, const Bytes& data, int level) {
    fs::path compressed = name;
    compressed += ".ebz";
    ebtest::WriteBytes(compressed, ebmake::EncodeEbzip(data, level));
    return name;
}

std::unique_ptr<BookFile> OpenSharing(const fs::path& name, const std::shared_ptr<SliceCache>& slices) {
    auto file = std::make_unique<BookFile>();
    file->ShareSlices(slices);
    EXPECT_EQ(file->Open(name), Status::Ok) << name;
    return file;
}

class SharedSlices : public ::testing::TestWithParam<int> {};

// Two files of the same size at the same level, two readers of one of them,
// one cache: first reads and repeated ones, in pages and at random, give the
// plain bytes of each file.
TEST_P(SharedSlices, EveryReadGivesThePlainBytes) {
    TempDir dir;
    const Bytes first = SampleBytes(300'000 + 123, 1), second = SampleBytes(300'000 + 123, 2);
    const fs::path firstName = WriteEbzipCopy(dir / "first", first, GetParam());
    const fs::path secondName = WriteEbzipCopy(dir / "second", second, GetParam());
    const auto slices = std::make_shared<SliceCache>();
    const auto reader = OpenSharing(firstName, slices), other = OpenSharing(firstName, slices),
               another = OpenSharing(secondName, slices);

    size_t keptAfterFirstReads = 0;
    for (const char* pass : {"first", "repeated"}) {
        EXPECT_TRUE(ReadPages(*reader) == first) << pass;
        EXPECT_TRUE(ReadInPlace(*other, 777) == Part(first, 777, static_cast<uint32_t>(first.size()))) << pass;
        EXPECT_TRUE(ReadPages(*another) == second) << pass;
        std::mt19937 random(7);
        for (int i = 0; i < 300; ++i) {
            const auto offset = static_cast<int32_t>(random() % first.size());
            const uint32_t length = 1 + random() % 20000;
            ASSERT_EQ(ReadAt(*other, offset, length), Part(first, offset, length)) << pass << " at " << offset;
        }
        if (keptAfterFirstReads == 0) keptAfterFirstReads = slices->bytesKept();
    }
    // Each inflated slice is kept once, however many readers met it.
    EXPECT_GT(keptAfterFirstReads, first.size());
    EXPECT_LE(keptAfterFirstReads, 2 * first.size() + 2 * 16384);
    EXPECT_EQ(slices->bytesKept(), keptAfterFirstReads);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, SharedSlices, ::testing::Values(0, 1, 2, 3));

// A slice whose deflate data is garbled fails as a read error on every
// read, through every reader of the cache, while the slices around it are
// kept and read.
TEST(SliceCacheDamage, DamagedSliceFailsEveryTime) {
    constexpr uint32_t kDamaged = 3;
    const Bytes data = SampleBytes(10 * 2048);
    Bytes ebz = ebmake::EncodeEbzip(data, 0);
    const auto entry = [&](size_t i) { return uint32_t{ebz[22 + 2 * i]} << 8 | ebz[22 + 2 * i + 1]; };
    ASSERT_LT(entry(kDamaged + 1) - entry(kDamaged), 2048u);
    for (uint32_t i = entry(kDamaged); i < entry(kDamaged + 1); ++i) ebz[i] = 0xFF;
    TempDir dir;
    ebtest::WriteBytes(dir / "honmon.ebz", ebz);
    const auto slices = std::make_shared<SliceCache>();

    for (int reader = 0; reader < 2; ++reader) {
        const auto file = OpenSharing(dir / "honmon", slices);
        for (int pass = 0; pass < 2; ++pass) {
            const std::string what = "reader " + std::to_string(reader) + " pass " + std::to_string(pass);
            EXPECT_EQ(ReadAt(*file, 0, static_cast<uint32_t>(data.size())), Part(data, 0, kDamaged * 2048)) << what;
            EXPECT_EQ(ReadAt(*file, kDamaged * 2048 + 1, 10), Bytes{}) << what;
            file->Seek(kDamaged * 2048);
            EXPECT_THROW(file->ReadUInt32(), eb::BookDataError) << what;
            EXPECT_EQ(ReadAt(*file, 6 * 2048 + 3, 5000), Part(data, 6 * 2048 + 3, 5000)) << what;
        }
    }
    EXPECT_EQ(slices->bytesKept(), 6u * 2048);
}

// A budget of five and a half slices: the first five slices a scan meets
// are kept, nothing makes room for later ones, and every scan reads right.
TEST(SliceCacheBudget, KeepsWhatFitsAndReadsTheRestAsBefore) {
    const Bytes data = SampleBytes(40 * 2048 + 500);
    TempDir dir;
    const fs::path name = WriteEbzipCopy(dir / "honmon", data, 0);
    const auto slices = std::make_shared<SliceCache>(5 * 2048 + 1024);
    const auto file = OpenSharing(name, slices), other = OpenSharing(name, slices);
    for (BookFile* reader : {file.get(), other.get(), file.get()}) {
        EXPECT_TRUE(ReadPages(*reader) == data);
        EXPECT_EQ(slices->bytesKept(), 5u * 2048);
    }
    // From the end backwards, a slice at a time.
    for (int32_t at = static_cast<int32_t>(data.size()) - 2048; at >= 0; at -= 2048) {
        ASSERT_EQ(ReadAt(*other, at, 2048), Part(data, static_cast<size_t>(at), 2048)) << at;
    }
    EXPECT_EQ(slices->bytesKept(), 5u * 2048);
}

TEST(SliceCacheBudget, KeepsNoMoreThanTheBudgetAndEvictsNothing) {
    SliceCache slices(550);
    const SliceCache::FileId file = slices.Register("a", {1, 2, 300, 4, 5});
    const Bytes slice(100, 7);
    for (uint64_t i = 0; i < 10; ++i) EXPECT_EQ(slices.Keep(file, i, slice) != nullptr, i < 5) << i;
    EXPECT_EQ(slices.bytesKept(), 500u);
    for (uint64_t i = 0; i < 10; ++i) EXPECT_EQ(slices.Find(file, i) != nullptr, i < 5) << i;
    ASSERT_NE(slices.Find(file, 4), nullptr);
    EXPECT_EQ(*slices.Find(file, 4), slice);
    // A slice kept again (by a second reader) is not counted twice.
    EXPECT_NE(slices.Keep(file, 2, slice), nullptr);
    EXPECT_EQ(slices.bytesKept(), 500u);
}

// The slices of a file belong to the version of it that was opened: the
// same stamp finds them, another version under the name drops them, another
// name never sees them, and a new scan of the books drops everything.
TEST(SliceCacheFiles, VersionsAndNamesKeepTheirOwnSlices) {
    SliceCache slices;
    const SliceCache::FileStamp stamp{1, 2, 300, 4, 5};
    const SliceCache::FileId file = slices.Register("book/honmon.ebz", stamp);
    const SliceCache::FileId other = slices.Register("other/honmon.ebz", stamp);
    ASSERT_NE(file, other);
    EXPECT_EQ(slices.Register("book/honmon.ebz", stamp), file);
    slices.Keep(file, 0, Bytes(100, 1));
    slices.Keep(other, 0, Bytes(100, 2));
    EXPECT_EQ(*slices.Find(file, 0), Bytes(100, 1));
    EXPECT_EQ(*slices.Find(other, 0), Bytes(100, 2));

    SliceCache::FileStamp changed = stamp;
    changed.modified += 1;
    const SliceCache::FileId newer = slices.Register("book/honmon.ebz", changed);
    EXPECT_NE(newer, file);
    EXPECT_EQ(slices.Find(file, 0), nullptr);
    EXPECT_EQ(slices.Find(newer, 0), nullptr);
    // A reader still holding the old version keeps nothing more.
    EXPECT_EQ(slices.Keep(file, 1, Bytes(100, 3)), nullptr);
    EXPECT_EQ(slices.bytesKept(), 100u);

    slices.Clear();
    EXPECT_EQ(slices.bytesKept(), 0u);
    EXPECT_EQ(slices.Find(other, 0), nullptr);
    EXPECT_EQ(slices.Keep(other, 0, Bytes(100, 2)), nullptr);
}

// A compressed file replaced by another between two opens: the second open
// reads the new bytes, and the old file's slices are gone.
TEST(SliceCacheFiles, FileChangedOnDiskIsReadAnew) {
    TempDir dir;
    const Bytes before = SampleBytes(30 * 2048, 1), after = SampleBytes(20 * 2048 + 7, 2);
    const auto slices = std::make_shared<SliceCache>();
    EXPECT_TRUE(ReadPages(*OpenSharing(WriteEbzipCopy(dir / "honmon", before, 0), slices)) == before);
    const size_t keptBefore = slices->bytesKept();
    EXPECT_GE(keptBefore, 29u * 2048);
    EXPECT_TRUE(ReadPages(*OpenSharing(WriteEbzipCopy(dir / "honmon", after, 0), slices)) == after);
    EXPECT_LE(slices->bytesKept(), 21u * 2048);
}

// ---------------------------------------------------------------------------
// Full-text searches in a compressed book through the cache

class CachedFullText : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::mt19937 random(5);
        static const char* const words[] = {"日本", "辞書", "文字", "言葉", "意味", "の", "は", "{b}本文{/b}", "\n{indent 3}"};
        std::vector<ebmake::SearchableEntry> entries;
        for (int i = 0; i < 3000; ++i) {
            std::string body = "{indent 2}";
            for (int w = 0; w < 12; ++w) body += words[random() % std::size(words)];
            entries.push_back({{"e" + std::to_string(i), "見出し" + std::to_string(i), body}, {}, {}});
        }
        for (const char* book : {"plain", "compressed"})
            areaBytes_ = ebmake::WriteSearchableBook(dir_ / book, ebmake::BookKind::EPWING, "本", "SUB", entries, {})
                             .bytes.size();
        const fs::path text = dir_ / "compressed" / "SUB" / "DATA" / "HONMON";
        WriteEbzipCopy(text, ebtest::ReadBytes(text), GetParam());
        fs::remove(text);
    }

    std::vector<uint32_t> Search(eb::Book& book, const std::u16string& word, unsigned threads) {
        eb::SearchOptions options;
        options.fullTextThreads = threads;
        options.fullTextSplitFrom = 0;
        eb::Searcher searcher(book, options);
        searcher.Search(0, word, eb::kMethodFullText);
        std::vector<uint32_t> hits;
        for (const eb::Hit& hit : book.context().hits.hits()) hits.push_back(hit.textPosition);
        return hits;
    }

    TempDir dir_;
    size_t areaBytes_ = 0;
};

// Two books over the compressed file in one context, one searching on two
// threads and one on one, search after search: the hits of the plain book.
// The first search, on two threads, leaves the whole text area in the cache
// (the second thread's slices too); a new scan of the books drops it.
TEST_P(CachedFullText, OneThreadAndTwoFindWhatThePlainBookFinds) {
    eb::RecordingNotifier plainNotifier, notifier;
    eb::BookContext plainContext{plainNotifier}, context{notifier};
    ASSERT_EQ(eb::ScanBooks(plainContext, dir_ / "plain"), Status::Ok);
    ASSERT_EQ(eb::ScanBooks(context, dir_ / "compressed"), Status::Ok);
    eb::Book plain(plainContext), two(context), one(context);
    int withHits = 0;
    for (int round = 0; round < 2; ++round) {
        for (const std::u16string word : {u"稀有", u"日本", u"本文", u"の辞書", u"意味 文字", u"見出"}) {
            const std::vector<uint32_t> expected = Search(plain, word, 1);
            EXPECT_EQ(Search(two, word, 2), expected) << eb::Utf16ToUtf8(word) << " round " << round;
            EXPECT_GE(context.slices->bytesKept(), areaBytes_);
            EXPECT_EQ(Search(one, word, 1), expected) << eb::Utf16ToUtf8(word) << " round " << round;
            withHits += !expected.empty();
        }
    }
    EXPECT_GE(withHits, 8);
    EXPECT_TRUE(notifier.notices.empty());
    EXPECT_EQ(plainContext.slices->bytesKept(), 0u);
    ASSERT_EQ(eb::ScanBooks(context, dir_ / "compressed"), Status::Ok);
    EXPECT_EQ(context.slices->bytesKept(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, CachedFullText, ::testing::Values(0, 3));

}  // namespace
