// English ending correction in real searches: a base form may find the entry
// its word stands for, but never widen a search to unrelated entries. Each
// case runs through the library and through `ebquery search`.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "Indexes.h"
#include "Search.h"
#include "TestSupport.h"

namespace {

using ebmake::SearchableEntry;

// "fly" has no body keyword, so that only a base form could lead a keyword
// search anywhere; "being" is no headword, only the "be" it comes from.
std::vector<SearchableEntry> Entries() {
    return {
        {{"fire", "fire", "燃えるもの"}, {}, {"fire"}},
        {{"flower", "flower", "咲くもの"}, {}, {"flower"}},
        {{"fly", "fly", "飛ぶもの"}, {}, {}},
        {{"be", "be", "ある"}, {}, {"be"}},
        {{"study", "study", "学ぶ"}, {}, {"study"}},
        {{"dna", "DNA", "遺伝子"}, {}, {"DNA"}},
    };
}

// The heading as a JIS book holds and prints it: full-width letters.
std::string Printed(const std::string& heading) {
    std::u16string wide;
    for (char16_t c : eb::Utf8ToUtf16(heading)) wide += static_cast<char16_t>(c - u'!' + u'！');
    return eb::Utf16ToUtf8(wide);
}

class EndingCorrection : public ::testing::Test {
protected:
    void SetUp() override {
        const ebmake::TextArea area = ebmake::WriteSearchableBook(dir / "book", ebmake::BookKind::EPWING, "英語",
                                                                  "ENGLISH", Entries(), {.leafEntryLimit = 2});
        const std::vector<SearchableEntry> entries = Entries();
        for (size_t i = 0; i < entries.size(); ++i) headings[area.entries[i].position] = entries[i].entry.heading;
        ASSERT_EQ(eb::ScanBooks(context, dir / "book"), eb::Status::Ok);
    }

    std::vector<std::string> LibraryHeadings(const std::string& word, int method) {
        searcher.Search(0, eb::Utf8ToUtf16(word), method);
        std::vector<std::string> found;
        for (const eb::Hit& hit : context.hits.hits()) found.push_back(Printed(headings.at(hit.textPosition)));
        return found;
    }

    // The heading column of every line ebquery prints.
    std::vector<std::string> EbqueryHeadings(const std::string& word, const std::string& method) {
        const ebtest::CommandRun run = ebtest::RunCommand(std::string(EB_EBQUERY_PATH) + " search '" +
                                                          (dir / "book").string() + "' --book 0 --method " + method +
                                                          " '" + word + "'");
        EXPECT_EQ(run.exitStatus, run.output.empty() ? 1 : 0) << word << " " << method << ": " << run.errors;
        std::vector<std::string> found;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) found.push_back(line.substr(line.rfind('\t') + 1));
        return found;
    }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book book{context};
    eb::Searcher searcher{book};
    std::map<uint32_t, std::string> headings;  // by text position
};

TEST_F(EndingCorrection, BaseFormsNeverWidenTheSearch) {
    const struct {
        const char* word;
        int method;
        const char* methodName;
        std::vector<std::string> headings;
    } cases[] = {
        // "fly" would become "f" and list fire and flower.
        {"fly", eb::kMethodBodyKeyword, "keyword", {}},
        {"fly", eb::kMethodPrefix, "prefix", {"fly"}},
        {"flies", eb::kMethodPrefix, "prefix", {"fly"}},
        {"flies", eb::kMethodExact, "exact", {"fly"}},
        // "dness" would become "d" and find DNA.
        {"dness", eb::kMethodPrefix, "prefix", {}},
        {"dness", eb::kMethodBodyKeyword, "keyword", {}},
        // "rely" would become "re", the end of "fire".
        {"rely", eb::kMethodSuffix, "suffix", {}},
        {"*rely", eb::kMethodAutomatic, "auto", {}},
        // A short base form still finds the whole key it is.
        {"being", eb::kMethodExact, "exact", {"be"}},
        {"being", eb::kMethodAutomatic, "auto", {"be"}},
        {"being", eb::kMethodPrefix, "prefix", {}},
        {"studied", eb::kMethodExact, "exact", {"study"}},
        {"studied", eb::kMethodPrefix, "prefix", {"study"}},
        {"studied", eb::kMethodBodyKeyword, "keyword", {"study"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " by " + c.methodName);
        std::vector<std::string> expected;
        for (const std::string& heading : c.headings) expected.push_back(Printed(heading));
        EXPECT_EQ(LibraryHeadings(c.word, c.method), expected);
        EXPECT_EQ(EbqueryHeadings(c.word, c.methodName), expected);
    }
    EXPECT_TRUE(notifier.notices.empty());
}

}  // namespace
