#include "FileExpander.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <optional>

#include "EbzipReader.h"

namespace compressor {

namespace {

constexpr uint32_t kOwnerReadWrite = 0600;

MessageId MessageFor(EbzipProblem problem) {
    switch (problem) {
        case EbzipProblem::NotEbzip: return MessageId::NotCompressedFile;
        case EbzipProblem::WrongData: return MessageId::ChecksumMismatch;
        case EbzipProblem::ReadError: return MessageId::ReadFailed;
        case EbzipProblem::Damaged:
        case EbzipProblem::None: break;
    }
    return MessageId::CompressedFileDamaged;
}

// One call of Uncompress or Inspect. Like the compression run, every step
// tells the user what went wrong and answers false, and what was created on
// the way goes away with the object.
class ExpansionRun {
public:
    ExpansionRun(const CompressorEnvironment& environment, const std::string& path, Existing existing = Existing::Keep)
        : environment_(environment), path_(path),
          target_(path.substr(0, path.size() - std::min<size_t>(path.size(), 4))), existing_(existing) {}

    bool Inspect(EbzipSummary& summary) {
        if (!OpenCompressed()) return false;
        summary = {reader_->header(), reader_->layout(), status_.size, reader_->StoredSlices()};
        return true;
    }

    bool Uncompress() {
        if (!HasCompressedSuffix(path_)) return Fail(MessageId::NotCompressedFile, path_);
        return TargetFree(environment_, target_, existing_, MessageId::CannotCreate) && OpenCompressed() && Restore() && RemoveCompressed();
    }

    uint64_t compressedSize() const { return status_.size; }
    uint64_t restoredSize() const { return reader_->header().size; }

private:
    bool Fail(MessageId id, std::string_view name = {}) {
        NotifyFailure(environment_, id, name);
        return false;
    }

    bool OpenCompressed() {
        if (!environment_.files.Status(path_, status_)) return Fail(MessageId::FileNotFound, path_);
        if (!status_.regular) return Fail(MessageId::CannotOpen, path_);
        source_.emplace(environment_.files, environment_.files.OpenForReading(path_), path_);
        if (!source_->IsOpen()) return Fail(MessageId::CannotOpen, path_);
        // What is read is what must be found there at the end.
        if (!environment_.files.OpenStatus(source_->fd(), status_) || !status_.regular)
            return Fail(MessageId::CannotOpen, path_);
        reader_.emplace(environment_.files, source_->fd(), status_.size);
        const EbzipProblem problem = reader_->Open();
        return problem == EbzipProblem::None || Fail(MessageFor(problem), path_);
    }

    // The data goes to a new file beside `X.ebz` and takes the name `X` only
    // when all of it has been checked and is on the disk.
    bool Restore() {
        TemporaryFile output(environment_.files, path_);
        if (!output.Created()) return Fail(MessageId::CannotCreate, target_);
        const int fd = output.file().fd();
        uLong checksum = adler32(0, nullptr, 0);
        for (uint64_t slice = 0; slice < reader_->layout().sliceCount; ++slice) {
            std::span<const uint8_t> data;
            const EbzipProblem problem = reader_->ReadSlice(data);
            if (problem != EbzipProblem::None) return Fail(MessageFor(problem), path_);
            checksum = adler32(checksum, data.data(), static_cast<uInt>(data.size()));
            if (!environment_.files.Write(fd, data.data(), data.size())) return Fail(MessageId::CannotWrite, target_);
        }
        if (checksum != reader_->header().checksum) return Fail(MessageId::ChecksumMismatch, path_);
        // The file gets back the time it had before it was compressed.
        environment_.files.SetPermissions(fd, (status_.permissions & 0777) | kOwnerReadWrite);
        environment_.files.SetModificationTime(fd, reader_->header().modificationTime);
        if (!environment_.files.Flush(fd)) return Fail(MessageId::CannotWrite, target_);
        return PlaceOutput(environment_, output, target_, existing_, MessageId::CannotCreate);
    }

    // As when compressing: an `X.ebz` saved anew meanwhile stays, and the
    // copy of the old one goes.
    bool RemoveCompressed() {
        source_->Close();
        if (!StillUnchanged(environment_, path_, status_)) {
            environment_.files.Remove(target_);
            return false;
        }
        environment_.files.MakeWritable(path_);
        return environment_.files.Remove(path_) || Fail(MessageId::CannotDelete, path_);
    }

    const CompressorEnvironment& environment_;
    const std::string& path_;
    const std::string target_;
    const Existing existing_;
    FileStatus status_;
    std::optional<OpenFile> source_;
    std::optional<EbzipReader> reader_;
};

}  // namespace

int FileExpander::Uncompress(const std::string& path, Existing existing) {
    compressedSize_ = 0;
    restoredSize_ = 0;
    try {
        ExpansionRun run(environment_, path, existing);
        if (!run.Uncompress()) return -1;
        compressedSize_ = static_cast<int64_t>(run.compressedSize());
        restoredSize_ = static_cast<int64_t>(run.restoredSize());
        return 0;
    } catch (const std::bad_alloc&) {
        NotifyOutOfMemory(environment_.notifier);
        return -1;
    }
}

bool FileExpander::Inspect(const std::string& path, EbzipSummary& summary) {
    try {
        return ExpansionRun(environment_, path).Inspect(summary);
    } catch (const std::bad_alloc&) {
        NotifyOutOfMemory(environment_.notifier);
        return false;
    }
}

}  // namespace compressor
