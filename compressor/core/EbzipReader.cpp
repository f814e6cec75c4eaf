/*
 * Reads a compressed file in one forward pass. Open takes the header and the whole index and
 * checks them. After that, ReadSlice hands back the slices in order and StoredSlices may count the
 * stored ones.
 */
#include "EbzipReader.h"

#include <algorithm>

namespace compressor {

EbzipReader::EbzipReader(FileSystem& files, int fd, uint64_t fileSize)
    : files_(files), fd_(fd), fileSize_(fileSize) {}

EbzipProblem EbzipReader::Open() {
    ebzip::HeaderBytes bytes{};
    const int64_t got = files_.Read(fd_, bytes.data(), bytes.size());
    if (got < 0) return EbzipProblem::ReadError;
    if (got != static_cast<int64_t>(bytes.size())) return EbzipProblem::NotEbzip;
    const std::optional<ebzip::Header> header = ebzip::DecodeHeader(bytes);
    if (!header) return EbzipProblem::NotEbzip;
    header_ = *header;
    layout_ = ebzip::Layout::For(header_.size, header_.level);
    // The index must lie inside the file before room is made for it.
    if (layout_.DataStart() > fileSize_) return EbzipProblem::Damaged;
    index_.resize(layout_.indexLength);
    const int64_t indexRead = files_.Read(fd_, index_.data(), index_.size());
    if (indexRead < 0) return EbzipProblem::ReadError;
    if (indexRead != static_cast<int64_t>(index_.size())) return EbzipProblem::Damaged;
    if (const EbzipProblem problem = CheckIndex(); problem != EbzipProblem::None) return problem;
    // The decoder exists only once the index is sound, so ReadSlice, which dereferences it, needs
    // a successful Open first.
    decoder_.emplace(layout_.sliceSize);
    return EbzipProblem::None;
}

// The slices follow the index back to back, each one sound on its own.
EbzipProblem EbzipReader::CheckIndex() const {
    if (layout_.Entry(index_, 0) != layout_.DataStart()) return EbzipProblem::Damaged;
    for (uint64_t slice = 0; slice < layout_.sliceCount; ++slice)
        if (!layout_.Slice(index_, slice, fileSize_)) return EbzipProblem::Damaged;
    return EbzipProblem::None;
}

uint64_t EbzipReader::StoredSlices() const {
    uint64_t stored = 0;
    for (uint64_t slice = 0; slice < layout_.sliceCount; ++slice)
        stored += layout_.Slice(index_, slice, fileSize_)->stored;
    return stored;
}

// Every slice but the last decodes to a whole slice; the last one at least
// to the bytes the size leaves for it.
EbzipProblem EbzipReader::ReadSlice(std::span<const uint8_t>& data) {
    if (next_ >= layout_.sliceCount) return EbzipProblem::WrongData;
    const uint64_t start = next_ * layout_.sliceSize;
    // With a size of 5000 and slices of 2048, slice 2 starts at 4096 and carries 904 bytes.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(layout_.sliceSize, header_.size - start));
    const ebzip::SliceExtent extent = *layout_.Slice(index_, next_, fileSize_);
    // next_ moves on before the read, so a slice that fails is not tried again by the next call.
    const bool last = ++next_ == layout_.sliceCount;
    const std::span<uint8_t> room = decoder_->Room(extent);
    const int64_t got = files_.Read(fd_, room.data(), room.size());
    if (got < 0) return EbzipProblem::ReadError;
    if (got != static_cast<int64_t>(room.size())) return EbzipProblem::Damaged;
    const std::optional<std::span<const uint8_t>> slice = decoder_->Decode(extent);
    if (!slice) return EbzipProblem::Damaged;
    // Only the last slice may decode to more than it carries, its zero fill; any other must fill a
    // whole slice.
    const bool complete = last ? slice->size() >= wanted : slice->size() == layout_.sliceSize;
    if (!complete) return EbzipProblem::WrongData;
    data = slice->first(wanted);
    return EbzipProblem::None;
}

}  // namespace compressor
