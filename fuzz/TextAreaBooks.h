#pragma once
// One-subbook books of each kind (EPWING, EB, Latin) in a temporary folder,
// whose text area is rewritten with the fuzz input for every run.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "Catalog.h"

namespace fuzztext {

constexpr uint32_t kTextBlock = 2;
enum BookKind { kEpwing, kEb, kLatin, kKinds };

class TextAreaBooks {
public:
    explicit TextAreaBooks(const std::string& name) {
        std::string pattern = "/tmp/fuzz-" + name + "-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root_ = pattern;
        for (int kind = 0; kind < kKinds; ++kind) {
            ebmake::BookSpec plan;
            plan.kind = kind == kEb ? ebmake::BookKind::EB : ebmake::BookKind::EPWING;
            plan.latin = kind == kLatin;
            plan.subbooks.resize(1);
            plan.subbooks[0].title = "fuzz";
            const std::filesystem::path directory = root_ / std::to_string(kind);
            texts_[kind] = ebmake::WriteBook(directory, plan).subbooks[0].textFile;
            contexts_[kind] = std::make_unique<eb::BookContext>(notifier_);
            eb::ScanBooks(*contexts_[kind], directory);
            contexts_[kind]->keywordList = {u"\u3042", u"A"};
        }
    }
    ~TextAreaBooks() { std::filesystem::remove_all(root_); }

    // Writes the text file: the index page, then the text area (which the
    // first block may also be read as, an image menu).
    eb::BookContext& Write(int kind, const uint8_t* data, size_t size) {
        const auto blocks = static_cast<uint32_t>(std::max<size_t>(1, (size + eb::kBlockSize - 1) / eb::kBlockSize));
        ebmake::SubbookSpec subbook;
        subbook.indexes = {{0x10, kTextBlock, 1}, {0x00, kTextBlock, blocks}, {0xE0, kTextBlock, blocks}};
        subbook.blocks[kTextBlock] = std::vector<uint8_t>(data, data + size);
        std::vector<uint8_t> bytes = ebmake::TextFileBytes(subbook);
        // The area's end need not be a block boundary: the file may end anywhere.
        bytes.resize(eb::BlockPosition(kTextBlock) + size);
        std::ofstream(texts_[kind], std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        notifier_.notices.clear();
        contexts_[kind]->entryStartFlag = false;
        // Rewritten this fast, the file can keep its size and times.
        contexts_[kind]->entryMaps.Clear();
        return *contexts_[kind];
    }

    eb::RecordingNotifier& notifier() { return notifier_; }

private:
    std::filesystem::path root_;
    std::filesystem::path texts_[kKinds];
    eb::RecordingNotifier notifier_;
    std::unique_ptr<eb::BookContext> contexts_[kKinds];
};

}  // namespace fuzztext
