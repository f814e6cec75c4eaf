#include "FileCompressor.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "EbzipFormat.h"
#include "SlicePacker.h"
#include "SlicePipeline.h"

namespace compressor {

namespace {

constexpr std::string_view kCompressedSuffix = ".ebz";
// Slices on their way per packing thread: enough that no thread waits for
// work while this one reads and writes, few enough that memory stays small.
constexpr size_t kSlotsPerThread = 4;
constexpr uint32_t kOwnerReadWrite = 0600;

// Posts a value only when it differs from the last one posted.
class ProgressReporter {
public:
    ProgressReporter(ProgressSink& sink, uint64_t size) : sink_(sink), size_(size) {}
    void At(uint64_t position) {
        const int value = size_ == 0 ? 0 : static_cast<int>(static_cast<long double>(position) / size_ * 1000);
        if (value == last_) return;
        last_ = value;
        sink_.Progress(value);
    }

private:
    ProgressSink& sink_;
    uint64_t size_;
    int last_ = -1;
};

// One call of Compress, step by step. Every step tells the user what went
// wrong and answers false; whatever was created on the way is removed by the
// destructors, so only the last two steps change what the user had.
//
// The compressed file is written under a temporary name beside the source:
// room for the header and the index first, then the slices as they are
// packed, and at the end, once the index is known, the header and the index
// over the room left for them. Only when all of it is on the disk does the
// file take the name `X.ebz`, and only then does `X` go.
class CompressionRun {
public:
    CompressionRun(const CompressorEnvironment& environment, const std::string& path, int level,
                   ProgressSink& progress, Existing existing)
        : environment_(environment), path_(path), target_(path + std::string(kCompressedSuffix)), level_(level),
          progress_(progress), existing_(existing) {}

    bool Execute() {
        if (!Examine() || !OpenSource() || !Measure()) return false;
        if (!StartPackers()) {
            EndPackers();
            return false;
        }
        // The packers end before anything is renamed or removed, so that
        // their failure can still leave the user's files as they were.
        const bool written = OpenFiles() && PackAllSlices() && CloseSource();
        return EndPackers() && written && SourceUnchanged() && FinishOutput() && RemoveSource();
    }

    uint64_t sourceSize() const { return status_.size; }
    uint64_t compressedSize() const { return compressedSize_; }

private:
    bool Fail(MessageId id, std::string_view name = {}) {
        NotifyFailure(environment_, id, name);
        return false;
    }

    bool Examine() {
        if (!environment_.files.Status(path_, status_)) return Fail(MessageId::FileNotFound, path_);
        // A directory or a device is no book data file; reading a pipe would
        // never end.
        if (!status_.regular) return Fail(MessageId::CannotOpen, path_);
        return TargetFree();
    }

    bool TargetFree() {
        return compressor::TargetFree(environment_, target_, existing_, MessageId::CannotCreateCompressed);
    }

    // The size and time go into the header from the file actually opened,
    // and stay to tell whether `X` is still that file at the end.
    bool Measure() {
        if (!environment_.files.OpenStatus(source_->fd(), status_)) return Fail(MessageId::FileNotFound, path_);
        if (!status_.regular) return Fail(MessageId::CannotOpen, path_);
        if (status_.size > ebzip::kLargestSize) return Fail(MessageId::FileTooLarge, path_);
        layout_ = ebzip::Layout::For(status_.size, level_);
        end_ = layout_.DataStart();
        index_.assign(layout_.indexLength, 0);
        return true;
    }

    // A file saved anew (renamed over `X`) or written to while it was read
    // is another file than the one compressed: it must stay.
    bool SourceUnchanged() { return StillUnchanged(environment_, path_, status_); }

    bool StartPackers() {
        // More threads than slices would only wait.
        const uint64_t useful = std::max<uint64_t>(1, layout_.sliceCount);
        const auto jobs = static_cast<unsigned>(std::clamp<uint64_t>(environment_.jobs, 1, useful));
        packers_ = std::vector<SlicePacker>(jobs);
        for (SlicePacker& packer : packers_) {
            if (packer.Open(environment_.packing) != Z_OK) return Fail(MessageId::CannotInitializeLibrary);
            if (packer.Reset() != Z_OK) return Fail(MessageId::CannotResetLibrary);
        }
        return true;
    }

    bool EndPackers() {
        bool ended = true;
        for (SlicePacker& packer : packers_) ended = packer.End() == Z_OK && ended;
        return ended || Fail(MessageId::CannotEndLibrary);
    }

    bool OpenSource() {
        source_.emplace(environment_.files, environment_.files.OpenForReading(path_), path_);
        return source_->IsOpen() || Fail(MessageId::CannotOpen, path_);
    }

    bool OpenFiles() {
        output_.emplace(environment_.files, target_);
        if (!output_->Created())
            return output_->NameExhausted() ? Fail(MessageId::CannotNameTemporary)
                                            : Fail(MessageId::CannotCreateTemporary, output_->name());
        // Never read-only, whatever the source was.
        environment_.files.SetPermissions(output_->file().fd(), (status_.permissions & 0777) | kOwnerReadWrite);
        return WriteHeaderAndIndex();
    }

    // The first time round these bytes only keep the room: the index is
    // still empty and the checksum not yet known.
    bool WriteHeaderAndIndex() {
        const ebzip::HeaderBytes header = ebzip::EncodeHeader(
            {ebzip::kModeCompressed, static_cast<uint8_t>(level_), static_cast<uint32_t>(status_.size),
             static_cast<uint32_t>(checksum_), static_cast<uint32_t>(status_.modificationTime)});
        const int fd = output_->file().fd();
        if (!environment_.files.Write(fd, header.data(), header.size()))
            return Fail(MessageId::CannotWriteHeader, target_);
        return environment_.files.Write(fd, index_.data(), index_.size()) || Fail(MessageId::CannotWriteIndex, target_);
    }

    bool PackAllSlices() {
        SlicePipeline pipeline(packers_, layout_.sliceSize, kSlotsPerThread);
        ProgressReporter reporter(progress_, status_.size);
        const auto read = [this](uint64_t slice, SliceSlot& slot) { return ReadSlice(slice, slot); };
        const auto write = [&](uint64_t slice, const SliceSlot& slot) {
            reporter.At(slice * layout_.sliceSize);
            return AddIndexEntry(slice) && WriteSlice(slot);
        };
        if (!pipeline.Run(layout_.sliceCount, read, write)) return false;
        reporter.At(status_.size);
        return AddIndexEntry(layout_.sliceCount) && SourceEndsHere();
    }

    // Reads exactly the bytes the size promised; the last slice is filled up
    // with zeros, which its checksum does not see.
    bool ReadSlice(uint64_t slice, SliceSlot& slot) {
        const uint64_t start = slice * layout_.sliceSize;
        slot.length = static_cast<size_t>(std::min<uint64_t>(layout_.sliceSize, status_.size - start));
        if (environment_.files.Read(source_->fd(), slot.input.data(), slot.length) != static_cast<int64_t>(slot.length))
            return Fail(MessageId::ReadFailed, path_);
        std::fill(slot.input.begin() + static_cast<std::ptrdiff_t>(slot.length), slot.input.end(), uint8_t{0});
        return true;
    }

    // A file that grew while it was read would not match its header.
    bool SourceEndsHere() {
        uint8_t extra = 0;
        return environment_.files.Read(source_->fd(), &extra, 1) == 0 || Fail(MessageId::ReadFailed, path_);
    }

    bool CloseSource() { return source_->Close() || Fail(MessageId::CannotClose, path_); }

    // The reader takes the width of the entries from the file's size, so an
    // offset that needs more bytes cannot be written at all.
    bool AddIndexEntry(uint64_t slice) {
        if (end_ > layout_.LargestOffset()) return Fail(MessageId::IndexOverflow, path_);
        layout_.PutEntry(index_, slice, end_);
        return true;
    }

    bool WriteSlice(const SliceSlot& slot) {
        if (slot.outcome == SlicePacker::kFailed) return Fail(MessageId::CompressionFailed);
        const bool stored = slot.outcome == SlicePacker::kStore;
        const uint8_t* bytes = stored ? slot.input.data() : slot.packed.data();
        const size_t length = stored ? layout_.sliceSize : static_cast<size_t>(slot.outcome);
        if (!environment_.files.Write(output_->file().fd(), bytes, length))
            return Fail(MessageId::CannotWriteCompressed, target_);
        end_ += length;
        checksum_ = adler32_combine(checksum_, slot.checksum, static_cast<z_off_t>(slot.length));
        return true;
    }

    bool FinishOutput() {
        if (!environment_.files.Rewind(output_->file().fd()))
            return Fail(MessageId::CannotSeekTemporary, output_->name());
        if (!WriteHeaderAndIndex()) return false;
        if (!environment_.files.Flush(output_->file().fd())) return Fail(MessageId::CannotWriteCompressed, target_);
        if (!PlaceOutput(environment_, *output_, target_, existing_, MessageId::CannotCreateCompressed)) return false;
        compressedSize_ = end_;
        return true;
    }

    // `X.ebz` is complete; a source that cannot go stays beside it. `X` is
    // looked at once more right before it goes: what was saved there in the
    // meantime is kept, and the compressed copy of the old file with it
    // would only mislead, so that goes.
    bool RemoveSource() {
        if (!SourceUnchanged()) {
            environment_.files.Remove(target_);
            return false;
        }
        environment_.files.MakeWritable(path_);
        return environment_.files.Remove(path_) || Fail(MessageId::CannotDelete, path_);
    }

    const CompressorEnvironment& environment_;
    const std::string& path_;
    const std::string target_;
    const int level_;
    ProgressSink& progress_;
    const Existing existing_;

    FileStatus status_;
    ebzip::Layout layout_;
    std::vector<uint8_t> index_;
    std::vector<SlicePacker> packers_;
    std::optional<OpenFile> source_;
    std::optional<TemporaryFile> output_;
    uLong checksum_ = adler32(0, nullptr, 0);
    uint64_t end_ = 0;  // where the next slice goes in the compressed file
    uint64_t compressedSize_ = 0;
};

}  // namespace

bool HasCompressedSuffix(const std::string& path) {
    // Every byte of a multi-byte character in these names is 0x80 or above,
    // so the last four bytes can only match ".ebz" as four ASCII characters.
    if (path.size() < kCompressedSuffix.size()) return false;
    const std::string_view tail = std::string_view(path).substr(path.size() - kCompressedSuffix.size());
    return std::equal(tail.begin(), tail.end(), kCompressedSuffix.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

void NotifyFailure(const CompressorEnvironment& environment, MessageId id, std::string_view name) {
    environment.notifier.Notify(MessageText(environment.language, MessageId::ErrorCaption),
                                FormatMessage(MessageText(environment.language, id), {name}), eb::NoticeIcon::Error);
}

// Asked before the long work, and again by the link that names the result,
// which never takes the place of anything.
bool TargetFree(const CompressorEnvironment& environment, const std::string& target, Existing existing,
                MessageId cannotCreate) {
    FileStatus present;
    if (!environment.files.NameStatus(target, present)) return true;
    if (existing == Existing::Keep) NotifyFailure(environment, MessageId::AlreadyExists, target);
    else if (present.directory) NotifyFailure(environment, cannotCreate, target);
    else return true;
    return false;
}

bool PlaceOutput(const CompressorEnvironment& environment, TemporaryFile& output, const std::string& target,
                 Existing existing, MessageId cannotCreate) {
    MessageId failure = cannotCreate;
    switch (output.Place(target, existing == Existing::Replace)) {
        case Placed::Done: return true;
        case Placed::NameTaken: failure = MessageId::AlreadyExists; break;
        case Placed::CloseFailed: failure = MessageId::CannotClose; break;
        case Placed::Failed: break;
    }
    NotifyFailure(environment, failure, target);
    return false;
}

bool StillUnchanged(const CompressorEnvironment& environment, const std::string& path, const FileStatus& read) {
    FileStatus now;
    if (environment.files.Status(path, now) && SameFileUnchanged(now, read)) return true;
    NotifyFailure(environment, MessageId::ChangedWhileProcessed, path);
    return false;
}

void NotifyOutOfMemory(eb::Notifier& notifier) {
    notifier.Notify(kOutOfMemoryCaption, kOutOfMemoryText, eb::NoticeIcon::Error);
}

int FileCompressor::Compress(const std::string& path, int level, ProgressSink& progress, Existing existing) {
    sourceSize_ = 0;
    compressedSize_ = 0;
    if (HasCompressedSuffix(path)) return -1;
    try {
        CompressionRun run(environment_, path, std::clamp(level, 0, ebzip::kHighestLevel), progress, existing);
        if (!run.Execute()) return -1;
        sourceSize_ = static_cast<int64_t>(run.sourceSize());
        compressedSize_ = static_cast<int64_t>(run.compressedSize());
        return 0;
    } catch (const std::bad_alloc&) {
        NotifyOutOfMemory(environment_.notifier);
        return -1;
    }
}

}  // namespace compressor
