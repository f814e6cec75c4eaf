// Fuzzes subbook selection: the input is the text file of a one-subbook
// EPWING book, whose index page and multi-search table are read on selection.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"
#include "FuzzSeeds.h"

namespace {
namespace fs = std::filesystem;

// Holds a generated book with one empty subbook; each input replaces its whole text file before
// selection.
class OneBook {
public:
    OneBook() {
        std::string pattern = "/tmp/fuzz-index-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root_ = pattern;
        ebmake::BookSpec plan;
        plan.subbooks.resize(1);
        plan.subbooks[0].title = "fuzz";
        text_ = ebmake::WriteBook(root_, plan).subbooks[0].textFile;
    }
    ~OneBook() { fs::remove_all(root_); }

    // The subbook's index page and table are only read on selection, so a failed selection ends
    // the run for this input.
    void Select(const uint8_t* data, size_t size) {
        std::ofstream(text_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        eb::RecordingNotifier notifier;
        eb::BookContext context(notifier);
        eb::ScanBooks(context, root_);
        eb::Book book(context);
        if (book.SelectSubbook(0) != eb::Status::Ok) return;
        // For each entry, reads the index id found at its start block and looks the index up again
        // by id and serial.
        for (const eb::SubbookIndexEntry& entry : book.indexTable()) {
            book.IndexIdAt(eb::BlockPosition(entry.startBlock));
            book.FindIndex(entry.id, entry.serial);
        }
    }

private:
    fs::path root_;
    fs::path text_;
};

}  // namespace

namespace {

void WriteSeeds(const std::filesystem::path& directory) {
    // The seed is a complete text file of a valid subbook, so mutations start from a readable
    // index page.
    fuzzseeds::Write(directory, "text-file", ebmake::TextFileBytes(fuzzseeds::SeedSubbook()));
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call, so the book is generated once per run.
    static OneBook book;
    book.Select(data, size);
    return 0;
}
