// The compressor's --info and --uncompress over damaged compressed files.
// Besides surviving them, the way back must keep its promise: when it fails,
// X.ebz is still there, unchanged, and no X has appeared; when it succeeds,
// X holds exactly the size and checksum that X.ebz's header promised.
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CommandLine.h"
#include "EbzipFormat.h"
#include "FuzzSeeds.h"
#include "Ebzip.h"

namespace {

namespace fs = std::filesystem;

// One directory per fuzzing process, in memory when the system offers it,
// removed when the process ends.
class WorkDirectory {
public:
    static const fs::path& Get() {
        static const WorkDirectory directory;
        return directory.path_;
    }

private:
    WorkDirectory() {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "fuzz_compressor_ebz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        path_ = pattern;
    }
    ~WorkDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path path_;
};

std::vector<uint8_t> Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    compressor::PosixFileSystem files;
    return compressor::RunCommandLine(arguments, out, err, compressor::Language::English, files);
}

void CheckRestored(const fs::path& restored, const std::vector<uint8_t>& compressed) {
    const std::vector<uint8_t> bytes = Contents(restored);
    if (compressed.size() < ebzip::kHeaderSize) abort();
    const uint64_t size = format::ReadBigEndian(&compressed[10], 4);
    const uint64_t checksum = format::ReadBigEndian(&compressed[14], 4);
    const uLong actual = adler32(adler32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    if (bytes.size() != size || actual != checksum) abort();
}

}  // namespace

namespace {

void WriteSeeds(const std::filesystem::path& directory) {
    std::vector<uint8_t> text;
    for (int i = 0; i < 6000; ++i) text.push_back(static_cast<uint8_t>("dictionary entry "[i % 17]));
    for (int level = 0; level <= 3; ++level)
        fuzzseeds::Write(directory, "level-" + std::to_string(level), ebmake::EncodeEbzip(text, level));
    fuzzseeds::Write(directory, "empty", ebmake::EncodeEbzip({}, 0));
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path compressed = WorkDirectory::Get() / "X.ebz";
    const fs::path restored = WorkDirectory::Get() / "X";
    const std::vector<uint8_t> input(data, data + size);
    {
        std::ofstream out(compressed, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Run({"--info", compressed.string()});
    if (Run({"--uncompress", compressed.string()}) == compressor::kExitAllProcessed) {
        if (fs::exists(compressed)) abort();
        CheckRestored(restored, input);
    } else if (fs::exists(restored) || Contents(compressed) != input) {
        abort();
    }
    std::error_code ignored;
    fs::remove(restored, ignored);
    fs::remove(compressed, ignored);
    // Nothing else may be left behind in the directory.
    if (!fs::is_empty(WorkDirectory::Get())) abort();
    return 0;
}
