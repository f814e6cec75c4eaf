#include "TextAreaWalk.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "BookFile.h"

namespace eb {
namespace {

// Each text context begins with this code.
constexpr uint8_t kStartCode[2] = {0x1F, 0x02};

}  // namespace

TextAreaWalk::TextAreaWalk(Book& book) : book_(book) {
    const SubbookIndexEntry* area = book.FindIndex(kIndexText);
    if (!area || area->startBlock == 0) return;
    start_ = BlockPosition(area->startBlock);
    const uint64_t end = uint64_t{start_} + uint64_t{area->blockCount} * kBlockSize;
    end_ = static_cast<uint32_t>(std::min<uint64_t>(end, INT32_MAX));
}

int32_t TextAreaWalk::Next(int32_t position, Status decoded) {
    const bool read = decoded == Status::Ok || decoded == Status::NothingDecoded;
    return Following(position, read ? book_.NextEntryPosition() : -1, book_.positionReached());
}

int32_t TextAreaWalk::Following(int32_t position, int32_t reached, int64_t stoppedAt) {
    // Text outside the area (a menu, say) has no following entry.
    if (position < static_cast<int64_t>(start_) || position >= static_cast<int64_t>(end_)) return -1;
    if (reached > position && static_cast<uint32_t>(reached) < end_) return reached;
    // The decoding stopped at its context's end code, or somewhere it could
    // not go on from: the next context, or the next entry after the damage,
    // begins at a start code. The search for it starts past the entry's start.
    const int64_t from = std::max<int64_t>(stoppedAt, int64_t{position} + 2);
    return from < end_ ? NextStartCode(static_cast<uint32_t>(from)) : -1;
}

int32_t TextAreaWalk::NextStartCode(uint32_t from) {
    uint32_t position = from + ((from - start_) & 1);
    std::vector<uint8_t> chunk(kBlockSize);
    while (position + 1 < end_) {
        if (book_.file().Seek(static_cast<int32_t>(position)) != static_cast<int32_t>(position)) return -1;
        const uint32_t got = book_.file().Read(chunk.data(), std::min<uint32_t>(kBlockSize, end_ - position));
        if (got < 2) {
            // A compressed file reads on after a slice that cannot be
            // inflated; the entries beyond it are as good as ever.
            const auto slice = static_cast<uint32_t>(book_.file().sliceSize());
            if (slice == 0 || position >= static_cast<uint32_t>(book_.file().uncompressedSize())) return -1;
            position = (position / slice + 1) * slice;
            continue;
        }
        for (uint32_t i = 0; i + 1 < got; i += 2)
            if (chunk[i] == kStartCode[0] && chunk[i + 1] == kStartCode[1]) return static_cast<int32_t>(position + i);
        position += got & ~1u;
    }
    return -1;
}

}  // namespace eb
