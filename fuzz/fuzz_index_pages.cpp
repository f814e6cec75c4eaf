// Fuzzes index traversal: a valid book whose index table names word and
// keyword indexes of a few blocks each; the input becomes those blocks, and
// every kind of index search runs over them.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "EntryText.h"
#include "Search.h"
#include "FuzzSeeds.h"

namespace {
namespace fs = std::filesystem;

// The fuzzed index occupies blocks 8 to 11 of the text file; every index in the table points at
// this one span.
constexpr uint32_t kIndexStart = 8;
constexpr uint32_t kIndexBlocks = 4;

// Holds one generated book on disk for the whole run. Each input overwrites only the index blocks
// of a pristine copy of the text file, then the book is scanned and searched anew.
class OneBook {
public:
    // Aborts if the temporary directory can't be made, since every later step writes under it.
    OneBook() {
        std::string pattern = "/tmp/fuzz-pages-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root_ = pattern;
        ebmake::SubbookSpec subbook;
        subbook.title = "fuzz";
        ebmake::AddTextArea(subbook, ebmake::LayOutTextArea({{"a", "あい", "本文"}}, 3));
        // Every searchable index kind over the same fuzzed blocks.
        for (uint8_t id : {0x90, 0x91, 0x92, 0x70, 0x80, 0x81})
            subbook.indexes.push_back({id, kIndexStart, kIndexBlocks});
        // Zeroed index blocks give the written text file room for the span that Search later
        // overwrites.
        subbook.blocks[kIndexStart] = std::vector<uint8_t>(kIndexBlocks * 2048, 0);
        ebmake::BookSpec plan;
        plan.subbooks.push_back(subbook);
        text_ = ebmake::WriteBook(root_, plan).subbooks[0].textFile;
        // The untouched file is kept in memory so each input starts from the same bytes and none
        // leaks into the next.
        bytes_.resize(fs::file_size(text_));
        std::ifstream(text_, std::ios::binary).read(reinterpret_cast<char*>(bytes_.data()),
                                                    static_cast<std::streamsize>(bytes_.size()));
    }
    ~OneBook() { fs::remove_all(root_); }

    void Search(const uint8_t* data, size_t size) {
        std::vector<uint8_t> file = bytes_;
        // Block numbers count from 1, so block 8 starts at byte 7 × 2048 = 14336.
        const size_t at = (kIndexStart - 1) * 2048;
        // At most 4 × 2048 = 8192 input bytes are copied, so the index span is never overrun; a
        // shorter input leaves the rest of the span as zeros.
        std::copy_n(data, std::min<size_t>(size, size_t{kIndexBlocks} * 2048), file.begin() + static_cast<std::ptrdiff_t>(at));
        std::ofstream(text_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        // A fresh notifier, context and book for each input, so nothing read from the previous
        // index survives.
        eb::RecordingNotifier notifier;
        eb::BookContext context(notifier);
        eb::ScanBooks(context, root_);
        eb::Book book(context);
        eb::Searcher searcher(book);
        // Five methods by three words make fifteen searches on subbook 0; results are dropped, as
        // only surviving them is checked.
        for (int method : {eb::kMethodExact, eb::kMethodPrefix, eb::kMethodSuffix, eb::kMethodBodyKeyword,
                           eb::kMethodHeadingKeyword}) {
            for (const char16_t* word : {u"あ", u"A", u"亜 あ"}) searcher.Search(0, word, method);
        }
    }

private:
    fs::path root_;
    fs::path text_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

namespace {

// Seeds are index pages laid out from kIndexStart, the place Search copies the input to, so the
// fuzzer starts from well-formed word, kana and keyword pages.
void WriteSeeds(const std::filesystem::path& directory) {
    const ebmake::TextArea area = fuzzseeds::SeedTextArea(3);
    const struct {
        const char* name;
        ebmake::IndexKind kind;
        uint8_t id;
    } indexes[] = {{"word", ebmake::IndexKind::Word, 0x91},
                   {"kana", ebmake::IndexKind::KanaWord, 0x90},
                   {"keyword", ebmake::IndexKind::Keyword, 0x80}};
    for (const auto& index : indexes) {
        std::vector<ebmake::IndexWord> keyed;
        for (ebmake::IndexWord word : fuzzseeds::SeedWords(area)) {
            word.word = ebmake::IndexKeyOf(word.word, index.id, false);
            // Words with no key under that index id are left out of its pages.
            if (!word.word.empty()) keyed.push_back(word);
        }
        fuzzseeds::Write(directory, index.name, ebmake::IndexPages(keyed, index.kind, kIndexStart, {}));
    }
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call only, so the book is written once per run.
    static OneBook book;
    book.Search(data, size);
    return 0;
}
