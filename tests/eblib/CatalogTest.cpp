// The folder scan, the catalogs of both book kinds and the subbook table.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "Codes.h"
#include "TestSupport.h"

namespace {
namespace fs = std::filesystem;
using ebmake::BookKind;
using ebmake::BookSpec;
using ebmake::SubbookSpec;

SubbookSpec Subbook(const std::string& title, const std::string& directory) {
    SubbookSpec subbook;
    subbook.title = title;
    subbook.directory = directory;
    return subbook;
}

// Builds a one-subbook book of the given kind, with the other BookSpec fields left at their
// defaults.
BookSpec OneSubbookBook(BookKind kind, const std::string& title, const std::string& directory) {
    BookSpec book;
    book.kind = kind;
    book.subbooks = {Subbook(title, directory)};
    return book;
}

// Scans the temporary folder into a context with recorded notices. Title turns the stored UTF-16
// title into UTF-8 so it can be compared with the literals given to the builder.
class ScanTest : public ::testing::Test {
protected:
    eb::Status Scan() { return eb::ScanBooks(context, dir.path()); }
    const eb::SubbookRecord& Record(int index) {
        const eb::SubbookRecord* record = context.subbooks.Get(index);
        EXPECT_NE(record, nullptr);
        return *record;
    }
    std::string Title(int index) { return eb::Utf16ToUtf8(Record(index).title); }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
};

// The books lie in three folders, one of them two levels down. The records come out in folder-name
// order: a-eb, b-epwing, then c-latin/nested.
TEST_F(ScanTest, FindsBooksOfEveryKindWithTheirFiles) {
    ebmake::WriteBook(dir / "a-eb", OneSubbookBook(BookKind::EB, "電子ブック", "EBDIR"));
    BookSpec epwing = OneSubbookBook(BookKind::EPWING, "国語辞典", "KOKUGO");
    epwing.subbooks[0].indexPage = 3;
    epwing.subbooks[0].narrowGaijiFileName = "GAI16H";
    epwing.subbooks[0].wideGaijiFileName = "GAI16F";
    epwing.welcome = ebmake::WelcomeFile({});
    ebmake::WriteBook(dir / "b-epwing", epwing);
    BookSpec latin = OneSubbookBook(BookKind::EPWING, "Latin Dictionary", "LAT");
    latin.latin = true;
    latin.lowerCaseNames = true;
    ebmake::WriteBook(dir / "c-latin" / "nested", latin);

    ASSERT_EQ(Scan(), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 3);
    // No group names are set, so the table ends with the real subbooks and FirstGroupEntry is -1.
    EXPECT_EQ(context.subbooks.FirstGroupEntry(), -1);

    const eb::SubbookRecord& eb = Record(0);
    EXPECT_EQ(Title(0), "電子ブック");
    EXPECT_EQ(eb.flags, eb::kKindEB);
    EXPECT_EQ(eb.directoryName, u"EBDIR");
    // Nothing in the spec sets an index page for this subbook, and the record holds 1. The EB text
    // and sound names are START and SOUND.
    EXPECT_EQ(eb.indexPage, 1);
    EXPECT_EQ(eb.textFileName, u"START");
    EXPECT_EQ(eb.soundFileName, u"SOUND");
    // bookPath ends in a slash. For an EB book the text file sits directly in the subbook folder,
    // with no DATA level between.
    EXPECT_EQ(eb.bookPath, (dir / "a-eb").string() + "/");
    EXPECT_EQ(*context.subbooks.TextFilePath(0), (dir / "a-eb/EBDIR/START").string());

    const eb::SubbookRecord& epwingRecord = Record(1);
    EXPECT_EQ(Title(1), "国語辞典");
    EXPECT_EQ(epwingRecord.flags, eb::kKindEPWING | eb::kHasWelcome);
    EXPECT_EQ(epwingRecord.indexPage, 3);
    EXPECT_EQ(epwingRecord.textFileName, u"HONMON");
    EXPECT_EQ(epwingRecord.narrowGaijiFileName, u"GAI16H");
    EXPECT_EQ(epwingRecord.wideGaijiFileName, u"GAI16F");
    // For this EPWING subbook the graphics path is the text file itself, under DATA.
    EXPECT_EQ(*context.subbooks.GraphicsFilePath(1), (dir / "b-epwing/KOKUGO/DATA/HONMON").string());

    EXPECT_EQ(Title(2), "Latin Dictionary");
    // Only the kind and latin bits are set, because this book has no WELCOME file.
    EXPECT_EQ(Record(2).flags, eb::kKindEPWING | eb::kLatinBook);
    EXPECT_TRUE(notifier.notices.empty());
}

TEST_F(ScanTest, FolderWithBothCatalogsIsAnEBBook) {
    ebmake::WriteBook(dir.path(), OneSubbookBook(BookKind::EPWING, "EPWING版", "EPW"));
    // Both catalogs end up in the same folder; the EB one is read, and only its one subbook
    // appears.
    ebmake::WriteBook(dir.path(), OneSubbookBook(BookKind::EB, "EB版", "EBB"));
    ASSERT_EQ(Scan(), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 1);
    EXPECT_EQ(Title(0), "ＥＢ版");  // ASCII in a JIS title is stored full-width
}

TEST_F(ScanTest, TextFileNamesFromTheExtendedRecordAndTheHonmonFallback) {
    BookSpec named = OneSubbookBook(BookKind::EPWING, "名前付き", "NAMED");
    named.extendedTextFileName = "TEXT";
    named.extendedGraphicsFileName = "PICTURE";
    named.extendedSoundFileName = "AUDIO";
    ebmake::WriteBook(dir / "1", named);
    // The catalog names a file that is not there, but HONMON is.
    BookSpec fallback = OneSubbookBook(BookKind::EPWING, "代替", "FALLBACK");
    fallback.extendedTextFileName = "MISSING";
    fallback.extendedGraphicsFileName = "PICS";
    ebmake::WriteBook(dir / "2", fallback);
    // After the rename, the catalog's MISSING names no file, so the scan falls back to HONMON.
    // PICS is kept as the catalog gives it, and an absent sound name leaves an empty string and no
    // sound path.
    fs::rename(dir / "2/FALLBACK/DATA/MISSING", dir / "2/FALLBACK/DATA/HONMON");

    ASSERT_EQ(Scan(), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 2);
    EXPECT_EQ(Record(0).textFileName, u"TEXT");
    EXPECT_EQ(Record(0).graphicsFileName, u"PICTURE");
    EXPECT_EQ(Record(0).soundFileName, u"AUDIO");
    EXPECT_EQ(Record(1).textFileName, u"HONMON");
    EXPECT_EQ(Record(1).graphicsFileName, u"PICS");
    EXPECT_EQ(Record(1).soundFileName, u"");
    EXPECT_FALSE(context.subbooks.SoundFilePath(1).has_value());
}

TEST_F(ScanTest, SubbooksWithoutTextFileAreDroppedAndCompressedOnesKept) {
    BookSpec book;
    book.subbooks = {Subbook("あり", "HERE"), Subbook("なし", "GONE"), Subbook("圧縮", "PACKED")};
    // Subbook 1 has no text file and is dropped. Subbook 2's text is compressed yet counts as
    // present, and the remaining records keep their catalog order.
    book.subbooks[1].writeTextFile = false;
    book.subbooks[2].ebzipLevel = 1;
    ebmake::WriteBook(dir.path(), book);
    ASSERT_EQ(Scan(), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 2);
    EXPECT_EQ(Title(0), "あり");
    EXPECT_EQ(Title(1), "圧縮");
}

TEST_F(ScanTest, NamesAreFoundWithoutRegardToCase) {
    BookSpec book = OneSubbookBook(BookKind::EPWING, "小文字", "LOWER");
    book.lowerCaseNames = true;
    book.welcome = ebmake::WelcomeFile({});
    ebmake::WriteBook(dir / "lower", book);
    ebmake::WriteBook(dir / "upper", OneSubbookBook(BookKind::EB, "大文字", "UPPER"));
    // Only the catalog and the text file of the EB book change case. Both books are still found,
    // kHasWelcome is set from the lower-case WELCOME, and both selections succeed.
    fs::rename(dir / "upper/CATALOG", dir / "upper/Catalog");
    fs::rename(dir / "upper/UPPER/START", dir / "upper/UPPER/start");
    ASSERT_EQ(Scan(), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 2);
    EXPECT_EQ(Record(0).flags, eb::kKindEPWING | eb::kHasWelcome);
    EXPECT_EQ(Record(1).flags, eb::kKindEB);
    eb::Book reader(context);
    EXPECT_EQ(reader.SelectSubbook(0), eb::Status::Ok);
    EXPECT_EQ(reader.SelectSubbook(1), eb::Status::Ok);
}

TEST_F(ScanTest, DirectoryNamesLoseTheirPaddingSpaces) {
    ebmake::WriteBook(dir.path(), OneSubbookBook(BookKind::EB, "短い名前", "ABC"));
    ASSERT_EQ(Scan(), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 1);
    // The catalog pads the directory name with spaces, and the record holds it trimmed.
    EXPECT_EQ(Record(0).directoryName, u"ABC");
}

TEST_F(ScanTest, TheTableHoldsAHundredSubbooks) {
    BookSpec book;
    // There are 101 subbooks in one catalog. Only the first 100 fit, the book in later is never
    // recorded, and the scan still reports Ok.
    for (int i = 0; i < 101; ++i) book.subbooks.push_back(Subbook("辞書" + std::to_string(i), "S" + std::to_string(i)));
    ebmake::WriteBook(dir / "big", book);
    ebmake::WriteBook(dir / "later", OneSubbookBook(BookKind::EB, "後の本", "LATER"));
    context.groupNames[0] = u"グループ";
    ASSERT_EQ(Scan(), eb::Status::Ok);
    EXPECT_EQ(context.subbooks.Count(), 100);
    // Digits in the title come back full-width, as ASCII in a JIS title is stored.
    EXPECT_EQ(Title(99), "辞書９９");
    EXPECT_EQ(context.subbooks.FindByTitle(u"後の本"), -1);
    EXPECT_EQ(context.subbooks.FirstGroupEntry(), -1);  // no room left for the group entry
    eb::SubbookRecord extra;
    EXPECT_EQ(context.subbooks.Add(extra), eb::Status::SubbookTableFull);
}

TEST_F(ScanTest, GroupEntriesFollowTheRealSubbooks) {
    BookSpec book;
    for (int i = 0; i < 5; ++i) book.subbooks.push_back(Subbook("本" + std::to_string(i), "B" + std::to_string(i)));
    ebmake::WriteBook(dir.path(), book);
    context.groupNames[2] = u"英語";
    context.groupNames[7] = u"国語";
    // Slots 2, 7 and the hidden-books slot are named. Only the first two get entries, placed after
    // the five books in slot order.
    context.groupNames[eb::kHiddenBooksGroup] = eb::Utf8ToUtf16(eb::kHiddenBooksGroupName);
    ASSERT_EQ(Scan(), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 7);
    EXPECT_EQ(context.subbooks.FirstGroupEntry(), 5);
    EXPECT_EQ(Record(5).title, u"英語");
    EXPECT_EQ(Record(5).flags, eb::kGroupEntry);
    // A group entry's groupBits holds its slot number, here 2 and 7, rather than a mask.
    EXPECT_EQ(Record(5).groupBits, 2u);
    EXPECT_EQ(Record(6).groupBits, 7u);
    EXPECT_FALSE(context.subbooks.IsRealSubbook(5));
    // Group entries are not real subbooks and have no text file path.
    EXPECT_FALSE(context.subbooks.TextFilePath(5).has_value());

    // A group entry is selected without opening a file.
    eb::Book reader(context);
    EXPECT_EQ(reader.SelectSubbook(5), eb::Status::Ok);
    EXPECT_EQ(reader.selectedSubbook(), 5);
    EXPECT_FALSE(reader.file().IsOpen());
    // Index 7 is one past the last of the seven entries.
    EXPECT_EQ(reader.SelectSubbook(7), eb::Status::SubbookNotSelectable);
}

// New groups from the settings: the old group entries go, the books take
// their titles' new masks and the named groups follow the books again.
TEST_F(ScanTest, ReplacedGroupsRebuildTheGroupEntriesAndMasks) {
    BookSpec book;
    book.subbooks = {Subbook("甲", "ONE"), Subbook("乙", "TWO"), Subbook("丙", "THREE")};
    ebmake::WriteBook(dir.path(), book);
    context.groupNames[0] = u"旧";
    context.groupNames[2] = u"古";
    // With groups 0 and 2 named there are two entries after the three books, five in all, and 甲
    // starts with mask 0b101.
    context.subbooks.titleGroups().push_back({u"甲", 0b101});
    ASSERT_EQ(Scan(), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 5);

    std::array<std::u16string, eb::kGroupSlots> names{};
    names[1] = u"新";
    // Only slot 1 is named now, so one entry, 新, replaces the two old ones. 乙 takes 0b10, 甲 takes
    // mask 0, and 不在 names no book.
    context.subbooks.ReplaceGroups(names, {{u"乙", 0b10}, {u"甲", 0}, {u"不在", 0b11}});
    ASSERT_EQ(context.subbooks.Count(), 4);
    EXPECT_EQ(context.subbooks.FirstGroupEntry(), 3);
    EXPECT_EQ(Record(3).title, u"新");
    EXPECT_EQ(Record(3).groupBits, 1u);
    EXPECT_EQ(Record(0).groupBits, 0u);
    EXPECT_EQ(Record(1).groupBits, 0b10u);
    EXPECT_TRUE(context.subbooks.IsInGroup(1, 1));
    // 甲 has lost group 0, since its new mask is 0.
    EXPECT_FALSE(context.subbooks.IsInGroup(0, 0));
    // A book the memberships leave out is listed with no groups; an absent one keeps its mask.
    const std::vector<eb::TitleGroup>& kept = context.subbooks.titleGroups();
    // The three given memberships come first in their order, and 丙 is appended after them.
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[2].title, u"不在");
    EXPECT_EQ(kept[2].mask, 0b11u);
    EXPECT_EQ(kept[3].title, Record(2).title);
    EXPECT_EQ(kept[3].mask, 0u);

    // Replacing with no names removes every group entry and leaves the three books.
    context.subbooks.ReplaceGroups({}, kept);
    EXPECT_EQ(context.subbooks.Count(), 3);
    EXPECT_EQ(context.subbooks.FirstGroupEntry(), -1);
}

TEST_F(ScanTest, BooksOfTheSameTitleShareTheirGroupMask) {
    ebmake::WriteBook(dir / "1", OneSubbookBook(BookKind::EPWING, "同名辞典", "ONE"));
    ebmake::WriteBook(dir / "2", OneSubbookBook(BookKind::EB, "同名辞典", "TWO"));
    // Bits 0, 2 and 31 are set. IsInGroup tests bit n of the mask, so group 32, past the 32-bit
    // mask, is false.
    context.subbooks.titleGroups().push_back({u"同名辞典", 0x80000005});
    ASSERT_EQ(Scan(), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 2);
    // The two books share the one title entry, and the scan adds no second one for the same title.
    EXPECT_EQ(context.subbooks.titleGroups().size(), 1u);
    for (int subbook : {0, 1}) {
        EXPECT_EQ(Record(subbook).groupBits, 0x80000005u);
        EXPECT_TRUE(context.subbooks.IsInGroup(subbook, 0));
        EXPECT_FALSE(context.subbooks.IsInGroup(subbook, 1));
        EXPECT_TRUE(context.subbooks.IsInGroup(subbook, 31));
        EXPECT_FALSE(context.subbooks.IsInGroup(subbook, 32));
    }
    // Index 2 lies past the two records, so it is in no group.
    EXPECT_FALSE(context.subbooks.IsInGroup(2, 0));
}

TEST_F(ScanTest, DamagedCatalogsAreReportedAndSkipped) {
    ebmake::WriteBook(dir / "good", OneSubbookBook(BookKind::EB, "無事な本", "GOOD"));
    // A count of three subbooks in a catalog that holds one.
    ebmake::WriteBook(dir / "short", OneSubbookBook(BookKind::EPWING, "短い", "SHORT"));
    auto bytes = ebtest::ReadBytes(dir / "short/CATALOGS");
    // Byte 1 of the header now announces three subbooks.
    bytes[1] = 3;
    ebtest::WriteBytes(dir / "short/CATALOGS", bytes);
    // A title byte pair that is not a JIS X 0208 code.
    BookSpec invalid = OneSubbookBook(BookKind::EB, "", "BAD");
    invalid.subbooks[0].rawTitle = std::vector<uint8_t>{0x24, 0x22, 0x80, 0x21};
    ebmake::WriteBook(dir / "title", invalid);
    // Shorter than its header.
    ebtest::WriteBytes(dir / "tiny/catalogs", {0, 1, 0});

    // Every damaged catalog is reported and skipped, yet the scan still returns Ok with the one
    // good book. The lower-case tiny/catalogs is found as well.
    ASSERT_EQ(Scan(), eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 1);
    EXPECT_EQ(Title(0), "無事な本");
    std::vector<std::string> texts;
    for (const auto& notice : notifier.notices) texts.push_back(notice.text);
    const std::string readError = eb::kReadErrorText, invalidCharacter = eb::kInvalidCharacterText;
    // Notices follow folder-name order: short, tiny, title. The short catalog ends at byte 180,
    // which is the 16-byte header plus one 164-byte EPWING entry. The tiny file stops at byte 3 of
    // its 16-byte header. The bad title pair is the second one, at 16 + 2 = byte 18.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         readError + ": " + (dir / "short/CATALOGS").string() +
                             ", byte 180 (block 1, offset 180): the file ends before the 3 subbook entries it announces",
                         readError + ": " + (dir / "tiny/catalogs").string() +
                             ", byte 3 (block 1, offset 3): the file ends inside its 16-byte header",
                         invalidCharacter + ": " + (dir / "title/CATALOG").string() +
                             ", byte 18 (block 1, offset 18): the title of subbook 1 holds a code that is no JIS X 0208 "
                             "character"}));
}

TEST_F(ScanTest, ACancelledScanStopsWithStatus15) {
    struct CancelAfter final : eb::Progress {
        int left;
        explicit CancelAfter(int n) : left(n) {}
        // Answers false on the first call and true from then on, as left goes from 1 to 0 and then
        // below.
        bool Cancelled() override { return left-- <= 0; }
    } progress(1);
    for (const char* name : {"a", "b", "c"}) {
        ebmake::WriteBook(dir / name, OneSubbookBook(BookKind::EB, std::string("本") + name, "SUB"));
    }
    EXPECT_EQ(eb::ScanBooks(context, dir.path(), &progress), eb::Status::Cancelled);
    // The scan stops with the one book read before the cancellation.
    EXPECT_EQ(context.subbooks.Count(), 1);
}

TEST_F(ScanTest, LinksToFoldersAreFollowedOnce) {
    const fs::path root = dir / "root", outside = dir / "outside";
    ebmake::WriteBook(root / "shelf", OneSubbookBook(BookKind::EB, "棚の本", "SHELF"));
    ebmake::WriteBook(outside / "far", OneSubbookBook(BookKind::EB, "外の本", "FAR"));
    ebmake::WriteBook(dir / "beside", OneSubbookBook(BookKind::EB, "隣の本", "BESIDE"));
    fs::create_directory_symlink("..", root / "shelf" / "loop");      // back up to the root: a loop
    fs::create_directory_symlink(outside, root / "a-link");           // outside, twice
    fs::create_directory_symlink(outside / "far", root / "b-link");   // below the outside link's target
    fs::create_directory_symlink(outside, root / "c-link");
    fs::create_directory_symlink(root / "shelf", root / "d-link");    // inside the root
    fs::create_directory_symlink(dir.path(), root / "e-up");          // the folder holding the root

    ASSERT_EQ(eb::ScanBooks(context, root), eb::Status::Ok);
    std::vector<std::string> found;
    for (int i = 0; i < context.subbooks.Count(); ++i) found.push_back(Title(i) + " " + Record(i).bookPath);
    // Each folder is read once, however many links lead to it. The loop, b-link and c-link add
    // nothing, and outside is listed through a-link. d-link's target lies inside the root, so 棚の本
    // is listed under shelf/. e-up reaches beside, but its ways back to root and outside add
    // nothing.
    EXPECT_EQ(found, (std::vector<std::string>{"外の本 " + (root / "a-link/far/").string(),
                                               "隣の本 " + (root / "e-up/beside/").string(),
                                               "棚の本 " + (root / "shelf/").string()}));
}

// However deep the tree, the scan keeps only a few folders open: a process
// allowed 32 descriptors finds a book 100 folders down.
TEST_F(ScanTest, DeepTreesNeedFewDescriptors) {
    fs::path deep = dir.path();
    for (int i = 0; i < 100; ++i) deep /= "d";
    ebmake::WriteBook(deep, OneSubbookBook(BookKind::EB, "底の本", "BOTTOM"));
    ebmake::WriteBook(dir / "d" / "e", OneSubbookBook(BookKind::EB, "浅い本", "SHALLOW"));
    // The soft limit is lowered to 32 for the scan alone and restored before any assertion, since
    // a failing ASSERT would return with the limit still lowered.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    few.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    const eb::Status status = Scan();
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(status, eb::Status::Ok);
    ASSERT_EQ(context.subbooks.Count(), 2);
    // The deep book comes first because the scan goes down d/d before it reaches d/e.
    EXPECT_EQ(Record(0).bookPath, deep.string() + "/");
    EXPECT_EQ(Title(1), "浅い本");
}

TEST(CatalogParse, Layouts) {
    // EPWING: the wide font names come first in the entry, then the narrow ones.
    BookSpec book = OneSubbookBook(BookKind::EPWING, "字形", "FONTS");
    book.subbooks[0].wideGaijiFileName = "ZENKAKU";
    book.subbooks[0].narrowGaijiFileName = "HANKAKU";
    ebtest::TempDir dir;
    auto built = ebmake::WriteBook(dir.path(), book);
    auto bytes = ebtest::ReadBytes(built.catalogFile);
    // One EPWING entry takes 164 bytes after the 16-byte header.
    ASSERT_EQ(bytes.size(), 16u + 164u);
    // The wide font name is space-padded to eight bytes at entry offset 100, ahead of the narrow
    // one.
    EXPECT_EQ(std::string(bytes.begin() + 16 + 100, bytes.begin() + 16 + 108), "ZENKAKU ");
    eb::Catalog catalog;
    ASSERT_EQ(eb::ParseCatalog(bytes, eb::kKindEPWING, false, catalog), eb::CatalogError::None);
    ASSERT_EQ(catalog.entries.size(), 1u);
    EXPECT_EQ(catalog.entries[0].wideGaijiFileName, u"ZENKAKU");
    EXPECT_EQ(catalog.entries[0].narrowGaijiFileName, u"HANKAKU");
    EXPECT_EQ(catalog.entries[0].directoryName, u"FONTS");

    // An extended record area the header announces but the file lacks.
    bytes[5] = 1;
    EXPECT_EQ(eb::ParseCatalog(bytes, eb::kKindEPWING, false, catalog), eb::CatalogError::Truncated);
    // The same bytes read as an EB catalog: 40-byte entries, nothing runs over.
    bytes[5] = 0;
    bytes.resize(16 + 40);
    EXPECT_EQ(eb::ParseCatalog(bytes, eb::kKindEB, false, catalog), eb::CatalogError::None);
}

}  // namespace
