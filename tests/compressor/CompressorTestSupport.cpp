#include "CompressorTestSupport.h"

#include <stdexcept>

#include "BookFile.h"

namespace compressortest {

std::vector<uint8_t> ReadThroughBookFile(const std::filesystem::path& plainName) {
    eb::BookFile file;
    if (file.Open(plainName) != eb::Status::Ok) throw std::runtime_error("BookFile cannot open " + plainName.string());
    std::vector<uint8_t> bytes(static_cast<size_t>(file.uncompressedSize()));
    // Pieces of an odd length, so that reads start and end inside slices.
    constexpr uint32_t kPiece = 3001;
    for (size_t done = 0; done < bytes.size();) {
        const uint32_t wanted = static_cast<uint32_t>(std::min<size_t>(kPiece, bytes.size() - done));
        const uint32_t got = file.Read(bytes.data() + done, wanted);
        if (got != wanted) throw std::runtime_error("BookFile delivered a short read");
        done += got;
    }
    return bytes;
}

CompressionResult CompressFile(const std::filesystem::path& file, int level, unsigned jobs, FileSystem* files,
                               compressor::Language language) {
    eb::RecordingNotifier notifier;
    compressor::PosixFileSystem posix;
    const compressor::CompressorEnvironment environment{notifier, files ? *files : posix, language, jobs};
    compressor::FileCompressor compressor(environment);
    ProgressRecorder progress;
    const int result = compressor.Compress(file.string(), level, progress);
    return {result, compressor.sourceSize(), compressor.compressedSize(), notifier.notices};
}

}  // namespace compressortest
