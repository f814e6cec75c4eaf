#pragma once
#include <cstdint>
#include <string>

#include "FileSystem.h"
#include "Messages.h"
#include "Notifier.h"
#include "SlicePacker.h"

namespace compressor {

// What a compression run needs from the program around it.
struct CompressorEnvironment {
    eb::Notifier& notifier;  // where failures are told to the user
    FileSystem& files;
    Language language = Language::English;
    unsigned jobs = 1;  // threads that compress slices at the same time
    Packing packing = Packing::Zlib;
};

// What becomes of something that already stands at the name a run writes.
enum class Existing { Keep, Replace };

// Hears how far the current file has got, in thousandths.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void Progress(int thousandths) = 0;
};

// Turns one book data file `X` into its compressed form `X.ebz`, and removes
// `X` only once `X.ebz` is completely on the disk.
class FileCompressor {
public:
    explicit FileCompressor(const CompressorEnvironment& environment) : environment_(environment) {}

    // 0 when `path` has been replaced by `path` + ".ebz", −1 otherwise. Every
    // failure has been told through the notifier by then, except the refusal
    // of a name that already ends in ".ebz". Progress goes to `progress`, each
    // value once, 0 first and (for a file that is not empty) 1000 last.
    // Something already at `path` + ".ebz" is refused unless `existing` says
    // Replace, and even then only a file or a link is replaced. A `path` that
    // no longer names the file that was read, unchanged, when the compressed
    // file is complete stays, and the compressed file goes.
    int Compress(const std::string& path, int level, ProgressSink& progress, Existing existing = Existing::Keep);

    // Both 0 until a run succeeds. A source just below 2 GiB that does not
    // compress ends up above 2 GiB, hence the 64 bits.
    int64_t sourceSize() const { return sourceSize_; }
    int64_t compressedSize() const { return compressedSize_; }

private:
    CompressorEnvironment environment_;  // a handful of references: cheap to keep
    int64_t sourceSize_ = 0;
    int64_t compressedSize_ = 0;
};

// True when `path` ends in ".ebz" in any mix of letter case.
bool HasCompressedSuffix(const std::string& path);

// Tells the user about a failure: message `id` with `name` in place of its
// %s, under the error caption, both in the environment's language.
void NotifyFailure(const CompressorEnvironment& environment, MessageId id, std::string_view name = {});
// True when a run may write `target`: nothing stands there, or `existing`
// says Replace and it is no directory. Otherwise tells why not, with
// `cannotCreate` for a directory.
bool TargetFree(const CompressorEnvironment& environment, const std::string& target, Existing existing,
                MessageId cannotCreate);
// Gives the complete `output` the name `target` as TargetFree allowed it,
// or tells why that failed.
bool PlaceOutput(const CompressorEnvironment& environment, TemporaryFile& output, const std::string& target,
                 Existing existing, MessageId cannotCreate);

// True when `path` still names the file `read` describes, unchanged;
// otherwise tells that it was changed.
bool StillUnchanged(const CompressorEnvironment& environment, const std::string& path, const FileStatus& read);

// Tells the user that memory ran out, in the fixed English words used for it.
void NotifyOutOfMemory(eb::Notifier& notifier);

}  // namespace compressor
