// A book written by FreePWING, a builder this project did not write, read
// through the catalog scan and the subbook selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "TestSupport.h"

namespace {
namespace fs = std::filesystem;

class FreePwingBookTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ebtest::BuildFreePwingBook(EB_FREEPWING_SOURCE_DIR, dir / "book"), ""); }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
};

TEST_F(FreePwingBookTest, ScanFindsItsOneSubbook) {
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    EXPECT_TRUE(notifier.notices.empty());
    ASSERT_EQ(context.subbooks.Count(), 1);
    ASSERT_TRUE(context.subbooks.IsRealSubbook(0));

    const eb::SubbookRecord& record = *context.subbooks.Get(0);
    EXPECT_EQ(eb::Utf16ToUtf8(record.title), "テスト辞書");
    EXPECT_EQ(eb::Utf16ToUtf8(record.directoryName), "TEST");
    EXPECT_EQ(eb::Utf16ToUtf8(record.textFileName), "HONMON");
    EXPECT_TRUE(record.isEPWING());
    EXPECT_FALSE(record.isLatin());
    EXPECT_EQ(record.indexPage, 1);
    EXPECT_EQ(fs::path(record.bookPath), fs::path((dir / "book").string() + "/"));
}

TEST_F(FreePwingBookTest, SelectingTheSubbookReadsItsIndexTable) {
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 1);

    eb::Book book(context);
    // FreePWING writes lower-case names (test/data/honmon): the lookup must
    // find them under the catalog's upper-case ones.
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    EXPECT_TRUE(notifier.notices.empty());

    struct Expected {
        uint16_t id;
        uint32_t startBlock;
        uint32_t blockCount;
    };
    // The index page of the book as FreePWING lays it out: text, the two
    // heading entries, prefix, suffix and keyword indexes, copyright notice.
    const Expected expected[] = {
        {eb::kIndexText, 2, 1},        {0x05, 4, 1}, {0x07, 4, 1}, {eb::kIndexHeadingB, 5, 1},
        {eb::kIndexSuffixB, 6, 1},     {eb::kIndexBodyKeyword, 7, 1}, {eb::kIndexStartPage, 3, 1},
    };
    const std::vector<eb::SubbookIndexEntry>& table = book.indexTable();
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].id, expected[i].id) << "entry " << i;
        EXPECT_EQ(table[i].startBlock, expected[i].startBlock) << "entry " << i;
        EXPECT_EQ(table[i].blockCount, expected[i].blockCount) << "entry " << i;
        EXPECT_EQ(table[i].serial, 0) << "entry " << i;
    }
    const eb::SubbookIndexEntry* prefix = book.FindIndex(eb::kIndexHeadingB);
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(prefix->startBlock, 5u);
    EXPECT_EQ(book.IndexIdAt(eb::BlockPosition(5, 100)), eb::kIndexHeadingB);
    EXPECT_EQ(book.FindIndex(eb::kIndexHeadingA), nullptr);
}

}  // namespace
