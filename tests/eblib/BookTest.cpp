// Selecting subbooks, their index tables and the WELCOME file.
#include <gtest/gtest.h>

#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "TestSupport.h"

namespace {
using ebmake::BookSpec;
using ebmake::SubbookSpec;

// Block contents that begin 0x1F, 0x02; an image-menu index whose start block holds them is kept,
// and the position test reads the 0x02 back.
std::vector<uint8_t> ControlCodeBlock() { return {0x1F, 0x02, 0x1F, 0x03}; }

// Each test writes a book into its own temporary folder, scans it into a context whose notices are
// recorded, and reads it through one Book. Members are built in declaration order, and context
// refers to notifier and book to context, so that order has to stay.
class BookTest : public ::testing::Test {
protected:
    // Writes the book and scans it; subbook i of the plan is subbook i of the table.
    void Load(const BookSpec& plan) {
        // ASSERT_EQ only returns from Load, so after a failed scan or count mismatch the calling
        // test still runs on. The count check holds only while the scan drops no subbook of the
        // plan.
        ebmake::WriteBook(dir.path(), plan);
        ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
        ASSERT_EQ(context.subbooks.Count(), static_cast<int>(plan.subbooks.size()));
    }
    static BookSpec WithSubbook(const SubbookSpec& subbook) {
        BookSpec plan;
        plan.subbooks = {subbook};
        return plan;
    }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book book{context};
};

TEST_F(BookTest, IndexTableKeepsImageMenusOnlyWhenTheyStartWithAControlCode) {
    SubbookSpec subbook;
    subbook.title = "索引";
    // Entries are {id, start block, block count}. The two 0x10 entries differ only in the first
    // byte of their start block: block 30 begins 0x1F and block 31 begins 0x00.
    subbook.indexes = {{0x00, 4, 10}, {0x91, 20, 3}, {0x10, 30, 1}, {0x10, 31, 1}, {0x01, 0, 0}};
    subbook.blocks[30] = ControlCodeBlock();
    subbook.blocks[31] = {0x00, 0x1F};
    Load(WithSubbook(subbook));

    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    const auto& table = book.indexTable();
    // Five entries go in and four remain. The 0x10 entry at block 31 is dropped, while the 0x01
    // entry with start block 0 stays in the table even though FindIndex treats it as absent.
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[2].id, 0x10);
    EXPECT_EQ(table[2].startBlock, 30u);
    EXPECT_EQ(table[3].id, 0x01);

    ASSERT_NE(book.FindIndex(0x91), nullptr);
    EXPECT_EQ(book.FindIndex(0x91)->blockCount, 3u);
    EXPECT_EQ(book.FindIndex(0x01), nullptr);  // start block 0: absent
    EXPECT_EQ(book.FindIndex(0x92), nullptr);

    // Blocks 4-13 are text, 20-22 the heading index.
    struct { uint32_t position; uint16_t id; } cases[] = {
        {eb::BlockPosition(4), 0x00},          {eb::BlockPosition(13, 2047), 0x00},
        {eb::BlockPosition(14), eb::kNoIndex}, {eb::BlockPosition(22, 5), 0x91},
        {eb::BlockPosition(1), eb::kNoIndex},  {eb::BlockPosition(30), 0x10},
    };
    // IndexIdAt maps a byte position to the index whose blocks hold it. The text entry at 4 with
    // 10 blocks covers blocks 4 to 13, so the last byte of 13 gives 0x00 and block 14 gives
    // kNoIndex; 0x91 covers 20 to 22.
    for (const auto& c : cases) EXPECT_EQ(book.IndexIdAt(c.position), c.id) << c.position;
}

TEST_F(BookTest, MultiSearchTableGivesSerialsAndDropsRepeatedStarts) {
    SubbookSpec subbook;
    subbook.title = "複合";
    subbook.indexes = {{0x90, 10, 2}, {0x80, 12, 2}};
    subbook.multiSearch = {
        {"作者", {{0xA1, 20, 1}, {0x90, 10, 2}, {0x90, 22, 1}}},
        {"題名", {{0xA1, 24, 1}, {0xA1, 20, 5}, {0x80, 12, 2}}},
    };
    Load(WithSubbook(subbook));
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);

    struct Expected { uint16_t id, serial; uint32_t start; };
    // Base indexes keep serial 0 and are followed by an 0xFF entry at block 2. Each member then
    // takes the next serial for its id. The 0x90 member at block 10 and the 0xA1 member at block
    // 20 in the second group are left out, while 0x80 at block 12 stays as serial 1.
    const std::vector<Expected> expected = {
        {0x90, 0, 10}, {0x80, 0, 12}, {0xFF, 0, 2},
        {0xA1, 1, 20}, {0x90, 1, 22}, {0xA1, 2, 24}, {0x80, 1, 12},
    };
    const auto& table = book.indexTable();
    ASSERT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table[i].id, expected[i].id) << i;
        EXPECT_EQ(table[i].serial, expected[i].serial) << i;
        EXPECT_EQ(table[i].startBlock, expected[i].start) << i;
    }
    // With a serial, FindIndex picks that numbered entry of the id, so 0xA1 serial 2 is the first
    // member of the second group.
    EXPECT_EQ(book.FindIndex(0xA1, 2)->startBlock, 24u);
    EXPECT_EQ(book.FindIndex(0x90, 1)->startBlock, 22u);
}

TEST_F(BookTest, ReadingTheIndexTableKeepsTheFilePosition) {
    SubbookSpec subbook;
    subbook.title = "位置";
    subbook.indexes = {{0x00, 2, 1}};
    subbook.blocks[2] = ControlCodeBlock();
    Load(WithSubbook(subbook));
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    // Seeks to byte 1 of block 2. Reading the table must put the file back there, so the next byte
    // is the 0x02 of the control code block.
    book.file().Seek(eb::BlockPosition(2, 1));
    ASSERT_EQ(book.ReadIndexTable(), eb::Status::Ok);
    EXPECT_EQ(book.file().Tell(), static_cast<int32_t>(eb::BlockPosition(2, 1)));
    EXPECT_EQ(book.file().ReadUInt8(), 0x02);
}

TEST_F(BookTest, SelectionOpensCompressedTextAndReportsMissingFiles) {
    BookSpec plan;
    plan.subbooks.resize(2);
    plan.subbooks[0].title = "圧縮";
    plan.subbooks[0].directory = "PACKED";
    plan.subbooks[0].indexes = {{0x00, 2, 1}};
    plan.subbooks[0].blocks[2] = ControlCodeBlock();
    plan.subbooks[0].ebzipLevel = 3;
    plan.subbooks[1].title = "消える";
    plan.subbooks[1].directory = "GONE";
    Load(plan);

    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    // With ebzipLevel set, the selected text file reports mode 1.
    EXPECT_EQ(book.file().mode(), 1);
    EXPECT_TRUE(context.subbooks.Get(0)->flags & eb::kTextFileOpen);
    ASSERT_EQ(book.indexTable().size(), 1u);

    // The scan has already kept subbook 1, so removing its text file now makes only the selection
    // fail.
    std::filesystem::remove(dir / "GONE/DATA/HONMON");
    EXPECT_EQ(book.SelectSubbook(1), eb::Status::FileMissing);
    // -1 and 2 both fall outside the two-entry table.
    EXPECT_EQ(book.SelectSubbook(-1), eb::Status::SubbookNotSelectable);
    EXPECT_EQ(book.SelectSubbook(2), eb::Status::SubbookNotSelectable);
}

TEST_F(BookTest, DamagedIndexPagesFailTheSelectionWithAMessage) {
    SubbookSpec subbook;
    subbook.title = "壊れた索引";
    subbook.indexPage = 2;
    Load(WithSubbook(subbook));
    // Cut the text file inside the index page's list of entries.
    auto bytes = ebtest::ReadBytes(dir / "SUB/DATA/HONMON");
    // Keeps block 1 and two bytes of block 2, so the table read runs out at byte 2050, block 2
    // offset 2, as the notice reports.
    bytes.resize(2048);
    bytes.insert(bytes.end(), {0x00, 0x09});
    ebtest::WriteBytes(dir / "SUB/DATA/HONMON", bytes);

    EXPECT_EQ(book.SelectSubbook(0), eb::Status::FileMissing);
    // A failed selection leaves no subbook selected and the text file closed.
    EXPECT_EQ(book.selectedSubbook(), -1);
    EXPECT_FALSE(context.subbooks.Get(0)->flags & eb::kTextFileOpen);
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].text, std::string(eb::kReadErrorText) + ": " + (dir / "SUB/DATA/HONMON").string() +
                                            ", byte 2050 (block 2, offset 2): the data ends inside the index table");
}

TEST_F(BookTest, IndexPageZeroIsReportedAsAReadError) {
    SubbookSpec subbook;
    subbook.title = "零";
    Load(WithSubbook(subbook));
    auto catalog = ebtest::ReadBytes(dir / "CATALOGS");
    // Zeroes the two bytes at offset 94 of the first entry, past the 16-byte header. The rescan
    // accepts them, and only selection fails, on block 0.
    catalog[16 + 94] = catalog[16 + 95] = 0;
    ebtest::WriteBytes(dir / "CATALOGS", catalog);
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    EXPECT_EQ(book.SelectSubbook(0), eb::Status::FileMissing);
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].text, std::string(eb::kReadErrorText) + ": " + (dir / "SUB/DATA/HONMON").string() +
                                            ": block 0 is asked for, and blocks are numbered from 1");
}

TEST_F(BookTest, MultiSearchTableLargerThanItsBlocksIsDamaged) {
    SubbookSpec subbook;
    subbook.title = "過大";
    subbook.multiSearch = {{"一", {{0xA1, 20, 1}}}};
    Load(WithSubbook(subbook));
    auto bytes = ebtest::ReadBytes(dir / "SUB/DATA/HONMON");
    bytes[2048 + 16] = 200;  // 200 members in a one-block table
    // Sixteen blocks keep the data from ending early, so the failure comes from the member count
    // alone.
    bytes.resize(16 * 2048);
    ebtest::WriteBytes(dir / "SUB/DATA/HONMON", bytes);
    EXPECT_EQ(book.SelectSubbook(0), eb::Status::FileMissing);
    EXPECT_EQ(notifier.notices.size(), 1u);
}

TEST_F(BookTest, WelcomeHeaderIsChecked) {
    SubbookSpec subbook;
    subbook.title = "歓迎";
    BookSpec plan = WithSubbook(subbook);
    plan.welcome = ebmake::WelcomeFile({0x1F, 0x02});
    Load(plan);
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    ASSERT_EQ(book.OpenWelcome(), eb::Status::Ok);
    // OpenWelcome leaves the file just past the header, at the body bytes 0x1F 0x02.
    EXPECT_EQ(book.file().ReadUInt16(), 0x1F02);
    EXPECT_FALSE(context.subbooks.Get(0)->flags & eb::kTextFileOpen);
    // Selecting again reopens the text file, which the WELCOME file replaced.
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    EXPECT_EQ(book.indexTable().size(), 0u);
    EXPECT_EQ(book.file().Tell(), 0);

    // With the builder's second argument set to 11, the header is one that OpenWelcome rejects
    // with a single error notice.
    ebtest::WriteBytes(dir / "WELCOME", ebmake::WelcomeFile({}, 11));
    EXPECT_EQ(book.OpenWelcome(), eb::Status::WelcomeUnreadable);
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].caption, "ｴﾗｰ");
    EXPECT_EQ(notifier.notices[0].text, eb::kWelcomeFormatText);
}

TEST_F(BookTest, WelcomeIsUnreadableWithoutTheFile) {
    SubbookSpec subbook;
    subbook.title = "無歓迎";
    Load(WithSubbook(subbook));
    ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
    // Unlike a bad header, a missing WELCOME file fails without any notice.
    EXPECT_EQ(book.OpenWelcome(), eb::Status::WelcomeUnreadable);
    EXPECT_TRUE(notifier.notices.empty());
}

}  // namespace
