/*
 * Helpers that drive the compressor inside the test process: they read a result back through the
 * viewer's book-file layer, compress one file while recording its notices, and run the whole
 * command line with its printed output captured in strings. When no test file system is given,
 * each helper falls back to the real POSIX one.
 */
#include "CompressorTestSupport.h"

#include <sstream>
#include <stdexcept>

#include "CommandLine.h"

#include "BookFile.h"

namespace compressortest {

// Throws instead of returning, so a file the viewer cannot open fails the calling test and names
// the file.
std::vector<uint8_t> ReadThroughBookFile(const std::filesystem::path& plainName) {
    eb::BookFile file;
    if (file.Open(plainName) != eb::Status::Ok) throw std::runtime_error("BookFile cannot open " + plainName.string());
    // The buffer is sized from the uncompressed size the opened file reports, not from the .ebz on
    // disk.
    std::vector<uint8_t> bytes(static_cast<size_t>(file.uncompressedSize()));
    // Pieces of an odd length, so that reads start and end inside slices.
    constexpr uint32_t kPiece = 3001;
    for (size_t done = 0; done < bytes.size();) {
        // The last piece is cut to what remains: for example, 5000 bytes are read as 3001 and then
        // 1999.
        const uint32_t wanted = static_cast<uint32_t>(std::min<size_t>(kPiece, bytes.size() - done));
        const uint32_t got = file.Read(bytes.data() + done, wanted);
        // Any short read throws, because no request goes past the reported size.
        if (got != wanted) throw std::runtime_error("BookFile delivered a short read");
        done += got;
    }
    return bytes;
}

CompressionResult CompressFile(const std::filesystem::path& file, int level, unsigned jobs, FileSystem* files,
                               compressor::Language language, compressor::Existing existing) {
    eb::RecordingNotifier notifier;
    compressor::PosixFileSystem posix;
    const compressor::CompressorEnvironment environment{notifier, files ? *files : posix, language, jobs};
    compressor::FileCompressor compressor(environment);
    ProgressRecorder progress;
    // Progress is recorded but not returned; the result holds the status, both sizes and every
    // notice.
    const int result = compressor.Compress(file.string(), level, progress, existing);
    return {result, compressor.sourceSize(), compressor.compressedSize(), notifier.notices};
}

Outcome RunProgram(const std::vector<std::string>& arguments, compressor::Language language, FileSystem* files) {
    std::ostringstream out, err;
    compressor::PosixFileSystem posix;
    // The program's printed streams are captured in memory and returned with its exit status.
    const int status = compressor::RunCommandLine(arguments, out, err, language, files ? *files : posix);
    return {status, out.str(), err.str()};
}

}  // namespace compressortest
