// ebquery over damaged books: every command that meets damage says which file,
// where and what, once, and exits with 2 whatever it printed before. Each run
// is bounded by a timeout, so a command that hangs fails instead of blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "EntryText.h"
#include "Indexes.h"
#include "TestSupport.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kKanjiIndex = 0x91;  // 食べる, 日本, 日本語: two leaves under one branch page

// With leafEntryLimit 2 below, these six entries fill several leaf pages, giving the index a
// branch root that the pointer cases can damage.
std::vector<ebmake::SearchableEntry> Entries() {
    return {
        {{"nihon", "日本", "国の名"}, {"日本"}, {}},
        {{"nihongo", "日本語", "日本の言葉"}, {"日本語"}, {}},
        {{"taberu", "食べる", "口に入れる"}, {"食べる"}, {}},
        {{"study", "study", "勉強する"}, {}, {}},
        {{"pen", "pen", "筆"}, {}, {}},
        {{"ink", "ink", "墨"}, {}, {}},
    };
}

// Writes `width` bytes, most significant first: value 0x7FFF with width 2 writes 0x7F then 0xFF.
// The caller keeps `at + width` within the buffer.
void PutBigEndian(Bytes& bytes, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

// One EPWING subbook of searchable entries naming a narrow gaiji font,
// written afresh for each case, and what the tests need to know of its
// layout to damage it.
class DamagedBook {
public:
    // A negative ebzipLevel writes the text uncompressed. Any other level returns right after
    // writing, leaving indexFirst and indexLast at 0, so only cases that never call Root or the
    // pointer helpers pass one.
    explicit DamagedBook(int ebzipLevel = -1) {
        ebmake::SubbookSpec subbook;
        subbook.title = "辞書";
        subbook.directory = "DICT";
        subbook.narrowGaijiFileName = "GAIHAN";
        subbook.ebzipLevel = ebzipLevel;
        uint32_t next = 0;
        area = ebmake::AddSearchableEntries(subbook, Entries(), {.leafEntryLimit = 2}, next);
        ebmake::BookSpec plan;
        plan.subbooks = {subbook};
        const ebmake::BuiltBook built = ebmake::WriteBook(dir.path(), plan);
        text = built.subbooks[0].textFile;
        catalog = built.catalogFile;
        if (ebzipLevel >= 0) return;

        eb::RecordingNotifier notifier;
        eb::BookContext context(notifier);
        eb::Book book(context);
        // Failing to open the undamaged book throws, so a broken builder is not mistaken for the
        // damage under test.
        if (eb::ScanBooks(context, dir.path()) != eb::Status::Ok || book.SelectSubbook(0) != eb::Status::Ok)
            throw std::runtime_error("the intact book does not open");
        const eb::SubbookIndexEntry& index = *book.FindIndex(kKanjiIndex);
        indexFirst = index.startBlock;
        // Inclusive: startBlock 10 with blockCount 3 gives blocks 10 to 12, matching how the
        // expected messages print the index range.
        indexLast = index.startBlock + index.blockCount - 1;
    }

    // Byte position of the root page of the kanji index, and of the child
    // pointer of its first entry (the one a search for 日本 follows).
    uint32_t Root() const { return eb::BlockPosition(indexFirst); }
    // Reads the root page as the code lays it out: the high bit of byte 0 marks a leaf, byte 1
    // holds the key length, bytes 2 and 3 the entry count, and entries start at byte 4 as key then
    // 4-byte pointer. With a key length of 6, the first pointer lies at Root() + 10.
    uint32_t FirstPointer() const {
        const Bytes bytes = ebtest::ReadBytes(text);
        if (bytes[Root()] & 0x80) throw std::runtime_error("the root of the index is a leaf");
        return Root() + 4 + bytes[Root() + 1];
    }
    uint32_t FirstLeaf() const {
        const Bytes bytes = ebtest::ReadBytes(text);
        const uint32_t at = FirstPointer();
        // The pointer is a big-endian block number, turned into a byte position.
        return eb::BlockPosition(uint32_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
    }

    // Every child pointer of the root page set to `block`.
    void PointBranchTo(uint32_t block) const {
        Bytes bytes = ebtest::ReadBytes(text);
        // Entry i's pointer sits at Root() + 4 + i * (keyLength + 4) + keyLength. For example,
        // with keyLength 6 and i = 1, that is Root() + 20.
        const size_t keyLength = bytes[Root() + 1], count = bytes[Root() + 2] << 8 | bytes[Root() + 3];
        for (size_t i = 0; i < count; ++i) PutBigEndian(bytes, Root() + 4 + i * (keyLength + 4) + keyLength, block, 4);
        ebtest::WriteBytes(text, bytes);
    }

    // Blocks are 2048 bytes and numbered from 1: byte 4100 is block 3, offset 4. The trailing ": "
    // lets each case append its own words.
    std::string Where(uint32_t position) const {
        return text.string() + ", byte " + std::to_string(position) + " (block " +
               std::to_string(position / 2048 + 1) + ", offset " + std::to_string(position % 2048) + "): ";
    }

    ebtest::TempDir dir;
    ebmake::TextArea area;
    fs::path text, catalog;
    uint32_t indexFirst = 0, indexLast = 0;
};

struct Case {
    const char* damage;
    // Passed straight to DamagedBook; only the EBZIP header case writes a compressed book.
    int ebzipLevel;
    // Damages the book; the message that must name the damage.
    std::function<std::string(DamagedBook&)> apply;
    // ebquery arguments; "DIR" stands for the book's folder, "ENTRY" for the
    // position of the third entry.
    std::vector<std::string> commands;
};

// An exact search for 日本 follows the root's first pointer, so it reaches every branch damage
// below.
const std::string kSearch = "search DIR --book 0 --method exact 日本";
const std::string kShow = "show DIR --book 0 --position ENTRY";

const Case kCases[] = {
    {"truncated text", -1,
     [](DamagedBook& book) {
         // Cuts the file 4 bytes into the third entry, so a dump runs off the end partway through
         // it. The message names the cut.
         const uint32_t cut = book.area.entries[2].position + 4;
         fs::resize_file(book.text, cut);
         return book.Where(cut) + "the file ends inside the text area";
     },
     {"dump DIR --book 0"}},
    {"text cut before an entry shown", -1,
     [](DamagedBook& book) {
         const uint32_t entry = book.area.entries[2].position;
         // Here the file ends 2 bytes before the entry, and the message names the entry's start,
         // since reading begins there.
         fs::resize_file(book.text, entry - 2);
         return book.Where(entry) + "the file ends inside the text area";
     },
     {kShow, "render DIR --book 0 --position ENTRY -o DIR/out.png"}},
    {"leaf page with a bad count", -1,
     [](DamagedBook& book) {
         const uint32_t leaf = book.FirstLeaf();
         Bytes bytes = ebtest::ReadBytes(book.text);
         // Overwrites the leaf's entry count, bytes 2 and 3 in the layout FirstPointer reads, with
         // 32767.
         PutBigEndian(bytes, leaf + 2, 0x7FFF, 2);
         ebtest::WriteBytes(book.text, bytes);
         return book.Where(leaf) + "a leaf page whose 32767 entries run past its end or are of no known kind";
     },
     {kSearch}},
    {"branch pointer to 0", -1,
     [](DamagedBook& book) {
         book.PointBranchTo(0);
         return book.Where(book.FirstPointer()) + "points to block 0, outside the index (blocks " +
                std::to_string(book.indexFirst) + " to " + std::to_string(book.indexLast) + ")";
     },
     {kSearch}},
    {"branch pointer to its own page", -1,
     [](DamagedBook& book) {
         // A root pointing to itself would make the search loop. The expected message says the
         // block was read already, and the run's timeout covers a hang.
         book.PointBranchTo(book.indexFirst);
         return book.Where(book.FirstPointer()) + "points back to block " + std::to_string(book.indexFirst) +
                ", read already";
     },
     {kSearch}},
    {"branch pointer past the end", -1,
     [](DamagedBook& book) {
         const uint32_t beyond = book.indexLast + 10;
         book.PointBranchTo(beyond);
         return book.Where(book.FirstPointer()) + "points to block " + std::to_string(beyond) +
                ", outside the index (blocks " + std::to_string(book.indexFirst) + " to " +
                std::to_string(book.indexLast) + ")";
     },
     {kSearch}},
    {"damaged EBZIP header", 1,
     [](DamagedBook& book) {
         Bytes bytes = ebtest::ReadBytes(book.text);
         // The book was written with EBZIP level 1, so this byte now disagrees with how the file
         // was compressed.
         bytes[5] = 0x15;  // level 5
         ebtest::WriteBytes(book.text, bytes);
         return book.text.string() + ", byte 0 (block 1, offset 0): the EBZIP header is damaged";
     },
     {"books DIR", kSearch, kShow, "dump DIR --book 0"}},
    {"catalog announcing more subbooks than it holds", -1,
     [](DamagedBook& book) {
         Bytes bytes = ebtest::ReadBytes(book.catalog);
         // The file still holds one subbook entry but now announces two.
         bytes[1] = 2;
         ebtest::WriteBytes(book.catalog, bytes);
         return book.catalog.string() + ", byte 180 (block 1, offset 180): the file ends before the 2 subbook "
                                        "entries it announces";
     },
     {"books DIR"}},
    {"FIFO as a font", -1,
     [](DamagedBook& book) {
         const fs::path font = book.dir / "DICT/GAIJI/GAIHAN";
         fs::create_directories(font.parent_path());
         // Opening a FIFO for reading blocks until a writer appears, so a command that tries to
         // read the font would hang until the timeout kills it.
         if (mkfifo(font.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
         return font.string() + ": is not a regular file";
     },
     {"books DIR --json", kShow, kSearch, "dump DIR --book 0", "gaiji DIR --book 0 --narrow A121",
      "render DIR --book 0 --position ENTRY -o DIR/out.png"}},
};

// The runs' language: damage is told as "read error" in English and as the
// book layer's own text in Japanese.
const std::string kEnglish = "env -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 ";
const std::string kJapanese = "env -u LC_ALL -u LC_MESSAGES LANG=ja_JP.UTF-8 ";
// Every expected message starts with it. Counting it once catches the same damage being reported
// twice, even in other words.
constexpr const char* kReadError = "read error";

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Counts matches that do not overlap: "ab" occurs twice in "abab".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // Resumes after the inserted text, so a replacement that contains `from` is not replaced
    // again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(EbqueryDamage, EveryCommandNamesTheDamageOnceAndExitsWith2) {
    for (const Case& c : kCases) {
        // A fresh book per case, so one case's damage cannot leak into the next.
        DamagedBook book(c.ebzipLevel);
        // apply both damages the book and returns the expected text. It must run before any
        // command, since some messages depend on positions read before the damage.
        const std::string message = std::string(kReadError) + ": " + c.apply(book);
        for (const std::string& command : c.commands) {
            // DIR is single-quoted because the command goes through the shell. ENTRY becomes the
            // third entry's position, which in the text-cut cases lies past the file's end.
            const std::string arguments = Replaced(Replaced(command, "DIR", "'" + book.dir.path().string() + "'"),
                                                   "ENTRY", std::to_string(book.area.entries[2].position));
            // A command killed by timeout exits with 124, so a hang fails the exit-status check
            // instead of stalling the suite.
            const ebtest::CommandRun run = ebtest::RunCommand(kEnglish + "timeout 20 " + EB_EBQUERY_PATH + " " + arguments);
            SCOPED_TRACE(std::string(c.damage) + ": ebquery " + arguments + "\n" + run.errors);
            // Exit 2 is required even when the command printed results before meeting the damage.
            EXPECT_EQ(run.exitStatus, 2);
            EXPECT_EQ(Occurrences(run.errors, message), 1u);
            EXPECT_EQ(Occurrences(run.errors, kReadError), 1u);
            // Not blamed on the subbook or the method.
            EXPECT_EQ(run.errors.find("does not offer"), std::string::npos);
            EXPECT_EQ(run.errors.find("cannot select"), std::string::npos);
        }
    }
}

TEST(EbqueryDamage, BooksMarksTheSubbooksThatCannotBeRead) {
    // A compressed book, so overwriting byte 0 below breaks its EBZIP header.
    DamagedBook book(1);
    ebmake::BookSpec healthy;
    healthy.subbooks.resize(1);
    healthy.subbooks[0].title = "無事";
    healthy.subbooks[0].directory = "WELL";
    // A second, intact book inside the same folder is scanned with the damaged one and becomes
    // subbook 1.
    ebmake::WriteBook(book.dir / "well", healthy);
    Bytes bytes = ebtest::ReadBytes(book.text);
    bytes[0] = 'X';  // no EBZIP magic
    ebtest::WriteBytes(book.text, bytes);

    const std::string books = std::string(EB_EBQUERY_PATH) + " books '" + book.dir.path().string() + "'";
    const ebtest::CommandRun run = ebtest::RunCommand(kEnglish + books);
    EXPECT_EQ(run.exitStatus, 2);
    // The damaged subbook is still listed, marked "damaged", while the intact one is listed
    // normally. The exit status is still 2.
    EXPECT_EQ(run.output, "0\tEPWING\t辞書\tDICT\tdamaged\n1\tEPWING\t無事\tWELL\n");
    const std::string where = book.text.string() + ", byte 0 (block 1, offset 0): the EBZIP header is damaged\n";
    EXPECT_EQ(run.errors, "Error: read error: " + where);
    // A Japanese run tells it in the book layer's own words.
    const ebtest::CommandRun japanese = ebtest::RunCommand(kJapanese + books);
    // Only the prefix and the read-error words change with the language; the file name and
    // position text stay as in English.
    EXPECT_EQ(japanese.errors, "ｴﾗｰ: " + std::string(eb::kReadErrorText) + ": " + where);
}

}  // namespace
