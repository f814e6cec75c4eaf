// The lookup view over a generated book of 200,000 entries, offscreen: from
// a click on the search button to the candidate list painted with the first
// hit, for an exact lookup (one hit, shown in the content area) and for a
// prefix lookup that lists 10,000 hits; a word looked up as it is typed;
// and the list filled and painted again from the 10,000 hits alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "Catalog.h"
#include "Indexes.h"
#include "TestSupport.h"
#include "ViewHost.h"

namespace {

constexpr int kEntries = 200000;

std::string Word(int i) {
    char word[16];
    std::snprintf(word, sizeof word, "k%06d", i);
    return word;
}

struct LargeBook {
    LargeBook() {
        std::vector<ebmake::SearchableEntry> entries;
        entries.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i)
            entries.push_back({{Word(i), Word(i), "説明文がここに続きます。Example text " + std::to_string(i)}, {}, {}});
        ebmake::WriteSearchableBook(dir.path(), ebmake::BookKind::EPWING, "大辞典", "LARGE", entries, {});
        eb::ScanBooks(context, dir.path());
        host.view->FillBookList();
        host.view->SelectBook(0);
    }
    // Clicks the search button and paints the candidate list at once, as
    // the screen would show it.
    void LookUp(int method, const QString& word) {
        host.view->SelectMethod(method);
        host.search->setEditText(word);
        QTest::mouseClick(host.searchButton, Qt::LeftButton);
        host.candidates->viewport()->repaint();
    }

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::OptionValues options;
    eb::BookmarkStore store;
    eb::ViewEnvironment environment{context, options, store};
    viewtest::Host host{environment};
};

LargeBook& Book() {
    static LargeBook book;
    return book;
}

void BM_ExactLookupToFirstCandidate(benchmark::State& state) {
    LargeBook& book = Book();
    int i = 0;
    for (auto _ : state) book.LookUp(eb::kMethodExact, QString::fromStdString(Word((i += 7919) % kEntries)));
    if (book.context.hits.Count() != 1) state.SkipWithError("the exact lookup did not find its one entry");
}
BENCHMARK(BM_ExactLookupToFirstCandidate)->Unit(benchmark::kMillisecond);

void BM_PrefixLookupOf10000Hits(benchmark::State& state) {
    LargeBook& book = Book();
    for (auto _ : state) book.LookUp(eb::kMethodPrefix, "k01");
    state.counters["hits"] = double(book.context.hits.Count());
}
BENCHMARK(BM_PrefixLookupOf10000Hits)->Unit(benchmark::kMillisecond);

// A word typed a key at a time: what runs once the keys pause, up to the
// candidates painted (the pause itself not counted).
void BM_LookupAsTyped(benchmark::State& state) {
    LargeBook& book = Book();
    book.host.view->SelectMethod(eb::kMethodPrefix);
    const QString word = "k01234";
    int length = 1;
    for (auto _ : state) {
        book.host.search->setEditText(word.left(length));
        book.host.view->LookUpAsTyped();
        book.host.candidates->viewport()->repaint();
        length = length % word.size() + 1;
    }
}
BENCHMARK(BM_LookupAsTyped)->Unit(benchmark::kMillisecond);

void BM_CandidateListOf10000Hits(benchmark::State& state) {
    LargeBook& book = Book();
    book.LookUp(eb::kMethodPrefix, "k01");
    for (auto _ : state) {
        book.host.candidates->candidates().ShowHits();
        book.host.candidates->SelectRow(0);
        book.host.candidates->viewport()->repaint();
    }
    state.counters["hits"] = double(book.context.hits.Count());
}
BENCHMARK(BM_CandidateListOf10000Hits)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
