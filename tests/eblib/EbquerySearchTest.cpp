// `ebquery search` as a user runs it: every method by name and by code, the
// exit statuses, the options that turn corrections off, a group formed on the
// command line and the JSON form.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "Codes.h"
#include "EntryText.h"
#include "Indexes.h"
#include "TestSupport.h"

namespace {

using ebmake::SearchableEntry;

std::vector<SearchableEntry> Entries() {
    return {
        {{"nihon", "日本", "国の名"}, {"日本", "にほん"}, {"国"}},
        {{"nihongo", "日本語", "日本の言葉"}, {"日本語", "にほんご"}, {"言葉"}},
        {{"taberu", "食べる", "口に入れる"}, {"食べる", "たべる"}, {}},
        // Only its reading leads to it: found from 漢字 through MeCab in an EB book.
        {{"kanji", "漢字", "中国の文字"}, {"かんじ"}, {}},
        {{"study", "study", "勉強する"}, {}, {}},
        {{"pen", "pen name", "筆名"}, {"pen name"}, {}},
    };
}

// A JIS book holds Latin letters and spaces in their full-width forms, and
// prints them so.
std::string AsPrinted(const std::string& heading) {
    std::u16string wide;
    for (char16_t c : eb::Utf8ToUtf16(heading)) {
        const bool ascii = c >= u'!' && c <= u'~';
        wide += c == u' ' ? u'\u3000' : ascii ? static_cast<char16_t>(c - u'!' + u'！') : c;
    }
    return eb::Utf16ToUtf8(wide);
}

// Where a hit points and the heading printed for it.
struct Shown {
    uint32_t text = 0;
    uint32_t heading = 0;
    std::string headingText;
};

// Two books: 甲, an EB book without menus (subbook 0), and 乙, an EPWING book
// with a menu and an image menu, which starts with a control code (subbook 1). Two entries a leaf page, so that
// searches cross pages.
class EbquerySearch : public ::testing::Test {
protected:
    void SetUp() override {
        for (int subbook = 0; subbook < 2; ++subbook) {
            ebmake::BookSpec plan;
            plan.kind = subbook == 0 ? ebmake::BookKind::EB : ebmake::BookKind::EPWING;
            ebmake::SubbookSpec subbookPlan;
            subbookPlan.title = subbook == 0 ? "甲" : "乙";
            subbookPlan.directory = "DICT";
            uint32_t next = 0;
            const ebmake::TextArea area = ebmake::AddSearchableEntries(subbookPlan, Entries(), {.leafEntryLimit = 2}, next);
            if (subbook == 1) {
                ebmake::AddMenuIndex(subbookPlan, 0x20, ebmake::EncodeText("メニュー{code 03}"), next);
                ebmake::AddMenuIndex(subbookPlan, 0x10, ebmake::EncodeText("{code 02}画像メニュー{code 03}"), next);
            }
            plan.subbooks.push_back(subbookPlan);
            ebmake::WriteBook(dir / std::to_string(subbook), plan);
            Remember(subbook, area);
        }
    }

    void Remember(int subbook, const ebmake::TextArea& area) {
        const std::vector<SearchableEntry> entries = Entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            const ebmake::LaidOutEntry& placed = area.entries[i];
            shown[{subbook, placed.name}] = {placed.position, placed.headingPosition, AsPrinted(entries[i].entry.heading)};
        }
        if (subbook == 0) return;
        eb::RecordingNotifier notifier;
        eb::BookContext context(notifier);
        ASSERT_EQ(eb::ScanBooks(context, dir / "1"), eb::Status::Ok);
        eb::Book book(context);
        ASSERT_EQ(book.SelectSubbook(0), eb::Status::Ok);
        for (const auto& [id, name, text] : {std::tuple{0x20, "menu", "メニュー"}, std::tuple{0x10, "imagemenu", "画像メニュー"}}) {
            const uint32_t start = eb::BlockPosition(book.FindIndex(static_cast<uint16_t>(id))->startBlock);
            shown[{subbook, name}] = {start, start, text};
        }
    }

    // The lines that list "SUBBOOK:NAME" hits; full text points at the entry
    // for its heading too.
    std::string Lines(const std::vector<std::string>& hits, bool fullText) {
        std::string lines;
        for (const std::string& hit : hits) {
            const int subbook = hit[0] - '0';
            const Shown& entry = shown.at({subbook, hit.substr(2)});
            const uint32_t heading = fullText ? entry.text : entry.heading;
            lines += std::to_string(subbook) + "\t" + std::to_string(entry.text) + "\t" + std::to_string(heading) +
                     "\t" + entry.headingText + "\n";
        }
        return lines;
    }

    ebtest::CommandRun Search(const std::string& arguments) {
        return ebtest::RunCommand(std::string(EB_EBQUERY_PATH) + " search '" + dir.path().string() + "' " + arguments);
    }

    ebtest::TempDir dir;
    std::map<std::pair<int, std::string>, Shown> shown;
};

struct SearchRun {
    const char* arguments;
    int exitStatus;
    std::vector<std::string> hits;  // "SUBBOOK:NAME" in list order
};

TEST_F(EbquerySearch, PrintsOneLinePerHitAndExitsByWhatItFound) {
    const SearchRun runs[] = {
        {"--book 乙 --method exact 日本", 0, {"1:nihon"}},
        {"--book 1 --method prefix 日本", 0, {"1:nihon", "1:nihongo"}},
        {"--book 乙 --method 2 にほ", 0, {"1:nihon", "1:nihongo"}},
        {"--book 乙 --method suffix 本語", 0, {"1:nihongo"}},
        {"--book 乙 --method keyword 言葉", 0, {"1:nihongo"}},
        {"--book 乙 --method headword-keyword name", 0, {"1:pen"}},
        {"--book 乙 --method fulltext 言葉", 0, {"1:nihongo"}},
        {"--book 乙 --method 126 勉強", 0, {"1:study"}},
        {"--book 乙 --method menu ''", 0, {"1:menu"}},
        {"--book 乙 --method imagemenu", 0, {"1:imagemenu"}},
        {"--book 乙 --method auto '日本*'", 0, {"1:nihon", "1:nihongo"}},
        {"--book 乙 --method 127 ''", 0, {"1:imagemenu"}},
        // A voiced kana whose group goes on over the next leaf page.
        {"--book 乙 --method exact たべる", 0, {"1:taberu"}},
        {"--book 乙 --method exact 存在しない", 1, {}},
        {"--book 乙 --method exact studied", 0, {"1:study"}},
        {"--book 乙 --method exact --no-ending-correction studied", 1, {}},
        {"--book 乙 --method exact 食べました", 0, {"1:taberu"}},
        {"--book 乙 --method exact --no-base-forms 食べました", 1, {}},
        {"--book 甲 --method exact 漢字", 0, {"0:kanji"}},
        {"--book 甲 --method exact --no-readings 漢字", 1, {}},
        {"--book 乙 --method exact 漢字", 1, {}},  // readings are for EB books
        {"--book 乙 --method exact --no-compound -- -日本", 0, {"1:nihon"}},
        {"--group 両方=甲,乙 --book 両方 --method exact 日本", 0, {"0:nihon", "1:nihon"}},
        {"--group 両方=乙 --group 片方=甲 --book 片方 --method prefix 日本語", 0, {"0:nihongo"}},
        // Errors: usage, no such book or member, a method not offered.
        {"--book 乙 日本", 2, {}},
        {"--book 乙 --method nearest 日本", 2, {}},
        {"--book 乙 --method 8 日本", 2, {}},
        {"--book 乙 --method exact 日本 本", 2, {}},
        {"--book 乙 --method exact --frobnicate 日本", 2, {}},
        {"--book 丙 --method exact 日本", 2, {}},
        {"--book 5 --method exact 日本", 2, {}},
        {"--book 甲 --method menu", 2, {}},
        {"--group 両方=甲,丙 --book 両方 --method exact 日本", 2, {}},
        {"--group 両方 --book 甲 --method exact 日本", 2, {}},
        {"--group 両方=甲, --book 甲 --method exact 日本", 2, {}},
        {"--group 両方=甲,乙 --book 両方 --method menu", 2, {}},
    };
    for (const SearchRun& run : runs) {
        const ebtest::CommandRun result = Search(run.arguments);
        EXPECT_EQ(result.exitStatus, run.exitStatus) << run.arguments;
        const std::string arguments = run.arguments;
        const bool fullText = arguments.find("fulltext") != std::string::npos || arguments.find(" 126 ") != std::string::npos;
        EXPECT_EQ(result.output, Lines(run.hits, fullText)) << run.arguments;
    }
}

TEST_F(EbquerySearch, JsonNamesTheMethodUsedAndEveryHit) {
    auto hit = [&](const std::string& name) {
        const Shown& entry = shown.at({1, name});
        return "  {\"subbook\": 1, \"text\": " + std::to_string(entry.text) + ", \"heading\": " +
               std::to_string(entry.heading) + ", \"headingText\": \"" + entry.headingText + "\"}";
    };
    const ebtest::CommandRun found = Search("--book 乙 --method auto --json 'pen name'");
    EXPECT_EQ(found.exitStatus, 0);
    EXPECT_EQ(nlohmann::json::parse(found.output),
              nlohmann::json::parse("{\"method\": \"prefix\", \"hits\": [\n" + hit("pen") + "\n]}\n"));

    const ebtest::CommandRun two = Search("--book 乙 --method prefix --json 日本");
    EXPECT_EQ(two.exitStatus, 0);
    EXPECT_EQ(nlohmann::json::parse(two.output),
              nlohmann::json::parse("{\"method\": \"prefix\", \"hits\": [\n" + hit("nihon") + ",\n" + hit("nihongo") + "\n]}\n"));

    const ebtest::CommandRun none = Search("--book 乙 --method exact --json 存在しない");
    EXPECT_EQ(none.exitStatus, 1);
    EXPECT_EQ(nlohmann::json::parse(none.output), nlohmann::json::parse("{\"method\": null, \"hits\": []}\n"));
}

// Hits of another word than the one typed say so, on stderr and in the JSON.
TEST_F(EbquerySearch, SaysWhichWordFoundTheHits) {
    struct Case {
        const char* arguments;
        const char* searched;  // empty: the typed word itself
    };
    const Case cases[] = {
        {"--book 乙 --method exact studied", "study"},
        {"--book 乙 --method exact 食べました", "食べる"},
        {"--book 甲 --method exact 漢字", "かんじ"},
        {"--book 乙 --method exact 日本", ""},
    };
    for (const Case& c : cases) {
        const ebtest::CommandRun plain = ebtest::RunCommand("LC_ALL=C " + std::string(EB_EBQUERY_PATH) + " search '" +
                                                            dir.path().string() + "' " + c.arguments);
        const std::string said = *c.searched ? "searched for: " + std::string(c.searched) + "\n" : "";
        EXPECT_EQ(plain.errors, said) << c.arguments;
        const ebtest::CommandRun json = Search(std::string(c.arguments) + " --json");
        const nlohmann::json parsed = nlohmann::json::parse(json.output);
        EXPECT_EQ(parsed.contains("searchedWord"), *c.searched != 0) << c.arguments;
        if (*c.searched) {
            EXPECT_EQ(parsed["searchedWord"], c.searched) << c.arguments;
        }
    }
}

}  // namespace
