#include "BookFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "FileNames.h"

namespace eb {
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kEbzipHeaderSize = 22;
constexpr uint8_t kEbzipMagic[] = {'E', 'B', 'Z', 'i', 'p'};
constexpr uint8_t kEbzipMode = 1;
constexpr uint8_t kHighestLevel = 3;
constexpr int kWindowBits = 15;
constexpr uint32_t kLengthMask = 0x7FFFFFFF;
constexpr int64_t kLargestPosition = std::numeric_limits<int32_t>::max();
constexpr mode_t kNewFileMode = 0644;

uint32_t BigEndian(const uint8_t* bytes, unsigned width) {
    uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) value = value << 8 | bytes[i];
    return value;
}

// Two decimal digits a byte, most significant first. A nibble above 9 is
// not refused: some books carry them, and it simply counts with its value.
uint32_t BcdValue(const uint8_t* bytes, unsigned count) {
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) value = value * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 0x0F);
    return value;
}

uint16_t IndexWidthFor(uint32_t size) {
    if (size <= 0xFFFF) return 2;
    if (size <= 0xFFFFFF) return 3;
    return 4;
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

bool WriteAll(int fd, const uint8_t* source, size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, source, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        source += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Only a regular file is a data file. A directory opens too on this system,
// and opening a FIFO or a device in a book's place would wait for a writer or
// for the device forever, so nothing is opened blocking: what else stands
// under a book file's name is refused once fstat tells what it is.
int OpenRegularFile(const fs::path& name) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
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

struct EbzipHeader {
    uint8_t mode = 0;
    uint8_t level = 0;
    uint32_t uncompressedSize = 0;
    uint32_t crc = 0;
    uint32_t mtime = 0;
};

bool ParseEbzipHeader(const uint8_t (&bytes)[kEbzipHeaderSize], EbzipHeader& header) {
    if (std::memcmp(bytes, kEbzipMagic, sizeof kEbzipMagic) != 0) return false;
    header.mode = bytes[5] >> 4;
    header.level = bytes[5] & 0x0F;
    // Bytes 8-9 would be the upper half of a 64-bit size: sizes of 2 GiB and
    // more are not supported, and neither is the top bit of the lower half.
    if (header.mode != kEbzipMode || header.level > kHighestLevel) return false;
    if (bytes[8] != 0 || bytes[9] != 0 || (bytes[10] & 0x80) != 0) return false;
    header.uncompressedSize = BigEndian(bytes + 10, 4);
    header.crc = BigEndian(bytes + 14, 4);
    header.mtime = BigEndian(bytes + 18, 4);
    return true;
}

}  // namespace

// The decompression state of an open EBZIP file. The index is small (at most
// 4 MiB for a 2 GiB file), so it is read once at open; its entries are still
// checked each time one is used, since the file may be damaged anywhere.
struct BookFile::Ebzip {
    z_stream inflater{};
    bool inflaterReady = false;
    int64_t fileSize = 0;
    std::vector<uint8_t> index;  // as many entries as the file holds
    std::vector<uint8_t> sliceBuffer;
    std::vector<uint8_t> packedBuffer;
    int32_t location = 0;
    int64_t cachedSliceStart = -1;
    uint32_t cachedSliceLength = 0;

    Ebzip() = default;
    Ebzip(const Ebzip&) = delete;
    Ebzip& operator=(const Ebzip&) = delete;
    ~Ebzip() {
        if (inflaterReady) inflateEnd(&inflater);
    }
};

struct BookFile::Writer {
    fs::path target;
    fs::path temporary;
    bool failed = false;
};

BookFile::BookFile() = default;

BookFile::~BookFile() { Discard(); }

bool BookFile::IsOpen() const { return fd_ >= 0; }

void BookFile::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    mode_ = 0;
    level_ = 0;
    uncompressedSize_ = 0;
    crc_ = 0;
    mtime_ = 0;
    indexWidth_ = 0;
    sliceSize_ = 0;
    logicalPosition_ = 0;
    readAheadStart_ = 0;
    readAheadLength_ = 0;
    ebzip_.reset();
    writer_.reset();
}

Status BookFile::Open(const fs::path& name) {
    if (IsOpen()) Close();
    // A file found under its own name is always served as it lies, whatever
    // its first bytes look like.
    if (const auto plain = FindIgnoringCase(name)) {
        const int fd = OpenRegularFile(*plain);
        if (fd >= 0) return OpenPlainDescriptor(fd);
    }
    fs::path compressedName = name;
    compressedName += ".ebz";
    const auto compressed = FindIgnoringCase(compressedName);
    if (!compressed) return Status::FileMissing;
    const int fd = OpenRegularFile(*compressed);
    if (fd < 0) return Status::FileMissing;
    return OpenEbzip(fd);
}

Status BookFile::OpenForReading(const fs::path& name) {
    if (IsOpen()) Close();
    const int fd = OpenRegularFile(name);
    if (fd < 0) return Status::FileMissing;
    return OpenPlainDescriptor(fd);
}

Status BookFile::OpenPlainDescriptor(int fd) {
    fd_ = fd;
    mode_ = 0;
    readAhead_.resize(kBlockSize);
    logicalPosition_ = 0;
    readAheadStart_ = 0;
    readAheadLength_ = 0;
    return Status::Ok;
}

Status BookFile::OpenEbzip(int fd) {
    uint8_t headerBytes[kEbzipHeaderSize];
    EbzipHeader header;
    if (ReadAt(fd, headerBytes, kEbzipHeaderSize, 0) != kEbzipHeaderSize || !ParseEbzipHeader(headerBytes, header)) {
        close(fd);
        return Status::FileMissing;
    }
    fd_ = fd;
    mode_ = header.mode;
    level_ = header.level;
    uncompressedSize_ = static_cast<int32_t>(header.uncompressedSize);
    crc_ = header.crc;
    mtime_ = header.mtime;
    indexWidth_ = IndexWidthFor(header.uncompressedSize);
    sliceSize_ = static_cast<int32_t>(kBlockSize << level_);

    try {
        auto ebzip = std::make_unique<Ebzip>();
        ebzip->fileSize = FileSize(fd);
        const uint64_t slices = (header.uncompressedSize + uint64_t(sliceSize_) - 1) / uint64_t(sliceSize_);
        const uint64_t indexLength = (slices + 1) * indexWidth_;
        const int64_t indexRoom = std::max<int64_t>(ebzip->fileSize - kEbzipHeaderSize, 0);
        ebzip->index.resize(static_cast<size_t>(std::min<uint64_t>(indexLength, uint64_t(indexRoom))));
        const uint32_t got = ReadAt(fd, ebzip->index.data(), static_cast<uint32_t>(ebzip->index.size()),
                                    kEbzipHeaderSize);
        ebzip->index.resize(got);
        ebzip->sliceBuffer.resize(static_cast<size_t>(sliceSize_));
        ebzip->packedBuffer.resize(static_cast<size_t>(sliceSize_));
        const int initialised = inflateInit2(&ebzip->inflater, kWindowBits);
        if (initialised != Z_OK) {
            Release();
            return initialised == Z_MEM_ERROR ? Status::OutOfMemory : Status::FileMissing;
        }
        ebzip->inflaterReady = true;
        ebzip_ = std::move(ebzip);
    } catch (const std::bad_alloc&) {
        Release();
        return Status::FileMissing;
    }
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
    if (!WriteAll(fd_, static_cast<const uint8_t*>(source), length)) {
        writer_->failed = true;
        return Status::WriteError;
    }
    logicalPosition_ += static_cast<int64_t>(length);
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

int32_t BookFile::Tell() const {
    if (!IsOpen()) return -1;
    if (ebzip_) return ebzip_->location;
    return static_cast<int32_t>(logicalPosition_);
}

int32_t BookFile::Seek(int32_t offset, SeekOrigin origin) {
    if (!IsOpen() || writer_) return -1;
    const int64_t base = origin == SeekOrigin::Current ? Tell() : 0;
    return SeekTo(base + offset);
}

int32_t BookFile::SeekTo(int64_t target) {
    if (ebzip_) {
        if (target < 0 || target > uncompressedSize_) {
            ebzip_->location = 0;
            return -1;
        }
        ebzip_->location = static_cast<int32_t>(target);
        return ebzip_->location;
    }
    if (target < 0 || target > kLargestPosition) return -1;
    // Only the position moves; the read-ahead window stays valid and serves
    // the next read if the new position falls inside it.
    logicalPosition_ = target;
    return static_cast<int32_t>(target);
}

uint32_t BookFile::Read(void* destination, uint32_t length) {
    if (!IsOpen() || writer_) return 0;
    auto* bytes = static_cast<uint8_t*>(destination);
    length &= kLengthMask;
    return ebzip_ ? ReadEbzip(bytes, length) : ReadPlain(bytes, length);
}

uint32_t BookFile::CopyFromReadAhead(uint8_t* destination, uint32_t length) {
    const int64_t offset = logicalPosition_ - readAheadStart_;
    if (offset < 0 || offset >= readAheadLength_) return 0;
    const uint32_t count = std::min(readAheadLength_ - static_cast<uint32_t>(offset), length);
    std::memcpy(destination, readAhead_.data() + offset, count);
    logicalPosition_ += count;
    return count;
}

uint32_t BookFile::ReadPlain(uint8_t* destination, uint32_t length) {
    // Positions are 32-bit for the callers; nothing is read beyond that.
    length = static_cast<uint32_t>(std::min<int64_t>(length, kLargestPosition - logicalPosition_));
    uint32_t delivered = CopyFromReadAhead(destination, length);

    // Whole blocks go straight to the caller: no point in copying them twice.
    const uint32_t rest = length - delivered;
    const uint32_t wholeBlocks = rest - rest % kBlockSize;
    if (wholeBlocks > 0) {
        const uint32_t got = ReadAt(fd_, destination + delivered, wholeBlocks, logicalPosition_);
        logicalPosition_ += got;
        delivered += got;
        if (got < wholeBlocks) return delivered;
    }
    if (delivered < length) {
        readAheadStart_ = logicalPosition_;
        readAheadLength_ = ReadAt(fd_, readAhead_.data(), kBlockSize, logicalPosition_);
        delivered += CopyFromReadAhead(destination + delivered, length - delivered);
    }
    return delivered;
}

uint32_t BookFile::ReadEbzip(uint8_t* destination, uint32_t length) {
    Ebzip& ebzip = *ebzip_;
    const uint32_t sliceSize = static_cast<uint32_t>(sliceSize_);
    uint32_t delivered = 0;
    while (delivered < length && ebzip.location < uncompressedSize_) {
        const uint32_t location = static_cast<uint32_t>(ebzip.location);
        const uint32_t sliceStart = location - location % sliceSize;
        if (ebzip.cachedSliceStart != sliceStart && !LoadSlice(location / sliceSize)) break;
        // The last slice is padded; callers never see bytes past the data.
        const uint32_t end = std::min(ebzip.cachedSliceLength, static_cast<uint32_t>(uncompressedSize_) - sliceStart);
        const uint32_t offset = location - sliceStart;
        if (offset >= end) break;
        const uint32_t count = std::min(end - offset, length - delivered);
        std::memcpy(destination + delivered, ebzip.sliceBuffer.data() + offset, count);
        ebzip.location += static_cast<int32_t>(count);
        delivered += count;
    }
    return delivered;
}

bool BookFile::LoadSlice(uint32_t slice) {
    Ebzip& ebzip = *ebzip_;
    const uint32_t sliceSize = static_cast<uint32_t>(sliceSize_);
    ebzip.cachedSliceStart = -1;  // the buffer is about to be overwritten

    // Entry `slice` is where the slice's data begins, the next one where it
    // ends. A damaged index must never make us read out of bounds.
    const size_t first = size_t{slice} * indexWidth_;
    if (first + 2 * size_t{indexWidth_} > ebzip.index.size()) return false;
    const uint32_t start = BigEndian(ebzip.index.data() + first, indexWidth_);
    const uint32_t end = BigEndian(ebzip.index.data() + first + indexWidth_, indexWidth_);
    if (end < start || end > ebzip.fileSize || end - start > sliceSize) return false;
    const uint32_t storedLength = end - start;

    uint32_t decoded = 0;
    if (storedLength == sliceSize) {
        // A slice that would not shrink is stored as it stands.
        decoded = ReadAt(fd_, ebzip.sliceBuffer.data(), sliceSize, start);
    } else {
        if (ReadAt(fd_, ebzip.packedBuffer.data(), storedLength, start) != storedLength) return false;
        z_stream& inflater = ebzip.inflater;
        if (inflateReset(&inflater) != Z_OK) return false;
        inflater.next_in = ebzip.packedBuffer.data();
        inflater.avail_in = storedLength;
        inflater.next_out = ebzip.sliceBuffer.data();
        inflater.avail_out = sliceSize;
        if (inflate(&inflater, Z_FINISH) != Z_STREAM_END) return false;
        decoded = static_cast<uint32_t>(inflater.total_out);
    }
    ebzip.cachedSliceStart = int64_t{slice} * sliceSize;
    ebzip.cachedSliceLength = decoded;
    return true;
}

void BookFile::ReadExactly(void* destination, uint32_t length) {
    if (Read(destination, length) != length) throw BookDataError();
}

int32_t BookFile::SeekBlock(uint32_t block) {
    // Block numbers start at 1; a 0 means the book's own structure is broken.
    if (block == 0) throw BookDataError();
    // A block beyond the data would silently leave the position at 0 on an
    // EBZIP file, and the next read would take the wrong bytes.
    const int32_t position = SeekTo((int64_t{block} - 1) * kBlockSize);
    if (position < 0) throw BookDataError();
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
    return static_cast<uint16_t>(BigEndian(bytes, sizeof bytes));
}

uint32_t BookFile::ReadUInt32() {
    uint8_t bytes[4];
    ReadExactly(bytes, sizeof bytes);
    return BigEndian(bytes, sizeof bytes);
}

uint32_t BookFile::ReadPosition() {
    uint8_t bytes[6];
    ReadExactly(bytes, sizeof bytes);
    return BlockPosition(BigEndian(bytes, 4), BigEndian(bytes + 4, 2));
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
