#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Damage.h"
#include "FileStamp.h"
#include "Status.h"

namespace ebzip {
struct SliceExtent;
}

namespace eb {

class SliceCache;

// The text of the notice that belongs to file access (kReadErrorText is in Damage.h).
inline constexpr const char* kInflateMemoryText =
    "メモリ不足です。空きメモリを増やすか、辞書の圧縮を解除してください。";

inline constexpr uint32_t kBlockSize = 2048;
// Where a block number of 0 points: nowhere. Seek refuses it (as an int32_t
// it is -1), so a damaged position can never land on real bytes.
inline constexpr uint32_t kNoPosition = 0xFFFFFFFF;

// Byte position of block `block` (numbered from 1), offset `offset`.
constexpr uint32_t BlockPosition(uint32_t block, uint32_t offset = 0) {
    return block == 0 ? kNoPosition : (block - 1) * kBlockSize + offset;
}

enum class SeekOrigin { Start = 0, Current = 1 };

// One open book data file. Callers always see the uncompressed byte stream:
// a file found under its own name is read as it lies, otherwise its EBZIP
// copy (name + ".ebz") is decompressed slice by slice on the fly.
// The same object also serves the program's own auxiliary files ("rb"/"wb").
class BookFile {
public:
    BookFile();
    ~BookFile();
    BookFile(const BookFile&) = delete;
    BookFile& operator=(const BookFile&) = delete;

    // Opens `name`, or `name.ebz` when `name` does not exist; both are found
    // without regard to case. FileMissing when neither opens or the EBZIP
    // header is not one this reader accepts; OutOfMemory when the buffers or
    // the decompressor cannot be had (the caller shows kInflateMemoryText). Only
    // a regular file opens, and nothing is waited for (a FIFO in a book's place).
    Status Open(const std::filesystem::path& name);
    // EBZIP files opened from now on take their slices from `slices` and
    // keep the ones they inflate there, for every other file handed the same
    // cache. Without one, a slice is inflated each time it is read again.
    void ShareSlices(std::shared_ptr<SliceCache> slices) { slices_ = std::move(slices); }

    // Auxiliary files of the program itself: exactly this name, no EBZIP.
    // FileMissing or OutOfMemory as for Open.
    Status OpenForReading(const std::filesystem::path& name);
    // Writes go to a temporary file beside `name`; Close() flushes it and
    // renames it into place, so an interrupted save never leaves half a file.
    Status OpenForWriting(const std::filesystem::path& name);
    Status Write(const void* source, size_t length);
    // Ok, CannotClose when nothing was open, WriteError when a file being
    // written could not be completed (the old file then stays as it was).
    Status Close();
    // Drops a file being written without replacing the old one.
    void Discard();

    // Why the last Open failed although something stands under the name:
    // not a regular file, not readable, a damaged EBZIP header. Nothing when
    // the file is simply not there, or the open succeeded.
    const std::optional<Damage>& openFailure() const { return openFailure_; }
    // The file open now, as found (".ebz" included).
    const std::filesystem::path& path() const { return path_; }
    // How the file open now stands on disk; nothing when none is open or it
    // cannot be looked at.
    std::optional<FileStamp> Stamp() const;
    // What a check that failed at `position` throws, naming this file.
    BookDataError DamageAt(int64_t position, std::string what) const;

    bool IsOpen() const;
    // Plain and EBZIP files alike: the position lies from 0 to the size of
    // the data, both included. A Seek outside answers -1 and leaves the
    // position where it was.
    int32_t Tell() const;
    int32_t Seek(int32_t offset, SeekOrigin origin = SeekOrigin::Start);
    // Delivers up to `length` bytes (top bit ignored); fewer at the end of
    // the data or when the file is damaged, 0 when nothing can be read.
    uint32_t Read(void* destination, uint32_t length);
    // The data of a compressed file from `position` to the end of the slice
    // holding it, where the file keeps it, without a copy; valid until the
    // next read. Empty for an uncompressed file, at or past the end of the
    // data, and where the slice cannot be read. The position stays.
    std::span<const uint8_t> SliceAt(int64_t position);

    // Typed readers: a short read throws BookDataError.
    int32_t SeekBlock(uint32_t block);
    uint8_t ReadUInt8();
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    uint32_t ReadPosition();
    uint16_t ReadBcd1();
    uint16_t ReadBcd2();
    uint16_t ReadBcd4();
    uint32_t ReadBcdPosition();
    // Reads exactly `length` bytes or throws BookDataError.
    void ReadExactly(void* destination, uint32_t length);

    // 0 = plain, 1 = EBZIP; the rest describe an EBZIP file and are 0 for a
    // plain one.
    uint8_t mode() const;
    uint8_t level() const;
    int32_t uncompressedSize() const;
    uint32_t crc() const;
    uint32_t mtime() const;
    uint16_t indexWidth() const;
    int32_t sliceSize() const;

private:
    struct Ebzip;
    struct Writer;

    int OpenRegularFile(const std::filesystem::path& name);
    Status OpenPlainDescriptor(int fd);
    Status OpenEbzip(int fd, const std::filesystem::path& name);
    int32_t SeekTo(int64_t target);
    uint32_t ReadPlain(uint8_t* destination, uint32_t length);
    uint32_t CopyFromReadAhead(uint8_t* destination, uint32_t length);
    uint32_t ReadEbzip(uint8_t* destination, uint32_t length);
    bool LoadSlice(uint64_t slice);
    std::optional<std::span<const uint8_t>> Inflate(uint64_t slice, bool sequential);
    std::optional<std::span<const uint8_t>> StoredBytes(const ebzip::SliceExtent& extent, bool sequential);
    Status FinishWriting();
    // Closes the descriptor and returns every field but the shared slices to
    // the state of a fresh object.
    void Release();

    int fd_ = -1;
    std::filesystem::path path_;
    std::optional<Damage> openFailure_;
    // The caller's position in the data and the data's size: the file's own
    // for a plain file, the uncompressed size for an EBZIP file.
    int64_t position_ = 0;
    int64_t size_ = 0;

    // Plain reading: a 2048-byte read-ahead window
    // [readAheadStart_, readAheadStart_ + readAheadLength_) of the file.
    std::vector<uint8_t> readAhead_;
    int64_t readAheadStart_ = 0;
    uint32_t readAheadLength_ = 0;

    std::unique_ptr<Ebzip> ebzip_;
    std::unique_ptr<Writer> writer_;
    std::shared_ptr<SliceCache> slices_;
};

}  // namespace eb
