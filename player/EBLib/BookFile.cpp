#include "BookFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "ByteOrder.h"
#include "EbzipFormat.h"
#include "FileNames.h"
#include "PosixWrite.h"
#include "SliceCache.h"

namespace eb {
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kLengthMask = 0x7FFFFFFF;
constexpr int64_t kLargestPosition = std::numeric_limits<int32_t>::max();
constexpr mode_t kNewFileMode = 0644;
// How much of an EBZIP file one read takes in when slices are read one after
// the other: a scan over the text then costs a system call per 128 KiB
// instead of one per slice.
constexpr uint32_t kReadAheadSize = 128 * 1024;

// Two decimal digits a byte, most significant first. A nibble above 9 is
// not refused: some books carry them, and it simply counts with its value.
uint32_t BcdValue(const uint8_t* bytes, unsigned count) {
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) value = value * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 0x0F);
    return value;
}

// pread that carries on after interruptions and partial transfers; fewer
// bytes than asked only at the end of the file or on an error.
uint32_t ReadAt(int fd, uint8_t* destination, uint32_t length, int64_t offset) {
    uint32_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, destination + done, length - done, offset + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

int64_t FileSize(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 ? status.st_size : -1;
}

// Makes a rename durable: the directory entry itself must reach the disk.
void SyncDirectoryOf(const fs::path& file) {
    const fs::path directory = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

// The decompression state of an open EBZIP file. The index is small (at most
// 4 MiB for a 2 GiB file), so it is read once at open; its entries are still
// checked each time one is used, since the file may be damaged anywhere.
struct BookFile::Ebzip {
    Ebzip(const ebzip::Header& header, int64_t fileSize)
        : header(header), layout(ebzip::Layout::For(header.size, header.level)), fileSize(fileSize),
          decoder(layout.sliceSize) {}

    ebzip::Header header;
    ebzip::Layout layout;
    int64_t fileSize;
    std::vector<uint8_t> index;  // as many entries as the file holds
    ebzip::SliceDecoder decoder;
    std::span<const uint8_t> slice;  // the last one decoded
    SliceCache::Slice held;          // what `slice` lies in when it came from the cache
    SliceCache::FileId cacheId = 0;  // this file in the cache; 0: not there
    int64_t cachedSliceStart = -1;   // where it starts in the data; -1: none yet
    // Stored bytes read ahead: the file's bytes from aheadStart on.
    std::vector<uint8_t> ahead;
    uint64_t aheadStart = 0;
};

struct BookFile::Writer {
    fs::path target;
    fs::path temporary;
    bool failed = false;
};

BookFile::BookFile() = default;

BookFile::~BookFile() { Discard(); }

std::optional<FileStamp> BookFile::Stamp() const { return fd_ >= 0 ? StampOf(fd_) : std::nullopt; }

bool BookFile::IsOpen() const { return fd_ >= 0; }

void BookFile::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    path_.clear();
    position_ = 0;
    size_ = 0;
    readAheadStart_ = 0;
    readAheadLength_ = 0;
    ebzip_.reset();
    writer_.reset();
}

uint8_t BookFile::mode() const { return ebzip_ ? ebzip_->header.mode : 0; }
uint8_t BookFile::level() const { return ebzip_ ? ebzip_->header.level : 0; }
int32_t BookFile::uncompressedSize() const { return ebzip_ ? static_cast<int32_t>(ebzip_->header.size) : 0; }
uint32_t BookFile::crc() const { return ebzip_ ? ebzip_->header.checksum : 0; }
uint32_t BookFile::mtime() const { return ebzip_ ? ebzip_->header.modificationTime : 0; }
uint16_t BookFile::indexWidth() const { return ebzip_ ? static_cast<uint16_t>(ebzip_->layout.indexWidth) : 0; }
int32_t BookFile::sliceSize() const { return ebzip_ ? static_cast<int32_t>(ebzip_->layout.sliceSize) : 0; }

// Only a regular file is a data file. A directory opens too on this system,
// and opening a FIFO or a device in a book's place would wait for a writer or
// for the device forever, so nothing is opened blocking: what else stands
// under a book file's name is refused once fstat tells what it is.
int BookFile::OpenRegularFile(const fs::path& name) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A name that leads nowhere (a dangling link) is a missing file.
        if (errno != ENOENT) openFailure_ = Damage{name.string(), -1, "cannot be opened: " + std::system_category().message(errno)};
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        openFailure_ = Damage{name.string(), -1, "is not a regular file"};
        close(fd);
        return -1;
    }
    return fd;
}

Status BookFile::Open(const fs::path& name) {
    if (IsOpen()) Close();
    openFailure_.reset();
    // A file found under its own name is always served as it lies, whatever
    // its first bytes look like.
    if (const auto plain = FindIgnoringCase(name)) {
        const int fd = OpenRegularFile(*plain);
        if (fd >= 0) {
            path_ = *plain;
            return OpenPlainDescriptor(fd);
        }
    }
    fs::path compressedName = name;
    compressedName += ".ebz";
    const auto compressed = FindIgnoringCase(compressedName);
    if (!compressed) return Status::FileMissing;
    const int fd = OpenRegularFile(*compressed);
    if (fd < 0) return Status::FileMissing;
    const Status opened = OpenEbzip(fd, *compressed);
    if (opened == Status::Ok) {
        openFailure_.reset();
        path_ = *compressed;
    } else if (opened != Status::OutOfMemory) {
        openFailure_ = Damage{compressed->string(), 0, "the EBZIP header is damaged"};
    }
    return opened;
}

Status BookFile::OpenForReading(const fs::path& name) {
    if (IsOpen()) Close();
    openFailure_.reset();
    const int fd = OpenRegularFile(name);
    if (fd < 0) return Status::FileMissing;
    path_ = name;
    return OpenPlainDescriptor(fd);
}

BookDataError BookFile::DamageAt(int64_t position, std::string what) const {
    return BookDataError(Damage{path_.string(), position, std::move(what)});
}

Status BookFile::OpenPlainDescriptor(int fd) {
    fd_ = fd;
    // Positions are 32-bit for the callers; nothing lies beyond that.
    size_ = std::clamp<int64_t>(FileSize(fd), 0, kLargestPosition);
    try {
        readAhead_.resize(kBlockSize);
    } catch (const std::bad_alloc&) {
        Release();
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

Status BookFile::OpenEbzip(int fd, const fs::path& name) {
    ebzip::HeaderBytes bytes;
    const std::optional<ebzip::Header> header =
        ReadAt(fd, bytes.data(), bytes.size(), 0) == bytes.size() ? ebzip::DecodeHeader(bytes) : std::nullopt;
    if (!header) {
        close(fd);
        return Status::FileMissing;
    }
    fd_ = fd;
    try {
        ebzip_ = std::make_unique<Ebzip>(*header, FileSize(fd));
        // Reserved now, so that reading never has to ask for memory.
        ebzip_->ahead.reserve(std::max(kReadAheadSize, ebzip_->layout.sliceSize));
        // A file cut short keeps what index it still holds: the slices that
        // are complete stay readable.
        const int64_t indexRoom = std::max<int64_t>(ebzip_->fileSize - int64_t{ebzip::kHeaderSize}, 0);
        std::vector<uint8_t>& index = ebzip_->index;
        index.resize(static_cast<size_t>(std::min<uint64_t>(ebzip_->layout.indexLength, uint64_t(indexRoom))));
        index.resize(ReadAt(fd, index.data(), static_cast<uint32_t>(index.size()), ebzip::kHeaderSize));
        if (const auto stamp = StampOf(fd); stamp && slices_) ebzip_->cacheId = slices_->Register(name.string(), *stamp);
    } catch (const std::bad_alloc&) {
        Release();
        return Status::OutOfMemory;
    }
    size_ = header->size;
    return Status::Ok;
}

Status BookFile::OpenForWriting(const fs::path& name) {
    if (IsOpen()) Close();
    std::string pattern = name.string() + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return Status::WriteError;
    // mkstemp makes the file private; the finished file should look like the
    // one it replaces, or like any other new file of the program.
    struct stat old {};
    fchmod(fd, stat(name.c_str(), &old) == 0 ? (old.st_mode & 07777) : kNewFileMode);
    fd_ = fd;
    writer_ = std::make_unique<Writer>(Writer{name, pattern, false});
    return Status::Ok;
}

Status BookFile::Write(const void* source, size_t length) {
    if (!writer_ || writer_->failed) return Status::WriteError;
    if (!format::WriteAll(fd_, source, length)) {
        writer_->failed = true;
        return Status::WriteError;
    }
    position_ += static_cast<int64_t>(length);
    return Status::Ok;
}

Status BookFile::FinishWriting() {
    bool complete = !writer_->failed && fsync(fd_) == 0;
    complete = close(fd_) == 0 && complete;
    fd_ = -1;
    complete = complete && rename(writer_->temporary.c_str(), writer_->target.c_str()) == 0;
    if (!complete) {
        unlink(writer_->temporary.c_str());
        return Status::WriteError;
    }
    SyncDirectoryOf(writer_->target);
    return Status::Ok;
}

Status BookFile::Close() {
    if (!IsOpen()) return Status::CannotClose;
    const Status status = writer_ ? FinishWriting() : Status::Ok;
    Release();
    return status;
}

void BookFile::Discard() {
    if (writer_) unlink(writer_->temporary.c_str());
    Release();
}

int32_t BookFile::Tell() const { return IsOpen() ? static_cast<int32_t>(position_) : -1; }

int32_t BookFile::Seek(int32_t offset, SeekOrigin origin) {
    if (!IsOpen() || writer_) return -1;
    return SeekTo((origin == SeekOrigin::Current ? position_ : 0) + int64_t{offset});
}

int32_t BookFile::SeekTo(int64_t target) {
    // Moving to 0 instead would let the next read take the wrong bytes
    // without a sign of it.
    if (target < 0 || target > size_) return -1;
    // Only the position moves; the read-ahead window or the cached slice
    // serves the next read if the new position falls inside it.
    position_ = target;
    return static_cast<int32_t>(target);
}

uint32_t BookFile::Read(void* destination, uint32_t length) {
    if (!IsOpen() || writer_) return 0;
    auto* bytes = static_cast<uint8_t*>(destination);
    length &= kLengthMask;
    return ebzip_ ? ReadEbzip(bytes, length) : ReadPlain(bytes, length);
}

uint32_t BookFile::CopyFromReadAhead(uint8_t* destination, uint32_t length) {
    const int64_t offset = position_ - readAheadStart_;
    if (offset < 0 || offset >= readAheadLength_) return 0;
    const uint32_t count = std::min(readAheadLength_ - static_cast<uint32_t>(offset), length);
    std::memcpy(destination, readAhead_.data() + offset, count);
    position_ += count;
    return count;
}

uint32_t BookFile::ReadPlain(uint8_t* destination, uint32_t length) {
    length = static_cast<uint32_t>(std::min<int64_t>(length, kLargestPosition - position_));
    uint32_t delivered = CopyFromReadAhead(destination, length);

    // Whole blocks go straight to the caller: no point in copying them twice.
    const uint32_t rest = length - delivered;
    const uint32_t wholeBlocks = rest - rest % kBlockSize;
    if (wholeBlocks > 0) {
        const uint32_t got = ReadAt(fd_, destination + delivered, wholeBlocks, position_);
        position_ += got;
        delivered += got;
        if (got < wholeBlocks) return delivered;
    }
    if (delivered < length) {
        readAheadStart_ = position_;
        readAheadLength_ = ReadAt(fd_, readAhead_.data(), kBlockSize, position_);
        delivered += CopyFromReadAhead(destination + delivered, length - delivered);
    }
    return delivered;
}

uint32_t BookFile::ReadEbzip(uint8_t* destination, uint32_t length) {
    uint32_t delivered = 0;
    while (delivered < length) {
        const std::span<const uint8_t> bytes = SliceAt(position_);
        if (bytes.empty()) break;
        const auto count = static_cast<uint32_t>(std::min<size_t>(bytes.size(), length - delivered));
        std::memcpy(destination + delivered, bytes.data(), count);
        position_ += count;
        delivered += count;
    }
    return delivered;
}

std::span<const uint8_t> BookFile::SliceAt(int64_t position) {
    if (!ebzip_ || position < 0 || position >= size_) return {};
    Ebzip& state = *ebzip_;
    const uint32_t sliceSize = state.layout.sliceSize;
    const int64_t sliceStart = position - position % sliceSize;
    if (state.cachedSliceStart != sliceStart && !LoadSlice(static_cast<uint64_t>(position / sliceSize))) return {};
    // The last slice is padded; callers never see bytes past the data.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(state.slice.size()), size_ - sliceStart);
    const int64_t offset = position - sliceStart;
    if (offset >= end) return {};
    return state.slice.subspan(static_cast<size_t>(offset), static_cast<size_t>(end - offset));
}

bool BookFile::LoadSlice(uint64_t slice) {
    Ebzip& state = *ebzip_;
    const uint32_t sliceSize = state.layout.sliceSize;
    const bool sequential = state.cachedSliceStart >= 0 &&
                            static_cast<uint64_t>(state.cachedSliceStart) + sliceSize == slice * sliceSize;
    state.cachedSliceStart = -1;  // the buffer is about to be overwritten
    state.held = slices_ ? slices_->Find(state.cacheId, slice) : nullptr;
    if (state.held) {
        state.slice = *state.held;
    } else {
        const auto inflated = Inflate(slice, sequential);
        if (!inflated) return false;
        state.slice = *inflated;
    }
    state.cachedSliceStart = static_cast<int64_t>(slice * sliceSize);
    return true;
}

// The slice as the file holds it; one that had to be inflated is kept in the
// shared cache when there is one. A slice that fails is never kept, so it
// fails again each time it is read.
std::optional<std::span<const uint8_t>> BookFile::Inflate(uint64_t slice, bool sequential) {
    Ebzip& state = *ebzip_;
    const std::optional<ebzip::SliceExtent> extent = state.layout.Slice(state.index, slice, state.fileSize);
    if (!extent) return std::nullopt;
    const std::optional<std::span<const uint8_t>> stored = StoredBytes(*extent, sequential);
    if (!stored) return std::nullopt;
    const auto decoded = state.decoder.Decode(*extent, *stored);
    // A slice stored as it stands costs no more to read again than a copy.
    if (decoded && !extent->stored && slices_) slices_->Keep(state.cacheId, slice, *decoded);
    return decoded;
}

// The stored bytes of a slice, from the read-ahead buffer when they are in
// it. A slice read right after the one before it starts a read of the next
// stretch of the file; a slice wanted out of order is read alone.
std::optional<std::span<const uint8_t>> BookFile::StoredBytes(const ebzip::SliceExtent& extent, bool sequential) {
    Ebzip& state = *ebzip_;
    const auto buffered = [&] {
        return extent.start >= state.aheadStart && extent.start + extent.length <= state.aheadStart + state.ahead.size();
    };
    if (!buffered()) {
        // The extent ends inside the file (Layout::Slice checked it).
        const uint64_t wanted = sequential ? std::max(extent.length, kReadAheadSize) : extent.length;
        const auto length = static_cast<uint32_t>(std::min<uint64_t>(
            {wanted, state.ahead.capacity(), static_cast<uint64_t>(state.fileSize) - extent.start}));
        state.ahead.resize(length);
        state.ahead.resize(ReadAt(fd_, state.ahead.data(), length, static_cast<int64_t>(extent.start)));
        state.aheadStart = extent.start;
        if (!buffered()) return std::nullopt;
    }
    return std::span<const uint8_t>(state.ahead).subspan(extent.start - state.aheadStart, extent.length);
}

void BookFile::ReadExactly(void* destination, uint32_t length) {
    const int32_t at = Tell();
    const uint32_t got = Read(destination, length);
    if (got != length) {
        throw DamageAt(at, "only " + std::to_string(got) + " of the " + std::to_string(length) +
                               " bytes wanted can be read");
    }
}

int32_t BookFile::SeekBlock(uint32_t block) {
    // Block numbers start at 1; a 0 means the book's own structure is broken,
    // and so does a block beyond the data.
    if (block == 0) throw DamageAt(-1, "block 0 is asked for, and blocks are numbered from 1");
    const int32_t position = SeekTo((int64_t{block} - 1) * kBlockSize);
    if (position < 0) throw DamageAt(-1, "block " + std::to_string(block) + " lies beyond the end of the data");
    return position;
}

uint8_t BookFile::ReadUInt8() {
    uint8_t byte = 0;
    ReadExactly(&byte, 1);
    return byte;
}

uint16_t BookFile::ReadUInt16() {
    uint8_t bytes[2];
    ReadExactly(bytes, sizeof bytes);
    return format::ReadBigEndian<uint16_t>(bytes, sizeof bytes);
}

uint32_t BookFile::ReadUInt32() {
    uint8_t bytes[4];
    ReadExactly(bytes, sizeof bytes);
    return format::ReadBigEndian<uint32_t>(bytes, sizeof bytes);
}

uint32_t BookFile::ReadPosition() {
    uint8_t bytes[6];
    ReadExactly(bytes, sizeof bytes);
    return BlockPosition(format::ReadBigEndian<uint32_t>(bytes, 4), format::ReadBigEndian<uint32_t>(bytes + 4, 2));
}

uint16_t BookFile::ReadBcd1() {
    uint8_t byte = 0;
    ReadExactly(&byte, 1);
    return static_cast<uint16_t>(BcdValue(&byte, 1));
}

uint16_t BookFile::ReadBcd2() {
    uint8_t bytes[2];
    ReadExactly(bytes, sizeof bytes);
    return static_cast<uint16_t>(BcdValue(bytes, sizeof bytes));
}

uint16_t BookFile::ReadBcd4() {
    uint8_t bytes[4];
    ReadExactly(bytes, sizeof bytes);
    return static_cast<uint16_t>(BcdValue(bytes, sizeof bytes));
}

uint32_t BookFile::ReadBcdPosition() {
    // Block as two four-digit halves (high, low), then a four-digit offset.
    uint8_t bytes[6];
    ReadExactly(bytes, sizeof bytes);
    const uint32_t block = BcdValue(bytes, 2) * 10000 + BcdValue(bytes + 2, 2);
    return BlockPosition(block, BcdValue(bytes + 4, 2));
}

}  // namespace eb
