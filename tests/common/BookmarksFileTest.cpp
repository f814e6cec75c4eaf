// The bookmarks file: the tree written in pre-order with folder paths, and
// read back by the rules that place each section's item.
#include <gtest/gtest.h>

#include "BookmarkStore.h"
#include "BookmarkTree.h"
#include "BookmarksFile.h"
#include "SettingsTestSupport.h"
#include "TestSupport.h"

namespace {

using eb::BookmarkModel;
using eb::BookmarkStore;
using eb::IniFile;
using eb::Status;
using ebtest::ReadBytes;
using ebtest::TempDir;
using ebtest::WriteBytes;
using namespace settingstest;

// Appends a new folder as the last child of parent and returns it, so calls can nest to build
// deeper trees. The expanded flag is what Shape later reports as " open".
QStandardItem* AddFolder(QStandardItem* parent, const char* name, bool expanded) {
    QStandardItem* folder = eb::NewFolderItem(QString::fromUtf8(name), expanded);
    parent->appendRow(folder);
    return folder;
}

// Appends a bookmark leaf under parent. The storeIndex is kept on the item as given and is not
// checked against the store, so a test can give an index that no entry holds.
QStandardItem* AddBookmark(QStandardItem* parent, const char* title, int storeIndex) {
    QStandardItem* item = eb::NewBookmarkItem(QString::fromUtf8(title), storeIndex);
    parent->appendRow(item);
    return item;
}

// Converts the text to a Shift_JIS store and reads it into an empty tree and store, so the shape
// depends only on the file text. A read that does not answer Ok is recorded as a failure, and the
// shape is still returned.
std::string ShapeAfterReading(const char* file) {
    BookmarkModel tree;
    BookmarkStore store;
    EXPECT_EQ(eb::ReadBookmarks(IniFromText(file), tree, store), Status::Ok);
    return Shape(tree, store);
}

// Writes into an empty in-memory store and dumps it. Dump lists keys in stored order, sorted
// ignoring case, which is why BookName comes before Name in the expected texts.
std::string WrittenSections(const QStandardItemModel& tree, const BookmarkStore& store) {
    IniFile ini;
    EXPECT_EQ(eb::WriteBookmarks(tree, store, ini), Status::Ok);
    return Dump(ini);
}

// Writes the tree to a file, reads it back, and answers the tree read.
std::string ShapeAfterSavingAndLoading(const QStandardItemModel& tree, const BookmarkStore& store) {
    TempDir dir;
    // Going through a real file tests the encoding and line layout of SaveBookmarks and
    // LoadBookmarks, not only the sections.
    EXPECT_EQ(eb::SaveBookmarks(dir / "bookmarks.ini", &tree, store), Status::Ok);
    BookmarkModel reread;
    BookmarkStore rereadStore;
    EXPECT_EQ(eb::LoadBookmarks(dir / "bookmarks.ini", &reread, rereadStore), Status::Ok);
    return Shape(reread, rereadStore);
}

// Sections are numbered in pre-order: folder A is 0, its child B is 1 and bookmark T is 2. A
// folder's Name ends with a backslash and a bookmark's does not. State 00000020 marks A expanded,
// and 00000000 leaves B closed.
TEST(BookmarksFile, FolderAHoldingFolderBHoldingTIsThreeSectionsAndReadsBack) {
    BookmarkModel tree;
    BookmarkStore store;
    QStandardItem* a = AddFolder(tree.invisibleRootItem(), "A", true);
    QStandardItem* b = AddFolder(a, "B", false);
    // AddLookUpBookmark returns the new entry's store index, and the tree item keeps that index.
    AddBookmark(b, "T", store.AddLookUpBookmark(u"広辞苑", u"辞書", 2));

    TempDir dir;
    ASSERT_EQ(eb::SaveBookmarks(dir / "bookmarks.ini", &tree, store), Status::Ok);
    // The exact bytes are checked: CRLF line ends, a blank line after each section, and the
    // Japanese text in Shift_JIS.
    EXPECT_EQ(ReadBytes(dir / "bookmarks.ini"), SjisFile("[Bookmark0]\r\nName=\\A\\\r\nState=00000020\r\n\r\n"
                                                         "[Bookmark1]\r\nName=\\A\\B\\\r\nState=00000000\r\n\r\n"
                                                         "[Bookmark2]\r\nBookName=広辞苑\r\nLookUpMode=00000002\r\n"
                                                         "LookUpText=辞書\r\nName=\\A\\B\\T\r\n\r\n"));

    BookmarkModel reread;
    BookmarkStore rereadStore;
    ASSERT_EQ(eb::LoadBookmarks(dir / "bookmarks.ini", &reread, rereadStore), Status::Ok);
    EXPECT_EQ(Shape(reread, rereadStore), "+A open\n  +B\n    T > 広辞苑 ? 辞書 #2\n");
    // Matching the shape of the tree that was saved shows that the round trip loses nothing.
    EXPECT_EQ(Shape(reread, rereadStore), Shape(tree, store));
}

// Both root folders are named 辞書. The second folder section always makes a new folder, and the
// path of Y then reuses that most recent one, so Y stays out of the first folder.
TEST(BookmarksFile, TwoSiblingFoldersOfOneNameKeepTheirOwnContents) {
    BookmarkModel tree;
    BookmarkStore store;
    AddBookmark(AddFolder(tree.invisibleRootItem(), "辞書", true), "X", store.AddContentBookmark(u"英和", 0x800));
    AddBookmark(AddFolder(tree.invisibleRootItem(), "辞書", false), "Y", store.AddContentBookmark(u"和英", 0x1000));
    // The offsets 0x800 and 0x1000 appear in decimal, as 2048 and 4096.
    EXPECT_EQ(ShapeAfterSavingAndLoading(tree, store), "+辞書 open\n  X > 英和 @2048\n+辞書\n  Y > 和英 @4096\n");
}

TEST(BookmarksFile, ATitleHoldingABackslashComesBackAsFolders) {
    BookmarkModel tree;
    BookmarkStore store;
    // The title's backslash goes into the Name path unchanged. \A\B\T then reads back as a folder
    // B under A holding a bookmark titled T, so the title itself is not kept.
    AddBookmark(AddFolder(tree.invisibleRootItem(), "A", true), "B\\T", store.AddLookUpBookmark(u"b", u"t", 1));
    EXPECT_EQ(WrittenSections(tree, store),
              "[Bookmark0]\nName=\\A\\\nState=00000020\n"
              "[Bookmark1]\nBookName=b\nLookUpMode=00000001\nLookUpText=t\nName=\\A\\B\\T\n");
    EXPECT_EQ(ShapeAfterSavingAndLoading(tree, store), "+A open\n  +B\n    T > b ? t #1\n");
}

// A content bookmark writes ContentOffset and no lookup keys. A lookup bookmark writes LookUpText
// and LookUpMode and no offset. Numbers take eight upper-case hexadecimal digits, so 0x1234
// becomes 00001234.
TEST(BookmarksFile, AContentBookmarkWritesItsOffsetAndALookUpBookmarkItsLookUp) {
    BookmarkModel tree;
    BookmarkStore store;
    AddBookmark(tree.invisibleRootItem(), "place", store.AddContentBookmark(u"book", 0x1234));
    AddBookmark(tree.invisibleRootItem(), "search", store.AddLookUpBookmark(u"book", u"word", 0));
    EXPECT_EQ(WrittenSections(tree, store),
              "[Bookmark0]\nBookName=book\nContentOffset=00001234\nName=\\place\n"
              "[Bookmark1]\nBookName=book\nLookUpMode=00000000\nLookUpText=word\nName=\\search\n");
}

// One row of a table: the name is also turned into the test name, file is the section text, and
// shape is the Shape expected after reading.
struct ReadCase {
    const char* name;
    const char* file;
    const char* shape;
};

// A complete section 0, the open folder A at the root.
constexpr const char* kFolder0 = "[Bookmark0]\r\nName=\\A\\\r\nState=00000020\r\n";
// A complete lookup bookmark for section 2. Z shows up in a shape only if reading went on past
// section 1.
constexpr const char* kLookUp2 = "[Bookmark2]\r\nName=\\Z\r\nBookName=b\r\nLookUpText=z\r\nLookUpMode=00000001\r\n";

// An empty section 1 leaves a gap in the numbering, so section 2 is never looked at. Every failing
// case keeps what was read before it, and the read still answers Ok. In the last case ZZ counts as
// no offset, so the section falls back to its lookup keys with mode 3, and section 2 is read as
// well.
const ReadCase kReadCases[] = {
    {"a missing section number ends the list", "", "+A open\n"},
    {"a folder without State ends the load", "[Bookmark1]\r\nName=\\B\\\r\n", "+A open\n"},
    {"a bookmark without BookName ends the load",
     "[Bookmark1]\r\nName=\\T\r\nContentOffset=00000010\r\n", "+A open\n"},
    {"an offset of 0 without LookUpText ends the load",
     "[Bookmark1]\r\nName=\\T\r\nBookName=b\r\nContentOffset=00000000\r\nLookUpMode=00000001\r\n", "+A open\n"},
    {"no offset and no LookUpMode ends the load", "[Bookmark1]\r\nName=\\T\r\nBookName=b\r\nLookUpText=t\r\n",
     "+A open\n"},
    {"an offset without digits is no offset",
     "[Bookmark1]\r\nName=\\T\r\nBookName=b\r\nContentOffset=ZZ\r\nLookUpText=t\r\nLookUpMode=00000003\r\n",
     "+A open\nT > b ? t #3\nZ > b ? z #1\n"},
};

// gtest prints a parameter with PrintTo in its failure messages; printing only the name keeps
// those messages readable.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class BookmarksReadTest : public testing::TestWithParam<ReadCase> {};

// Each case puts its section 1 (or none) between a complete folder section
// 0 and a complete bookmark section 2, which shows whether reading went on.
TEST_P(BookmarksReadTest, StopsAtTheFirstIncompleteSection) {
    // Joins folder section 0, the case's own section 1 and bookmark section 2 into one file text.
    const std::string file = std::string(kFolder0) + GetParam().file + kLookUp2;
    EXPECT_EQ(ShapeAfterReading(file.c_str()), GetParam().shape);
}

// gtest accepts only letters, digits and underscores in test names, so every other character of
// the case name becomes an underscore.
INSTANTIATE_TEST_SUITE_P(Sections, BookmarksReadTest, testing::ValuesIn(kReadCases), [](const auto& info) {
    std::string name;
    // The cast to unsigned char keeps std::isalnum defined for bytes above 0x7F.
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST(BookmarksFile, PlacesItemsByTheirPaths) {
    const ReadCase cases[] = {
        {"earlier parts reuse the most recent folder of their name",
         "[Bookmark0]\r\nName=\\A\\\r\nState=00000020\r\n[Bookmark1]\r\nName=\\a\\T\r\nBookName=b\r\nContentOffset=00000001\r\n",
         "+A open\n  T > b @1\n"},
        {"a folder not the last one added is not reused",
         "[Bookmark0]\r\nName=\\A\\\r\nState=00000020\r\n[Bookmark1]\r\nName=\\B\\\r\nState=00000000\r\n"
         "[Bookmark2]\r\nName=\\A\\T\r\nBookName=b\r\nContentOffset=00000001\r\n",
         "+A open\n+B\n+A\n  T > b @1\n"},
        {"the last folder of a folder path is always new",
         "[Bookmark0]\r\nName=\\A\\\r\nState=00000000\r\n[Bookmark1]\r\nName=\\A\\\r\nState=00000020\r\n",
         "+A\n+A open\n"},
        {"a folder path goes down through its earlier folders",
         "[Bookmark0]\r\nName=\\A\\\r\nState=00000000\r\n[Bookmark1]\r\nName=\\A\\B\\\r\nState=00000020\r\n",
         "+A\n  +B open\n"},
        {"folders made for a folder path take its state",
         "[Bookmark0]\r\nName=\\A\\B\\\r\nState=00000020\r\n", "+A open\n  +B open\n"},
        {"folders made for a bookmark are closed",
         "[Bookmark0]\r\nName=\\A\\B\\T\r\nBookName=b\r\nContentOffset=00000001\r\n", "+A\n  +B\n    T > b @1\n"},
        {"a path without its leading backslash",
         "[Bookmark0]\r\nName=A\\T\r\nBookName=b\r\nContentOffset=00000001\r\n", "+A\n  T > b @1\n"},
        {"only the expanded bit of State counts",
         "[Bookmark0]\r\nName=\\A\\\r\nState=FFFFFFDF\r\n[Bookmark1]\r\nName=\\B\\\r\nState=00000022\r\n",
         "+A\n+B open\n"},
        {"an empty name is a folder path naming no folder",
         "[Bookmark0]\r\nName=\r\nState=00000000\r\n[Bookmark1]\r\nName=\\T\r\nBookName=b\r\nContentOffset=00000001\r\n",
         "T > b @1\n"},
        {"a folder with an empty name", "[Bookmark0]\r\nName=\\\\\r\nState=00000000\r\n", "+\n"},
        // A bookmark given children would lose them at the next save, which
        // writes no children of bookmarks: the path makes a folder instead.
        {"a path never goes into a bookmark",
         "[Bookmark0]\r\nName=\\X\r\nBookName=b\r\nContentOffset=00000001\r\n"
         "[Bookmark1]\r\nName=\\X\\T\r\nBookName=b\r\nContentOffset=00000002\r\n",
         "X > b @1\n+X\n  T > b @2\n"},
        {"an offset makes a content bookmark whatever else the section holds",
         "[Bookmark0]\r\nName=\\T\r\nBookName=b\r\nContentOffset=00000010\r\nLookUpText=t\r\nLookUpMode=00000001\r\n",
         "T > b @16\n"},
    };
    // The case name goes into the failure message, so a failure shows which path rule broke.
    for (const ReadCase& c : cases) EXPECT_EQ(ShapeAfterReading(c.file), c.shape) << c.name;
}

// A path deeper than any tree a person makes is damage: a single line could
// otherwise build a tree too deep to write back or to free.
TEST(BookmarksFile, APathTooDeepEndsTheLoad) {
    // Tries a path of exactly kMaxFolderDepth folders, then one folder more.
    for (const size_t depth : {eb::kMaxFolderDepth, eb::kMaxFolderDepth + 1}) {
        std::string deepFolder;
        // Each level adds "\a", so a depth of n gives a path naming n nested folders.
        for (size_t level = 0; level < depth; ++level) deepFolder += "\\a";
        const std::string file = "[Bookmark0]\r\nName=\\top\\\r\nState=00000000\r\n"
                                 "[Bookmark1]\r\nName=" + deepFolder + "\\\r\nState=00000000\r\n"
                                 "[Bookmark2]\r\nName=\\T\r\nBookName=b\r\nContentOffset=00000001\r\n";
        BookmarkModel tree;
        BookmarkStore store;
        ASSERT_EQ(eb::ReadBookmarks(IniFromText(file), tree, store), Status::Ok);
        // At the limit the root holds top, the chain of a folders and T, which makes three rows.
        // One level past it, reading stops at section 1 but still answers Ok, and only top
        // remains.
        EXPECT_EQ(tree.rowCount(), depth > eb::kMaxFolderDepth ? 1 : 3) << depth;
    }
}

// Entries read are added after what the store already holds. The existing entry keeps index 0, and
// the file's bookmarks get 1 and 2 in section order.
TEST(BookmarksFile, ReadingNumbersTheStoreEntriesInFileOrder) {
    BookmarkModel tree;
    BookmarkStore store;
    store.AddContentBookmark(u"already there", 1);
    ASSERT_EQ(eb::ReadBookmarks(IniFromText("[Bookmark0]\r\nName=\\T\r\nBookName=b\r\nContentOffset=00000010\r\n"
                                            "[Bookmark1]\r\nName=\\U\r\nBookName=c\r\nLookUpText=u\r\nLookUpMode=00000005\r\n"),
                                tree, store),
              Status::Ok);
    ASSERT_EQ(tree.rowCount(), 2);
    EXPECT_EQ(eb::StoreIndex(*tree.item(0)), 1);
    EXPECT_EQ(eb::StoreIndex(*tree.item(1)), 2);
    // The U bookmark is a lookup entry, so its offset is 0, and mode 00000005 reads as 5.
    EXPECT_EQ(*store.Entry(2), (eb::BookmarkEntry{u"c", 0, u"u", 5}));
}

// Removing a tree row leaves the store alone, so its count stays at 3. Writing walks the tree, not
// the store, and numbers sections without gaps, so third becomes Bookmark1.
TEST(BookmarksFile, ADeletedBookmarkKeepsItsEntryButIsNoLongerWritten) {
    BookmarkModel tree;
    BookmarkStore store;
    AddBookmark(tree.invisibleRootItem(), "first", store.AddContentBookmark(u"b", 1));
    AddBookmark(tree.invisibleRootItem(), "second", store.AddContentBookmark(u"b", 2));
    AddBookmark(tree.invisibleRootItem(), "third", store.AddContentBookmark(u"b", 3));
    tree.removeRow(1);
    EXPECT_EQ(store.Count(), 3);
    EXPECT_EQ(WrittenSections(tree, store),
              "[Bookmark0]\nBookName=b\nContentOffset=00000001\nName=\\first\n"
              "[Bookmark1]\nBookName=b\nContentOffset=00000003\nName=\\third\n");
}

// Index 7 names no entry, so lost writes no section, and kept becomes Bookmark0.
TEST(BookmarksFile, ABookmarkNamingNoStoreEntryIsNotWritten) {
    BookmarkModel tree;
    BookmarkStore store;
    AddBookmark(tree.invisibleRootItem(), "lost", 7);
    AddBookmark(tree.invisibleRootItem(), "kept", store.AddContentBookmark(u"b", 1));
    EXPECT_EQ(WrittenSections(tree, store), "[Bookmark0]\nBookName=b\nContentOffset=00000001\nName=\\kept\n");
}

// With a null tree, both calls answer WindowMissing, and saving creates no file.
TEST(BookmarksFile, WithoutATreeThereIsNothingToLoadOrSave) {
    TempDir dir;
    BookmarkStore store;
    EXPECT_EQ(eb::LoadBookmarks(dir / "bookmarks.ini", nullptr, store), Status::WindowMissing);
    EXPECT_EQ(eb::SaveBookmarks(dir / "bookmarks.ini", nullptr, store), Status::WindowMissing);
    EXPECT_FALSE(std::filesystem::exists(dir / "bookmarks.ini"));
}

// Loading bookmarks from an absent file answers Ok and leaves the tree and store empty.
TEST(BookmarksFile, AMissingFileGivesAnEmptyTree) {
    TempDir dir;
    BookmarkModel tree;
    BookmarkStore store;
    EXPECT_EQ(eb::LoadBookmarks(dir / "bookmarks.ini", &tree, store), Status::Ok);
    EXPECT_EQ(tree.rowCount(), 0);
    EXPECT_EQ(store.Count(), 0);
}

TEST(BookmarkStore, IndexesStayWithTheirEntries) {
    BookmarkStore store;
    // Indexes are handed out in order, starting at 0.
    EXPECT_EQ(store.AddContentBookmark(u"a", 10), 0);
    EXPECT_EQ(store.AddLookUpBookmark(u"b", u"word", 127), 1);
    EXPECT_EQ(store.AddContentBookmark(u"c", 30), 2);
    // Both sides of the range fail: -1 and 3, one past the last index. IndexOutOfRange carries the
    // number 110.
    for (int outside : {-1, 3}) EXPECT_EQ(store.RemoveBookmarkEntry(outside), Status::IndexOutOfRange) << outside;
    EXPECT_EQ(eb::StatusNumber(Status::IndexOutOfRange), 110);

    // Removing the last entry shrinks the count to 2. Removing entry 0 then leaves an empty entry
    // in its slot, so index 1 still names b. The next add takes index 2 again.
    ASSERT_EQ(store.RemoveBookmarkEntry(2), Status::Ok);
    EXPECT_EQ(store.Count(), 2);
    ASSERT_EQ(store.RemoveBookmarkEntry(0), Status::Ok);
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(*store.Entry(0), eb::BookmarkEntry{});
    EXPECT_EQ(*store.Entry(1), (eb::BookmarkEntry{u"b", 0, u"word", 127}));
    EXPECT_EQ(store.AddContentBookmark(u"d", 40), 2);
}

TEST(BookmarkTree, ItemsShowTheImagesTheirIndexesName) {
    QList<QIcon> images;
    // Four solid colours give four distinct icons, which can be told apart by cacheKey.
    for (Qt::GlobalColor colour : {Qt::red, Qt::green, Qt::blue, Qt::yellow}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(colour);
        images.append(QIcon(pixmap));
    }
    BookmarkModel tree;
    tree.appendRow(eb::NewFolderItem("folder", true));
    tree.appendRow(eb::NewBookmarkItem("bookmark", 0));
    // Until an image list is set, items give no decoration.
    EXPECT_FALSE(tree.data(tree.index(0, 0), Qt::DecorationRole).isValid());

    tree.SetImageList(images);
    // With the list set, the folder shows images[0] and the bookmark images[2]. Comparing cacheKey
    // checks that they are the very icons from the list.
    EXPECT_EQ(tree.data(tree.index(0, 0), Qt::DecorationRole).value<QIcon>().cacheKey(), images[0].cacheKey());
    EXPECT_EQ(tree.data(tree.index(1, 0), Qt::DecorationRole).value<QIcon>().cacheKey(), images[2].cacheKey());
    EXPECT_TRUE(eb::IsFolder(*tree.item(0)));
    EXPECT_FALSE(eb::IsFolder(*tree.item(1)));
    // A folder names no store entry, so its index is -1.
    EXPECT_EQ(eb::StoreIndex(*tree.item(0)), -1);
}

}  // namespace
