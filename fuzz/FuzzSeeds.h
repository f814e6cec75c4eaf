#pragma once
// Every target writes its own seed corpus of well-formed inputs, made by the
// book builder or by this program's own writers: run with
// EB_FUZZ_WRITE_SEEDS=<dir>, a target writes its seeds there and exits.
// scripts/fuzz-seeds runs every target once over them, so none can rot.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "EntryText.h"
#include "Indexes.h"

namespace fuzzseeds {

// The bytes of a file a seed is made from.
inline std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Words of the seed book, with the entries they lead to.
inline std::vector<ebmake::IndexWord> SeedWords(const ebmake::TextArea& area) {
    std::vector<ebmake::IndexWord> words;
    for (const ebmake::LaidOutEntry& entry : area.entries)
        words.push_back({entry.name, entry.position, entry.headingPosition});
    return words;
}

// The text area of the seed book from `startBlock` on: kana, kanji and
// Latin headings, a reference and a line of emphasis.
inline ebmake::TextArea SeedTextArea(uint32_t startBlock, bool latin = false) {
    if (latin) return ebmake::LayOutTextArea({{"apple", "apple", "a fruit"}, {"book", "book", "pages"}}, startBlock, true);
    return ebmake::LayOutTextArea({{"あい", "あい", "こころ"}, {"辞書", "辞書", "ことばの本"}, {"ABC", "ABC", "英字"}},
                                  startBlock);
}

// A small subbook with text, headword and keyword indexes: the book data
// the seeds of the book targets come from.
inline ebmake::SubbookSpec SeedSubbook() {
    ebmake::SubbookSpec subbook;
    subbook.title = "seed";
    const ebmake::TextArea area = SeedTextArea(3);
    ebmake::AddTextArea(subbook, area);
    uint32_t nextBlock = area.startBlock + area.blockCount;
    ebmake::AddHeadwordIndexes(subbook, SeedWords(area), nextBlock, {});
    ebmake::AddKeywordIndex(subbook, 0x80, SeedWords(area), nextBlock, {});
    return subbook;
}

// Writes one seed, `prefix` (the target's control bytes) and then `bytes`.
inline void Write(const std::filesystem::path& directory, const std::string& name, std::string_view bytes,
                  const std::vector<uint8_t>& prefix = {}) {
    std::filesystem::create_directories(directory);
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

inline void Write(const std::filesystem::path& directory, const std::string& name, const std::vector<uint8_t>& bytes,
                  const std::vector<uint8_t>& prefix = {}) {
    Write(directory, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), prefix);
}

}  // namespace fuzzseeds

// Lets the target write its seeds into EB_FUZZ_WRITE_SEEDS and exit instead
// of fuzzing.
#define EB_FUZZ_SEEDS(writeSeeds)                                            \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                     \
        if (const char* directory = std::getenv("EB_FUZZ_WRITE_SEEDS")) {   \
            writeSeeds(std::filesystem::path(directory));                    \
            std::exit(0);                                                    \
        }                                                                    \
        return 0;                                                            \
    }
