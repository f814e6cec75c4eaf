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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Books books;
    if (size < 1) return 0;
    books.Scan(data, size);
    return 0;
}
