// ebquery as people who live in a terminal use it: every row is one run with
// its arguments, the exit status, what stdout holds and the one line stderr
// holds, over two books made by ebmake.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "EntryText.h"
#include "Indexes.h"
#include "TestSupport.h"

namespace {

using ebmake::SearchableEntry;

// Book "a" has one subbook with a menu and a copyright page, book "b" two,
// one of them in a directory of the same name as book a's.
struct SubbookPlan {
    // Matched by the `--book` rows, which expect the width and case of its letters and spaces to
    // be folded. The third title is written as "Spare", yet the listings show it as Ｓｐａｒｅ.
    const char* title;
    const char* directory;
    std::vector<SearchableEntry> entries;
    bool pages;
};

// Order matters: plan 0 goes to book a and the other two to book b, so across both books the
// subbooks are numbered 0, 1, 2 as listed here. The heading 日本, shared by nihon and japan, is why
// a lookup over every book finds one entry in each of the first two subbooks. The third plan
// reuses the first plan's directory, so the name "kokugo" matches two subbooks.
const SubbookPlan kPlans[] = {
    {"国語　辞典", "KOKUGO", {{{"nihon", "日本", "国の名"}, {"日本", "にほん"}, {}},
                            {{"nihongo", "日本語", "日本の言葉"}, {"日本語"}, {}}}, true},
    {"Ｗｏｒｄｓ", "WORDS", {{{"japan", "日本", "ジャパン"}, {"日本"}, {}}}, false},
    {"Spare", "KOKUGO", {{{"spare", "予備", "spare"}, {"予備"}, {}}}, false},
};

// Each test writes both books into a fresh temporary folder. It records every entry's byte
// position under "@NAME" and the first subbook's text-area range. Run and Filled then swap those
// values into the rows' arguments and expected messages.
class EbqueryCli : public ::testing::Test {
protected:
    void SetUp() override {
        ebmake::BookSpec a;
        ebmake::BookSpec b;
        for (size_t i = 0; i < std::size(kPlans); ++i) {
            ebmake::SubbookSpec subbook;
            subbook.title = kPlans[i].title;
            subbook.directory = kPlans[i].directory;
            // Shared by every layout call for one subbook and restarted at 0 for each. The menu
            // and start page are laid out after the entries through the same counter.
            uint32_t next = 0;
            const ebmake::TextArea area = ebmake::AddSearchableEntries(subbook, kPlans[i].entries, {}, next);
            // Entry names differ across all plans, so one map serves all three subbooks. A
            // repeated name would silently keep only the last position.
            for (const ebmake::LaidOutEntry& entry : area.entries) positions["@" + entry.name] = entry.position;
            if (kPlans[i].pages) {
                ebmake::AddMenuIndex(subbook, eb::kIndexMenu20, ebmake::EncodeText("メニュー{code 03}"), next);
                ebmake::AddMenuIndex(subbook, eb::kIndexStartPage, ebmake::EncodeText("著作権表示{code 03}"), next);
            }
            (i == 0 ? a : b).subbooks.push_back(subbook);
        }
        // Both books share one folder, which is what the rows call BOOKS, so commands without
        // `--book` cover all three subbooks.
        ebmake::WriteBook(dir / "a", a);
        ebmake::WriteBook(dir / "b", b);
        // A folder holding no book, used by the "no book found below" row.
        std::filesystem::create_directory(dir / "empty");
        // Done last, because it scans book a, which must already be written.
        textArea = TextAreaBounds();
    }

    // "START to END" of the first subbook's text area, as errors name it.
    std::string TextAreaBounds() {
        // Only book a is scanned, so subbook 0 is the KOKUGO subbook whose area the "outside the
        // text area" row names.
        eb::RecordingNotifier notifier;
        eb::BookContext context(notifier);
        eb::ScanBooks(context, dir / "a");
        eb::Book book(context);
        book.SelectSubbook(0);
        // The range ends one byte before the block that follows the area. For example, with
        // startBlock 3 and blockCount 2, it runs from the first byte of block 3 to the byte before
        // block 5.
        const eb::SubbookIndexEntry* area = book.FindIndex(eb::kIndexText);
        return std::to_string(eb::BlockPosition(area->startBlock)) + " to " +
               std::to_string(eb::BlockPosition(area->startBlock + area->blockCount) - 1);
    }

    // BOOKS (the folder), TEXTAREA and @NAME (an entry's position) filled in.
    std::string Filled(std::string text) const {
        // Expected errors are filled too, so messages that quote BOOKS/none compare against the
        // real folder path. Placeholders are replaced in std::map order: "@..." names first, then
        // BOOKS, then TEXTAREA.
        std::map<std::string, std::string> values = {{"BOOKS", dir.path().string()}, {"TEXTAREA", textArea}};
        for (const auto& [name, position] : positions) values[name] = std::to_string(position);
        for (const auto& [name, value] : values)
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
                text.replace(at, name.size(), value);
        // Each search resumes after the inserted value. Because of that, a value that contains its
        // own placeholder name is not replaced again.
        return text;
    }

    // Runs ebquery in the C locale, or under `environment` when it names one.
    ebtest::CommandRun Run(const std::string& arguments, const std::string& environment = "") const {
        return ebtest::RunCommand("env -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 " + environment + " " +
                                  EB_EBQUERY_PATH + " " + Filled(arguments));
    }

    ebtest::TempDir dir;
    std::map<std::string, uint32_t> positions;
    std::string textArea;
};

struct Row {
    const char* arguments;
    int exitStatus;
    const char* out;  // exactly, or after "~" a pattern found in it
    const char* err;  // what stderr holds without its last newline, "" for nothing
    // Empty means the run keeps the C.UTF-8 locale set by Run.
    const char* environment = "";
};

// The leading "~" makes it a pattern, and "^" anchors it to the start of stdout.
constexpr const char* kUsage = "~^usage: ebquery COMMAND";
constexpr const char* kJapanese = "LANG=ja_JP.UTF-8";

TEST_F(EbqueryCli, EveryRunExitsPrintsAndTellsAsTheRowSays) {
    // All rows share the same books in one fixture. The render row writes x.png inside the
    // temporary folder.
    const Row rows[] = {
        // Help and version go to stdout.
        {"--help", 0, kUsage, ""},
        {"-h", 0, kUsage, ""},
        {"help", 0, kUsage, ""},
        {"help lookup", 0, "~^usage: ebquery lookup DIR", ""},
        {"lookup --help", 0, "~^usage: ebquery lookup DIR", ""},
        {"show BOOKS -h", 0, "~^usage: ebquery show DIR --book B --position P", ""},
        {"--version", 0, "~^ebquery [0-9]+\\.[0-9]+ \\(built [0-9]{4}-[0-9]{2}-[0-9]{2}\\)\n$", ""},
        {"help nonsense", 2, "", "ebquery: help takes one command name"},
        // Wrong arguments name what is wrong.
        {"", 2, "", "ebquery: no command given (see ebquery --help)"},
        {"frobnicate BOOKS", 2, "", "ebquery: unknown command 'frobnicate' (see ebquery --help)"},
        {"books BOOKS --frobnicate", 2, "", "ebquery: unknown option '--frobnicate'"},
        {"books BOOKS extra", 2, "", "ebquery: unexpected argument 'extra'"},
        {"books", 2, "", "ebquery: DIR is missing"},
        {"books BOOKS --json=yes", 2, "", "ebquery: --json takes no value"},
        {"books BOOKS/none", 2, "", "ebquery: BOOKS/none: no such directory"},
        {"books BOOKS/empty", 2, "", "ebquery: no book found below BOOKS/empty"},
        {"search BOOKS --book 0 --method nearest 日本", 2, "",
         "ebquery: unknown method 'nearest'; the methods are exact, prefix, suffix, keyword, headword-keyword, menu, "
         "imagemenu, fulltext and auto (or their codes 1-7, 126, 127)"},
        {"search BOOKS --book 0 日本", 2, "", "ebquery: --method is missing"},
        {"search BOOKS --book 0 --method exact", 2, "", "ebquery: the search word is empty"},
        {"lookup BOOKS '　 '", 2, "", "ebquery: the search word is empty"},
        {"show BOOKS --book 0 --position abc", 2, "",
         "ebquery: --position needs a byte position (a number from 0), not 'abc'"},
        {"show BOOKS --book 0 --position 99999999", 2, "",
         "ebquery: position 99999999 lies outside the text area (TEXTAREA)"},
        {"show BOOKS --book", 2, "", "ebquery: --book needs a value"},
        {"show BOOKS --position @nihon", 2, "", "ebquery: --book is missing"},
        {"render BOOKS --book 0 --position @nihon --width 0 -o BOOKS/x.png", 2, "",
         "ebquery: --width needs a number from 1 to 10000, not '0'"},
        {"render BOOKS --book 0 --position @nihon", 2, "", "ebquery: -o FILE.png or --copy is missing"},
        // --book by index, title, directory, width and case folded; ambiguous
        // and unknown names list the subbooks.
        {"show BOOKS --book 0 --position @nihon --heading", 0, "日本\n", ""},
        {"show BOOKS --book '国語　辞典' --position @nihon --heading", 0, "日本\n", ""},
        {"show BOOKS --book '国語 辞典' --position @nihon --heading", 0, "日本\n", ""},
        {"show BOOKS --book words --position @japan --heading", 0, "日本\n", ""},
        {"show BOOKS --book ＷＯＲＤＳ --position @japan --heading", 0, "日本\n", ""},
        {"show BOOKS --book spare --position @spare --heading", 0, "予備\n", ""},
        {"show BOOKS --book kokugo --position @nihon", 2, "",
         "ebquery: \"kokugo\" names several subbooks: 0 国語　辞典 (KOKUGO), 2 Ｓｐａｒｅ (KOKUGO); give its index"},
        {"show BOOKS --book 丙 --position @nihon", 2, "",
         "ebquery: no subbook \"丙\"; the subbooks are 0 国語　辞典 (KOKUGO), 1 Ｗｏｒｄｓ (WORDS), 2 Ｓｐａｒｅ (KOKUGO)"},
        {"show BOOKS --book 3 --position @nihon", 2, "",
         "ebquery: no subbook \"3\"; the subbooks are 0 国語　辞典 (KOKUGO), 1 Ｗｏｒｄｓ (WORDS), 2 Ｓｐａｒｅ (KOKUGO)"},
        // lookup over one book and over every book.
        {"lookup BOOKS --book 国語　辞典 日本", 0, "【国語　辞典】\n日本\n国の名\n", ""},
        {"lookup BOOKS 日本", 0, "【国語　辞典】\n日本\n国の名\n\n【Ｗｏｒｄｓ】\n日本\nジャパン\n", ""},
        {"lookup BOOKS --max 1 日本", 0, "【国語　辞典】\n日本\n国の名\n\n(1 more; --max N shows more)\n", ""},
        {"lookup BOOKS '日本*'", 0, "~^【国語　辞典】\n日本\n国の名\n\n【国語　辞典】\n日本語\n日本の言葉\n", ""},
        {"lookup BOOKS --book words --method prefix 日本", 0, "【Ｗｏｒｄｓ】\n日本\nジャパン\n", ""},
        {"lookup BOOKS --book 0 --method menu 日本", 0, "【国語　辞典】\nメニュー\n", ""},
        {"lookup BOOKS 存在しない", 1, "", "ebquery: no entry for \"存在しない\""},
        {"lookup BOOKS --book words --method menu x", 2, "", "ebquery: \"words\" does not offer the method menu"},
        // The book layer's notices come in the run's language, once.
        {"lookup BOOKS '😀'", 1, "",
         "Error: the search word holds characters that EB and EPWING books cannot hold\nebquery: no entry for \"😀\""},
        {"lookup BOOKS '😀'", 1, "",
         "ｴﾗｰ: 電子ﾌﾞｯｸ/EPWING規格では利用できない文字が検索語に含まれています\nebquery: 「😀」は見つかりません", kJapanese},
        // The pages of a subbook.
        {"copyright BOOKS --book 0", 0, "著作権表示\n", ""},
        {"menu BOOKS --book 国語　辞典", 0, "メニュー\n", ""},
        {"copyright BOOKS --book 1", 1, "", "ebquery: \"1\" has no copyright page"},
        {"menu BOOKS --book spare", 1, "", "ebquery: \"spare\" has no menu"},
        // Painting needs no display, and says nothing of the session it runs in.
        {"render BOOKS --book 0 --position @nihon -o BOOKS/x.png", 0, "", "", "DISPLAY=:99 XDG_RUNTIME_DIR="},
        // Japanese under a Japanese locale, English otherwise.
        {"--help", 0, "~^使い方: ebquery COMMAND[^]*\n  lookup     語を検索して項目を表示します", "", kJapanese},
        {"lookup --help", 0, "~^使い方: ebquery lookup DIR[^]*\n終了コード: ", "", kJapanese},
        {"books BOOKS --frobnicate", 2, "", "ebquery: 不明なオプション '--frobnicate' です", kJapanese},
        {"show BOOKS --book 丙 --position @nihon", 2, "",
         "ebquery: サブブック「丙」はありません。サブブック: 0 国語　辞典 (KOKUGO), 1 Ｗｏｒｄｓ (WORDS), 2 Ｓｐａｒｅ (KOKUGO)",
         kJapanese},
        {"lookup BOOKS 存在しない", 1, "", "ebquery: 「存在しない」は見つかりません", kJapanese},
        {"lookup BOOKS --max 1 日本", 0, "~\n\\(ほかに 1 件あります。--max N で表示できます\\)\n$", "", kJapanese},
        {"lookup BOOKS 存在しない", 1, "", "ebquery: no entry for \"存在しない\"", "LANG=fr_FR.UTF-8"},
    };
    for (const Row& row : rows) {
        // Names the environment and arguments, so a failed expectation shows which row it came
        // from.
        SCOPED_TRACE(std::string(row.environment) + " ebquery " + row.arguments);
        const ebtest::CommandRun run = Run(row.arguments, row.environment);
        EXPECT_EQ(run.exitStatus, row.exitStatus);
        // Placeholders are filled before the "~" test, so patterns may name BOOKS or @NAME too.
        const std::string out = Filled(row.out);
        if (out.starts_with("~"))
            EXPECT_TRUE(std::regex_search(run.output, std::regex(out.substr(1)))) << run.output;
        else
            EXPECT_EQ(run.output, out);
        // An empty err demands an empty stderr. Otherwise stderr must equal the message plus
        // exactly one newline, so any extra notice fails the row. The 😀 rows put their two lines
        // in err, joined by "\n".
        EXPECT_EQ(run.errors, *row.err ? Filled(row.err) + "\n" : "");
    }
}

TEST_F(EbqueryCli, JsonOutputsParse) {
    // With `--max 1` over both subbooks, the WORDS hit is held back, which the "more" count
    // reports.
    const nlohmann::json lookup = nlohmann::json::parse(Run("lookup BOOKS --json --max 1 日本").output);
    EXPECT_EQ(lookup["more"], 1);
    ASSERT_EQ(lookup["entries"].size(), 1u);
    EXPECT_EQ(lookup["entries"][0]["subbook"], 0);
    EXPECT_EQ(lookup["entries"][0]["book"], "国語　辞典");
    EXPECT_EQ(lookup["entries"][0]["method"], "exact");
    // "text" must be the byte position of the entry, as recorded from the layout.
    EXPECT_EQ(lookup["entries"][0]["text"], positions["@nihon"]);
    EXPECT_EQ(lookup["entries"][0]["entry"], "日本\n国の名\n");

    const nlohmann::json menu = nlohmann::json::parse(Run("menu BOOKS --book 0 --json").output);
    ASSERT_TRUE(menu.is_array());
    // The menu is an array of nodes; the check only asks that one plain text node carry the menu's
    // words.
    EXPECT_NE(std::find(menu.begin(), menu.end(), nlohmann::json{{"type", "text"}, {"text", "メニュー"}}), menu.end())
        << menu;

    const nlohmann::json books = nlohmann::json::parse(Run("books BOOKS --json").output);
    // One element per subbook across both books, in scan order, so element 1 is WORDS from book b.
    ASSERT_EQ(books.size(), 3u);
    EXPECT_EQ(books[1]["title"], "Ｗｏｒｄｓ");
    EXPECT_EQ(books[1]["textFile"], (dir / "b/WORDS/DATA/HONMON").string());
}

}  // namespace
