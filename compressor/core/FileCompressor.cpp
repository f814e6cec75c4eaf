#include "FileCompressor.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <vector>

#include "EbzipFormat.h"
#include "SlicePacker.h"
#include "WorkerPool.h"

namespace compressor {

namespace {

constexpr std::string_view kCompressedSuffix = ".ebz";
// Bytes of slices each compressing thread gets per batch: enough that the
// threads rarely wait for one another, few enough that memory stays small
// whatever the size of the file (two batches are held at a time).
constexpr size_t kBatchBytesPerJob = 64 * 1024;
constexpr size_t kLeastSlicesPerJob = 4;
constexpr size_t kCopyPieceSize = 64 * 1024;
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

// One batch of slices: as they come from the file and as they leave the
// packers. Each slice's checksum is taken by the thread that packs it; the
// checksums are joined in file order when the slices are spooled.
struct SliceBatch {
    SliceBatch(size_t capacity, uint32_t sliceSize)
        : sliceSize(sliceSize), input(capacity * sliceSize), packed(capacity * sliceSize), slices(capacity) {}

    struct Slice {
        size_t length = 0;       // bytes of the file in it; the rest is zero fill
        uLong checksum = 0;      // Adler-32 of those bytes
        int64_t outcome = 0;     // SlicePacker::Pack's answer
    };

    size_t capacity() const { return slices.size(); }
    std::span<const uint8_t> Input(size_t slice) const { return {&input[slice * sliceSize], sliceSize}; }
    uint8_t* InputStart(size_t slice) { return &input[slice * sliceSize]; }
    uint8_t* Packed(size_t slice) { return &packed[slice * sliceSize]; }
    void Pack(size_t slice, SlicePacker& packer) {
        const std::span<const uint8_t> bytes = Input(slice);
        slices[slice].checksum = adler32(adler32(0, nullptr, 0), bytes.data(), static_cast<uInt>(slices[slice].length));
        slices[slice].outcome = packer.Pack(bytes, Packed(slice));
    }

    uint32_t sliceSize;
    uint64_t first = 0;  // number of the batch's first slice in the file
    size_t count = 0;
    std::vector<uint8_t> input;
    std::vector<uint8_t> packed;
    std::vector<Slice> slices;
};

// One call of Compress, step by step. Every step tells the user what went
// wrong and answers false; whatever was created on the way is removed by the
// destructors, so only the last two steps change what the user had.
class CompressionRun {
public:
    CompressionRun(const CompressorEnvironment& environment, const std::string& path, int level,
                   ProgressSink& progress)
        : environment_(environment), path_(path), output_(path + std::string(kCompressedSuffix)), level_(level),
          progress_(progress) {}

    bool Execute() {
        if (!Examine()) return false;
        index_.resize(layout_.indexLength);
        if (!StartPackers()) {
            EndPackers();
            return false;
        }
        // The packers end before anything is renamed or removed, so that
        // their failure can still leave the user's files as they were.
        const bool spooled = CompressIntoSpool();
        return EndPackers() && spooled && WriteCompressedFile() && RemoveSource();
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
        if (status_.size > kLargestSize) return Fail(MessageId::FileTooLarge, path_);
        layout_ = EbzipLayout::For(status_.size, level_);
        return true;
    }

    bool StartPackers() {
        // More threads than slices would only wait.
        const uint64_t useful = std::max<uint64_t>(1, layout_.sliceCount);
        const auto jobs = static_cast<unsigned>(std::clamp<uint64_t>(environment_.jobs, 1, useful));
        packers_ = std::vector<SlicePacker>(jobs);
        for (SlicePacker& packer : packers_) {
            if (packer.Open() != Z_OK) return Fail(MessageId::CannotInitializeLibrary);
            if (packer.Reset() != Z_OK) return Fail(MessageId::CannotResetLibrary);
        }
        return true;
    }

    bool EndPackers() {
        bool ended = true;
        for (SlicePacker& packer : packers_) ended = packer.End() == Z_OK && ended;
        return ended || Fail(MessageId::CannotEndLibrary);
    }

    bool CompressIntoSpool() {
        source_.emplace(environment_.files, environment_.files.OpenForReading(path_), path_);
        if (!source_->IsOpen()) return Fail(MessageId::CannotOpen, path_);
        if (!CreateSpool()) return false;
        if (!PackAllSlices()) return false;
        return source_->Close() || Fail(MessageId::CannotClose, path_);
    }

    // The slices wait here until the index, which goes before them, is known.
    // The name goes at once, so the file vanishes when it is closed.
    bool CreateSpool() {
        spool_.emplace(environment_.files, output_ + ".spool");
        if (!spool_->Created())
            return spool_->NameExhausted() ? Fail(MessageId::CannotNameTemporary)
                                           : Fail(MessageId::CannotCreateTemporary, spool_->name());
        return spool_->Unlink() || Fail(MessageId::CannotCreateTemporary, spool_->name());
    }

    // The pool packs one batch while this thread spools the batch before it
    // and reads the one after it; both batches live until the pool is done.
    bool PackAllSlices() {
        const unsigned jobs = static_cast<unsigned>(packers_.size());
        const size_t perJob = std::max<size_t>(kLeastSlicesPerJob, kBatchBytesPerJob / layout_.sliceSize);
        std::array<SliceBatch, 2> batches{SliceBatch(perJob * jobs, layout_.sliceSize),
                                          SliceBatch(perJob * jobs, layout_.sliceSize)};
        const std::array<WorkerPool::Task, 2> pack = {
            [&](size_t slice, unsigned worker) { batches[0].Pack(slice, packers_[worker]); },
            [&](size_t slice, unsigned worker) { batches[1].Pack(slice, packers_[worker]); }};
        WorkerPool pool(jobs);
        ProgressReporter reporter(progress_, status_.size);
        bool more = layout_.sliceCount > 0;
        if (more && !ReadSlices(batches[0], 0)) return false;
        if (more) pool.Start(batches[0].count, pack[0]);
        for (size_t current = 0; more; current = 1 - current) {
            const size_t upcoming = 1 - current;
            const uint64_t nextFirst = batches[current].first + batches[current].count;
            more = nextFirst < layout_.sliceCount;
            if (more && !ReadSlices(batches[upcoming], nextFirst)) return false;
            pool.Finish();
            if (more) pool.Start(batches[upcoming].count, pack[upcoming]);
            if (!SpoolBatch(batches[current], reporter)) return false;
        }
        reporter.At(status_.size);
        return AddIndexEntry(layout_.sliceCount) && SourceEndsHere();
    }

    // Reads exactly the bytes the size promised; the last slice is filled up
    // with zeros, which its checksum does not see.
    bool ReadSlices(SliceBatch& batch, uint64_t first) {
        batch.first = first;
        batch.count = static_cast<size_t>(std::min<uint64_t>(batch.capacity(), layout_.sliceCount - first));
        for (size_t slice = 0; slice < batch.count; ++slice) {
            const uint64_t start = (first + slice) * layout_.sliceSize;
            const size_t wanted = static_cast<size_t>(std::min<uint64_t>(layout_.sliceSize, status_.size - start));
            uint8_t* destination = batch.InputStart(slice);
            if (environment_.files.Read(source_->fd(), destination, wanted) != static_cast<int64_t>(wanted))
                return Fail(MessageId::ReadFailed, path_);
            std::fill(destination + wanted, destination + layout_.sliceSize, uint8_t{0});
            batch.slices[slice].length = wanted;
        }
        return true;
    }

    bool SpoolBatch(SliceBatch& batch, ProgressReporter& reporter) {
        for (size_t slice = 0; slice < batch.count; ++slice) {
            reporter.At((batch.first + slice) * layout_.sliceSize);
            if (!AddIndexEntry(batch.first + slice) || !SpoolSlice(batch, slice)) return false;
        }
        return true;
    }

    // A file that grew while it was read would not match its header.
    bool SourceEndsHere() {
        uint8_t extra = 0;
        return environment_.files.Read(source_->fd(), &extra, 1) == 0 || Fail(MessageId::ReadFailed, path_);
    }

    // The reader takes the width of the entries from the file's size, so an
    // offset that needs more bytes cannot be written at all.
    bool AddIndexEntry(uint64_t slice) {
        if (spooledEnd() > layout_.LargestOffset()) return Fail(MessageId::IndexOverflow, path_);
        PutBigEndian(&index_[slice * layout_.indexWidth], spooledEnd(), layout_.indexWidth);
        return true;
    }

    bool SpoolSlice(SliceBatch& batch, size_t slice) {
        const SliceBatch::Slice& packed = batch.slices[slice];
        if (packed.outcome == SlicePacker::kFailed) return Fail(MessageId::CompressionFailed);
        const bool stored = packed.outcome == SlicePacker::kStore;
        const uint8_t* bytes = stored ? batch.Input(slice).data() : batch.Packed(slice);
        const size_t length = stored ? layout_.sliceSize : static_cast<size_t>(packed.outcome);
        if (!environment_.files.Write(spool_->file().fd(), bytes, length))
            return Fail(MessageId::CannotWriteCompressed, output_);
        spooled_ += length;
        checksum_ = adler32_combine(checksum_, packed.checksum, static_cast<z_off_t>(packed.length));
        return true;
    }

    uint64_t spooledEnd() const { return layout_.DataStart() + spooled_; }

    // Header, index and slices go to a new file beside the source; only when
    // all of it is on the disk does it take the name `X.ebz`.
    bool WriteCompressedFile() {
        TemporaryFile output(environment_.files, output_);
        if (!output.Created()) return Fail(MessageId::CannotCreateCompressed, output_);
        // Never read-only, whatever the source was.
        environment_.files.SetPermissions(output.file().fd(), (status_.permissions & 0777) | kOwnerReadWrite);
        const int fd = output.file().fd();
        const HeaderBytes header = EncodeHeader({kModeCompressed, static_cast<uint8_t>(level_),
                                                 static_cast<uint32_t>(status_.size), static_cast<uint32_t>(checksum_),
                                                 static_cast<uint32_t>(status_.modificationTime)});
        if (!environment_.files.Write(fd, header.data(), header.size()))
            return Fail(MessageId::CannotWriteHeader, output_);
        if (!environment_.files.Write(fd, index_.data(), index_.size()))
            return Fail(MessageId::CannotWriteIndex, output_);
        if (!CopySpool(fd)) return false;
        if (!environment_.files.Flush(fd)) return Fail(MessageId::CannotWriteCompressed, output_);
        if (!spool_->file().Close()) return Fail(MessageId::CannotClose, spool_->name());
        bool closeFailed = false;
        if (!output.CloseAndRename(output_, closeFailed))
            return Fail(closeFailed ? MessageId::CannotClose : MessageId::CannotCreateCompressed, output_);
        compressedSize_ = spooledEnd();
        return true;
    }

    bool CopySpool(int fd) {
        const int spool = spool_->file().fd();
        if (!environment_.files.Rewind(spool)) return Fail(MessageId::CannotSeekTemporary, spool_->name());
        std::vector<uint8_t> piece(kCopyPieceSize);
        uint64_t copied = 0;
        for (;;) {
            const int64_t got = environment_.files.Read(spool, piece.data(), piece.size());
            if (got < 0) return Fail(MessageId::TemporaryReadFailed, spool_->name());
            if (got == 0) break;
            if (!environment_.files.Write(fd, piece.data(), static_cast<size_t>(got)))
                return Fail(MessageId::CannotWriteCompressed, output_);
            copied += static_cast<uint64_t>(got);
        }
        return copied == spooled_ || Fail(MessageId::TemporaryReadFailed, spool_->name());
    }

    // `X.ebz` is complete; a source that cannot go stays beside it.
    bool RemoveSource() {
        environment_.files.MakeWritable(path_);
        return environment_.files.Remove(path_) || Fail(MessageId::CannotDelete, path_);
    }

    const CompressorEnvironment& environment_;
    const std::string& path_;
    const std::string output_;
    const int level_;
    ProgressSink& progress_;

    FileStatus status_;
    EbzipLayout layout_;
    std::vector<uint8_t> index_;
    std::vector<SlicePacker> packers_;
    std::optional<OpenFile> source_;
    std::optional<TemporaryFile> spool_;
    uLong checksum_ = adler32(0, nullptr, 0);
    uint64_t spooled_ = 0;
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

void NotifyOutOfMemory(eb::Notifier& notifier) {
    notifier.Notify(kOutOfMemoryCaption, kOutOfMemoryText, eb::NoticeIcon::Error);
}

int FileCompressor::Compress(const std::string& path, int level, ProgressSink& progress) {
    sourceSize_ = 0;
    compressedSize_ = 0;
    if (HasCompressedSuffix(path)) return -1;
    try {
        CompressionRun run(environment_, path, std::clamp(level, 0, kHighestLevel), progress);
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
