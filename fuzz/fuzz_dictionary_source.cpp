// Fuzzes the reader of hand-written dictionary sources: the input, cut at
// zero bytes, becomes the source folder's files in turn (book, entries, menu,
// copyright, narrow and wide fonts). A malformed source must end in a
// SourceError naming its file and line; anything else escaping is a fault.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "SampleDictionary.h"
#include "FuzzSeeds.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* kFileNames[] = {"book.txt",      "entries.txt",      "menu.txt",
                                      "copyright.txt", "gaiji-narrow.txt", "gaiji-wide.txt"};

class SourceFolder {
public:
    SourceFolder() {
        std::string pattern = "/tmp/fuzz-source-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root_ = pattern;
    }
    ~SourceFolder() { fs::remove_all(root_); }

    // Writes one file per zero-separated part; files without a part are removed.
    void Fill(std::string_view input) {
        for (const char* name : kFileNames) {
            const size_t end = input.find('\0');
            const bool present = !input.empty() || end != std::string_view::npos;
            if (present) {
                std::ofstream(root_ / name, std::ios::binary | std::ios::trunc) << input.substr(0, end);
            } else {
                fs::remove(root_ / name);
            }
            input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        }
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

}  // namespace

namespace {

void WriteSeeds(const std::filesystem::path& directory) {
    // The sample dictionary's source, its files joined by zero bytes.
    std::string joined;
    for (const char* name : kFileNames) joined += fuzzseeds::Contents(fs::path(EB_SAMPLES_DIR) / "dictionary" / name) + '\0';
    fuzzseeds::Write(directory, "sample-dictionary", joined);
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SourceFolder folder;
    folder.Fill({reinterpret_cast<const char*>(data), size});
    try {
        const ebmake::Dictionary dictionary = ebmake::ReadDictionary(folder.root());
        (void)dictionary;
    } catch (const ebmake::SourceError&) {
    }
    return 0;
}
