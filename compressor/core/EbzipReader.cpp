#include "EbzipReader.h"

#include <algorithm>
#include <new>

namespace compressor {

namespace {
constexpr int kWindowBits = 15;
}  // namespace

EbzipReader::EbzipReader(FileSystem& files, int fd, uint64_t fileSize)
    : files_(files), fd_(fd), fileSize_(fileSize) {}

EbzipReader::~EbzipReader() {
    if (inflating_) inflateEnd(&stream_);
}

EbzipProblem EbzipReader::Open() {
    HeaderBytes bytes{};
    const int64_t got = files_.Read(fd_, bytes.data(), bytes.size());
    if (got < 0) return EbzipProblem::ReadError;
    if (got != static_cast<int64_t>(bytes.size())) return EbzipProblem::NotEbzip;
    const std::optional<EbzipHeader> header = DecodeHeader(bytes);
    if (!header) return EbzipProblem::NotEbzip;
    header_ = *header;
    layout_ = EbzipLayout::For(header_.size, header_.level);
    // The index must lie inside the file before room is made for it.
    if (layout_.DataStart() > fileSize_) return EbzipProblem::Damaged;
    index_.resize(layout_.indexLength);
    const int64_t indexRead = files_.Read(fd_, index_.data(), index_.size());
    if (indexRead < 0) return EbzipProblem::ReadError;
    if (indexRead != static_cast<int64_t>(index_.size())) return EbzipProblem::Damaged;
    if (const EbzipProblem problem = CheckIndex(); problem != EbzipProblem::None) return problem;
    // With a constant window size zlib can only fail here for want of memory.
    if (inflateInit2(&stream_, kWindowBits) != Z_OK) throw std::bad_alloc();
    inflating_ = true;
    packed_.resize(layout_.sliceSize);
    slice_.resize(layout_.sliceSize);
    return EbzipProblem::None;
}

uint64_t EbzipReader::Entry(uint64_t slice) const {
    return GetBigEndian(&index_[slice * layout_.indexWidth], layout_.indexWidth);
}

// The slices follow the index back to back; each takes at least one byte and
// at most one slice, and the last ends inside the file.
EbzipProblem EbzipReader::CheckIndex() const {
    if (Entry(0) != layout_.DataStart()) return EbzipProblem::Damaged;
    for (uint64_t slice = 0; slice < layout_.sliceCount; ++slice) {
        const uint64_t start = Entry(slice);
        const uint64_t end = Entry(slice + 1);
        if (end <= start || end - start > layout_.sliceSize) return EbzipProblem::Damaged;
    }
    return Entry(layout_.sliceCount) <= fileSize_ ? EbzipProblem::None : EbzipProblem::Damaged;
}

uint64_t EbzipReader::StoredSlices() const {
    uint64_t stored = 0;
    for (uint64_t slice = 0; slice < layout_.sliceCount; ++slice)
        stored += Entry(slice + 1) - Entry(slice) == layout_.sliceSize;
    return stored;
}

EbzipProblem EbzipReader::ReadSlice(std::span<const uint8_t>& data) {
    if (next_ >= layout_.sliceCount) return EbzipProblem::WrongData;
    const uint64_t start = next_ * layout_.sliceSize;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(layout_.sliceSize, header_.size - start));
    const size_t packedLength = static_cast<size_t>(Entry(next_ + 1) - Entry(next_));
    ++next_;
    const bool stored = packedLength == layout_.sliceSize;
    uint8_t* destination = stored ? slice_.data() : packed_.data();
    const int64_t got = files_.Read(fd_, destination, packedLength);
    if (got < 0) return EbzipProblem::ReadError;
    if (got != static_cast<int64_t>(packedLength)) return EbzipProblem::Damaged;
    if (!stored)
        if (const EbzipProblem problem = Unpack(packedLength, wanted); problem != EbzipProblem::None) return problem;
    data = std::span<const uint8_t>(slice_.data(), wanted);
    return EbzipProblem::None;
}

// Every slice but the last decodes to a whole slice; the last one at least
// to the bytes the size leaves for it.
EbzipProblem EbzipReader::Unpack(size_t packedLength, size_t wanted) {
    if (inflateReset(&stream_) != Z_OK) return EbzipProblem::Damaged;
    stream_.next_in = packed_.data();
    stream_.avail_in = static_cast<uInt>(packedLength);
    stream_.next_out = slice_.data();
    stream_.avail_out = static_cast<uInt>(slice_.size());
    if (inflate(&stream_, Z_FINISH) != Z_STREAM_END || stream_.avail_in != 0) return EbzipProblem::Damaged;
    const bool last = next_ == layout_.sliceCount;
    const bool complete = last ? stream_.total_out >= wanted : stream_.total_out == layout_.sliceSize;
    return complete ? EbzipProblem::None : EbzipProblem::WrongData;
}

}  // namespace compressor
