// Fuzzes the text decoder: the input's first bytes choose the book kind,
// output options, start, newline budget and stop position; the rest is the
// text area of a one-subbook book (whose first block may also be an image
// menu and whose text doubles as a colour chart). Decodes in both modes,
// walks entry by entry through every text context, looks for entry starts
// and highlights.
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "Book.h"
#include "Highlighter.h"
#include "TextAreaWalk.h"
#include "FuzzSeeds.h"
#include "TextAreaBooks.h"

namespace {
constexpr size_t kParameterBytes = 8;
constexpr int kMostEntries = 64;

using fuzztext::kTextBlock;
using fuzztext::kEpwing;
using fuzztext::kEb;
using fuzztext::kLatin;
using fuzztext::kKinds;

uint32_t Offset(const uint8_t* bytes) { return uint32_t{bytes[0]} << 8 | bytes[1]; }

void Exercise(eb::Book& book, const uint8_t* parameters, size_t textSize) {
    const uint32_t area = eb::BlockPosition(kTextBlock);
    const uint32_t options = parameters[0] >> 2;
    const auto start = static_cast<int32_t>(area + Offset(parameters + 1) % (textSize + 2));
    const int budget = parameters[3] % 4;
    const int32_t stop = parameters[4] & 1 ? static_cast<int32_t>(area + Offset(parameters + 5) % (textSize + 2))
                                           : eb::kNoStopPosition;

    eb::DisplayList list;
    std::string key;
    book.SetOutputOptions(options);
    book.file().Seek(start);
    book.DecodeText(eb::kDecodeHighlight, list, budget, stop);
    book.file().Seek(start);
    book.DecodeKeyText(key, budget, stop, 4096);
    book.DecodeHeading(0, start, parameters[7] & 1, list);

    for (int count = 0; count < 2; ++count) book.EntryStart(start, count);
    book.context().entryStartFlag = parameters[7] & 2;
    book.DecodeEntryAt(0, start, list);
    eb::HighlightKeywords(list, {u"?", u"A B"}, parameters[7] & 4 ? 0 : 512, book.context().notifier);

    // Entry by entry through every context of the area, as dump, the
    // continuous view and full-text search step: always forward, never out.
    eb::TextAreaWalk walk(book);
    int32_t position = walk.empty() ? -1 : static_cast<int32_t>(walk.start());
    for (int entries = 0; entries < kMostEntries && position >= 0; ++entries) {
        book.file().Seek(position);
        const eb::Status decoded = book.DecodeKeyText(key, 0, static_cast<int32_t>(walk.end()));
        const int32_t next = walk.Next(position, decoded);
        if (next >= 0 && (next <= position || static_cast<uint32_t>(next) >= walk.end())) abort();
        position = next;
    }
}

}  // namespace

namespace {

void WriteSeeds(const std::filesystem::path& directory) {
    for (const uint8_t kind : {kEpwing, kEb, kLatin}) {
        const ebmake::TextArea area = fuzzseeds::SeedTextArea(kTextBlock, kind == kLatin);
        fuzzseeds::Write(directory, "text-" + std::to_string(kind), area.bytes, {kind, 0, 0, 0, 0, 0, 0, 0});
    }
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzztext::TextAreaBooks books("decoder");
    if (size < kParameterBytes) return 0;
    const int kind = data[0] % kKinds;
    eb::BookContext& context = books.Write(kind, data + kParameterBytes, size - kParameterBytes);
    // A fresh Book opens the file anew.
    eb::Book book(context);
    if (book.SelectSubbook(0) != eb::Status::Ok) return 0;
    Exercise(book, data, size - kParameterBytes);
    return 0;
}
