#pragma once
// Books and readable forms of decoder output for the decoder's tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Book.h"
#include "BookBuilder.h"
#include "BookContext.h"
#include "DisplayList.h"
#include "EntryText.h"
#include "TestSupport.h"

namespace dectest {

// A display list in one line: text as it stands, every record in angle
// brackets with its fields ("<attr 40000:40000>", "<ref 2122>", "<br>").
// A record whose length unit is not the size its type has, or a list not
// ended by exactly one zero unit, shows "<bad length>" or "<bad end>", so
// every comparison checks the framing as well.
std::string Describe(const eb::DisplayList& list);

// The key form of test text: JIS X 0208 pairs of the full-width forms,
// "\n" as the byte 0x0A.
std::string KeyOf(std::string_view utf8);

// The block where StreamBook puts its first stream.
inline constexpr uint32_t kFirstStreamBlock = 3;
inline uint32_t StreamPosition(size_t index) {
    return eb::BlockPosition(kFirstStreamBlock + static_cast<uint32_t>(index));
}

// A one-subbook EPWING book (or EB, or Latin) whose text area holds each
// text form at the start of its own block, from kFirstStreamBlock on, each
// followed by an end code.
ebmake::BookSpec StreamBook(const std::vector<std::string>& forms, ebmake::BookKind kind = ebmake::BookKind::EPWING,
                            bool latin = false);

// A book written to a temporary directory, scanned, with subbook 0 selected.
class BookOnDisk {
public:
    explicit BookOnDisk(const ebmake::BookSpec& plan);

    // Decodes at `position` with the output options given.
    std::string Display(uint32_t position, uint32_t options, int newlineBudget = 0,
                        int32_t stopPosition = eb::kNoStopPosition);
    std::string Key(uint32_t position, int newlineBudget = 0, int32_t stopPosition = eb::kNoStopPosition);
    eb::Status lastStatus() const { return lastStatus_; }
    std::vector<std::string> NoticeTexts() const;

    ebtest::TempDir dir;
    eb::RecordingNotifier notifier;
    eb::BookContext context{notifier};
    eb::Book book{context};

private:
    eb::Status lastStatus_ = eb::Status::Ok;
};

}  // namespace dectest
