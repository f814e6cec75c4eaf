#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "BookFile.h"

namespace eb {

// Reads a book's text stream through a window over the file. The window is
// refilled in chunks that grow while reading goes on (a heading needs a few
// bytes, a full-text walk the whole area), and a seek that stays inside the
// window reads nothing, so walking entry by entry costs no extra reads.
// The typed reads throw BookDataError when the file ends inside them.
class TextCursor {
public:
    explicit TextCursor(BookFile& file) : file_(file) { Reset(); }

    // Forgets the window; called whenever the file behind it changes.
    void Reset();
    void Seek(uint32_t position);
    uint32_t Position() const { return windowStart_ + static_cast<uint32_t>(offset_); }

    // Makes `count` bytes available at the position; false when the file
    // ends first (what it holds stays available).
    bool Request(size_t count) { return length_ - offset_ >= count || Refill(count); }
    const uint8_t* Data() const { return buffer_.data() + offset_; }
    size_t Available() const { return length_ - offset_; }
    void Advance(size_t count) { offset_ += count; }

    uint8_t Byte() { return *Take(1); }
    uint16_t Unit() {  // big-endian
        const uint8_t* bytes = Take(2);
        return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    }
    void Skip(size_t count) { Take(count); }
    uint16_t Bcd1();       // two digits
    uint16_t Bcd2();       // four digits
    uint32_t Bcd4();       // eight digits
    uint32_t BcdPosition();  // block (hi × 10000 + lo) and offset, as a byte position

    // What a check that fails at the position throws.
    BookDataError DamageHere(std::string what) const { return file_.DamageAt(Position(), std::move(what)); }

private:
    bool Refill(size_t count);
    const uint8_t* Take(size_t count) {
        if (!Request(count)) throw DamageHere("the file ends inside a code");
        const uint8_t* bytes = Data();
        offset_ += count;
        return bytes;
    }

    BookFile& file_;
    std::vector<uint8_t> buffer_;
    uint32_t windowStart_ = 0;  // file position of buffer_[0]
    size_t length_ = 0;         // bytes of the window
    size_t offset_ = 0;         // the position inside the window
    size_t chunk_ = 0;          // size of the next refill
};

}  // namespace eb
