#pragma once
#include <cstdint>

#include "Book.h"
#include "Status.h"

namespace eb {

// The entries of the selected subbook's text area, one after another: every
// text context (0x1F02 … 0x1F03) in turn, up to the end of the area. Dumping
// the area, the continuous view and full-text search all step with it, so
// that each reaches every entry any of them can. The caller decodes each
// entry; the walk says where the following one starts.
class TextAreaWalk {
public:
    // Over the text area (index 0x00) of `book`'s selected subbook; empty
    // when it has none.
    explicit TextAreaWalk(Book& book);

    bool empty() const { return end_ <= start_; }
    // Where the first entry starts (the first context's start code).
    uint32_t start() const { return start_; }
    // The first byte after the area.
    uint32_t end() const { return end_; }

    // Where the entry after the one at `position` starts, once that entry has
    // been decoded with the result `decoded`: where the decoding stopped,
    // when that starts a further entry of the same context; otherwise (the
    // context ended, or the entry could not be decoded) the next start code
    // on a 16-bit unit of the area. -1 when the area holds no further entry.
    int32_t Next(int32_t position, Status decoded);
    // The same, told what the decoding left: `reached`, the start of a
    // further entry of the context where it stopped (-1: none), and
    // `stoppedAt`, where it stopped. For a caller that knows without decoding.
    int32_t Following(int32_t position, int32_t reached, int64_t stoppedAt);

private:
    int32_t NextStartCode(uint32_t from);

    Book& book_;
    uint32_t start_ = 0;
    uint32_t end_ = 0;
};

}  // namespace eb
