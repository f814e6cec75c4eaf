// Fuzzes the catalog scan: the input is a catalog file; its first byte picks
// the book kind and the language, the rest is the catalog. Subbooks named
// "SUB" find a text file so that the whole scan path runs.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "BookContext.h"
#include "Catalog.h"
#include "FuzzSeeds.h"
#include "BookBuilder.h"

namespace {
namespace fs = std::filesystem;

class Books {
public:
    Books() {
        std::string pattern = "/tmp/fuzz-catalog-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root_ = pattern;
        Write(root_ / "SUB" / "START", std::string(4096, '\0'));
        Write(root_ / "SUB" / "DATA" / "HONMON", std::string(4096, '\0'));
    }
    ~Books() { fs::remove_all(root_); }

    void Scan(const uint8_t* data, size_t size) {
        const bool eb = data[0] & 1;
        const bool latin = data[0] & 2;
        fs::remove(root_ / "catalog");
        fs::remove(root_ / "catalogs");
        fs::remove(root_ / "LANGUAGE");
        if (latin) Write(root_ / "LANGUAGE", std::string("\0\1", 2));
        Write(root_ / (eb ? "catalog" : "catalogs"), std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        eb::RecordingNotifier notifier;
        eb::BookContext context(notifier);
        context.groupNames[3] = u"group";
        eb::ScanBooks(context, root_);
        for (int i = 0; i < context.subbooks.Count(); ++i) {
            context.subbooks.TextFilePath(i);
            context.subbooks.IsInGroup(i, i % 33);
        }
    }

private:
    static void Write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    fs::path root_;
};

}  // namespace

namespace {

void WriteSeeds(const std::filesystem::path& directory) {
    // The first byte: bit 0 an EB catalog, bit 1 a Latin book.
    for (const uint8_t kind : {0, 1, 2, 3}) {
        const fs::path book = directory / ("book-" + std::to_string(kind));
        ebmake::BookSpec plan;
        plan.kind = kind & 1 ? ebmake::BookKind::EB : ebmake::BookKind::EPWING;
        plan.latin = kind & 2;
        plan.subbooks.resize(2);
        plan.subbooks[0].title = "first";
        plan.subbooks[1].title = "second";
        plan.subbooks[1].directory = "OTHER";
        const std::string bytes = fuzzseeds::Contents(ebmake::WriteBook(book, plan).catalogFile);
        fs::remove_all(book);
        fuzzseeds::Write(directory, "catalog-" + std::to_string(kind), bytes, {kind});
    }
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Books books;
    if (size < 1) return 0;
    books.Scan(data, size);
    return 0;
}
