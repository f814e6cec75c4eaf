// Fuzzes the full-text search: the input's first bytes choose the book kind,
// the word and whether a second thread walks the area's second half, the
// rest is the text area of a one-subbook book. The search, which passes over
// entries it can tell cannot hold the word, and then the same search again
// from the entry map the first left, must find exactly the entries that
// decoding every entry of the walk finds, and say exactly the same to the
// user; it aborts otherwise.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/eblib/FullTextReference.h"
#include "FuzzSeeds.h"
#include "Search.h"
#include "TextAreaBooks.h"

namespace {

constexpr size_t kParameterBytes = 4;

using fuzztext::kTextBlock;
using fuzztext::kEpwing;
using fuzztext::kEb;
using fuzztext::kLatin;
using fuzztext::kKinds;

const std::u16string kWords[] = {u"あ", u"こころ", u"本", u"ことば 本", u"A", u"ab", u"辞書", u"英字", u"【"};

std::vector<std::string> TakeNotices(eb::RecordingNotifier& notifier) {
    std::vector<std::string> texts;
    for (const auto& notice : notifier.notices) texts.push_back(notice.caption + notice.text);
    notifier.notices.clear();
    return texts;
}

void WriteSeeds(const std::filesystem::path& directory) {
    for (const uint8_t kind : {kEpwing, kEb, kLatin}) {
        const ebmake::TextArea area = fuzzseeds::SeedTextArea(kTextBlock, kind == kLatin);
        for (uint8_t word = 0; word < std::size(kWords); word += 2)
            fuzzseeds::Write(directory, "text-" + std::to_string(kind) + "-" + std::to_string(word), area.bytes,
                             {kind, word, static_cast<uint8_t>(word / 2 % 2), 0});
    }
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzztext::TextAreaBooks books("fulltext");
    if (size < kParameterBytes) return 0;
    const int kind = data[0] % kKinds;
    const std::u16string& word = kWords[data[1] % std::size(kWords)];
    eb::BookContext& context = books.Write(kind, data + kParameterBytes, size - kParameterBytes);
    eb::Book book(context);
    if (book.SelectSubbook(0) != eb::Status::Ok) return 0;
    // Damage is told once an operation; each search is one.
    context.damage.BeginOperation();
    const std::vector<uint32_t> expected = ebtest::DecodeEveryEntry(book, word, kind == kLatin);
    const std::vector<std::string> expectedNotices = TakeNotices(books.notifier());

    eb::SearchOptions options;
    options.fullTextThreads = data[2] % 2 + 1;
    options.fullTextSplitFrom = 0;
    for (const char* search : {"walking the entries", "from the entry map"}) {
        context.damage.BeginOperation();
        eb::Searcher searcher(book, options);
        searcher.Search(0, word, eb::kMethodFullText);
        std::vector<uint32_t> found;
        for (const eb::Hit& hit : context.hits.hits()) found.push_back(hit.textPosition);
        const std::vector<std::string> notices = TakeNotices(books.notifier());
        if (found == expected && notices == expectedNotices) continue;
        std::fprintf(stderr, "%s: %zu hits found, %zu by decoding every entry\n", search, found.size(), expected.size());
        for (const std::string& notice : notices) std::fprintf(stderr, "told: %s\n", notice.c_str());
        for (const std::string& notice : expectedNotices)
            std::fprintf(stderr, "told decoding every entry: %s\n", notice.c_str());
        abort();
    }
    return 0;
}
