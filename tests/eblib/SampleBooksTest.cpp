// The sample books that ebmake writes for trying the programs out: every
// word index they offer answers without a word of damage, and their
// headwords find their entries.
#include <gtest/gtest.h>

#include <string>

#include "Book.h"
#include "Catalog.h"
#include "Codes.h"
#include "SampleBooks.h"
#include "Search.h"
#include "TestSupport.h"

namespace {

// One search of a sample book: which folder and subbook, which method, which word, and how many
// hits are expected. Zero hits means the search must report NothingFound.
struct Lookup {
    const char* folder;
    int subbook;
    int method;
    const char* word;
    size_t hits;
};

TEST(SampleBooks, EveryIndexAnswersAndHeadwordsFindTheirEntries) {
    ebtest::TempDir dir;
    ebmake::WriteSampleBooks(dir.path());
    const Lookup lookups[] = {
        {"epwing", 0, eb::kMethodExact, "まる", 1},         {"epwing", 0, eb::kMethodExact, "丸", 1},
        {"epwing", 0, eb::kMethodPrefix, "きょう", 1},      {"epwing", 0, eb::kMethodSuffix, "る", 1},
        {"epwing", 0, eb::kMethodExact, "あ", 0},           {"epwing", 1, eb::kMethodExact, "book", 1},
        {"epwing", 1, eb::kMethodPrefix, "re", 1},          {"epwing", 1, eb::kMethodBodyKeyword, "果物", 1},
        {"epwing", 1, eb::kMethodHeadingKeyword, "apple", 1},
    };
    // Every lookup builds its own notifier, context and book and rescans the folder, so no state
    // from one search reaches the next.
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(std::string(lookup.folder) + " " + lookup.word);
        eb::RecordingNotifier notifier;
        eb::BookContext context{notifier};
        eb::Book book{context};
        ASSERT_EQ(eb::ScanBooks(context, dir.path() / lookup.folder), eb::Status::Ok);
        eb::SearchOptions options;
        eb::Searcher searcher{book, options};
        const eb::Status status = searcher.Search(lookup.subbook, eb::Utf8ToUtf16(lookup.word), lookup.method);
        EXPECT_EQ(status, lookup.hits ? eb::Status::Ok : eb::Status::NothingFound);
        EXPECT_EQ(context.hits.hits().size(), lookup.hits);
        // gtest builds the streamed message only when the expectation fails, so front() is read
        // only when there is at least one notice.
        EXPECT_TRUE(notifier.notices.empty()) << notifier.notices.front().text;
    }
}

}  // namespace
