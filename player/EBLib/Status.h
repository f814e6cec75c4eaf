#pragma once
#include <cstdint>

namespace eb {

// The program-wide result numbers. Every operation of the book layer and of
// the programs above it answers with one of these; 0 is success.
enum class Status : uint16_t {
    Ok = 0,
    SubbookNotSelectable = 2,
    NotRepresentable = 4,  // also: text buffer exhausted
    FileMissing = 6,       // book or data file missing or unreadable
    NoBookSelected = 7,
    IndexMissing = 9,
    NothingFound = 11,
    DuplicateHit = 12,
    HitListFull = 13,
    MethodNotChosen = 14,
    Cancelled = 15,
    BufferTooSmall = 16,
    OutOfMemory = 17,
    CannotOpen = 50,
    SoundFileMissing = 51,  // the subbook names no sound file, or it cannot be opened
    CannotClose = 52,
    SoundReadShort = 53,  // a sector of an XA clip cannot be read whole
    WriteError = 54,
    MethodNotOffered = 56,
    PcmKindUnsupported = 57,
    WelcomeUnreadable = 61,
    SubbookTableFull = 67,
    NothingDecoded = 69,
    NoContent = 70,
    NoSoundDevice = 71,
    WindowMissing = 72,
    ButtonDisabled = 74,  // a key function pressed a disabled button
    NotInList = 82,       // no list entry carries the value
    IniAbsent = 100,
    IndexOutOfRange = 110,
    NoSurface = 1000,
};

constexpr int StatusNumber(Status s) { return static_cast<int>(s); }

}  // namespace eb
