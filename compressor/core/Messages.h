#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "UserLanguage.h"

namespace compressor {

using eb::Language;
using eb::LanguageOfLocale;
using eb::UserLanguage;

// The numbers of the compressor's string table. The window and the command
// line share them, so a result line reads the same in both.
enum class MessageId : uint16_t {
    About = 101,
    StillProcessing = 105,
    WarningCaption = 113,
    InformationCaption = 114,
    ErrorCaption = 115,
    NowProcessing = 123,
    ProcessingCompleted = 124,
    NoFilesGiven = 125,
    FileFailed = 130,
    FileDone = 131,
    AllFilesDone = 132,
    SomeFilesFailed = 133,
    CompressionFailed = 134,
    TemporaryReadFailed = 135,
    FileNotFound = 136,
    CannotOpen = 138,
    CannotCreateTemporary = 139,
    CannotCreateCompressed = 140,
    CannotResetLibrary = 141,
    CannotInitializeLibrary = 142,
    CannotNameTemporary = 144,
    CannotClose = 145,
    ReadFailed = 146,
    CannotWriteHeader = 147,
    CannotWriteIndex = 148,
    CannotSeekTemporary = 149,
    CannotWriteCompressed = 150,
    CannotEndLibrary = 151,
    CannotDelete = 152,
    VerbCompress = 153,
    VerbUncompress = 154,
    FileTooLarge = 160,
    IndexOverflow = 161,
    AlreadyExists = 162,
    NotCompressedFile = 163,
    CompressedFileDamaged = 164,
    ChecksumMismatch = 165,
    CannotCreate = 166,
    CannotWrite = 167,
    ChangedWhileProcessed = 168,
    ReplaceQuestion = 169,
    FolderUnreadable = 170,
    FolderTooDeep = 171,
    LeftoverTemporary = 172,
    OneFileDone = 173,
    OneFileDoneSomeFailed = 174,
    SomeFilesDoneOneFailed = 175,
    OneFileDoneOneFailed = 176,
    AlreadyCompressed = 177,
    NoDisplay = 178,
};

// The text of `id` in `language`, exactly as the user sees it (printf-style
// %s, %d and %% placeholders still in it). Unknown numbers give "".
std::string_view MessageText(Language language, MessageId id);

// The texts of the window's controls, the progress window and the about
// box. Unlike the messages they have no numbers of their own: a control is
// known by its name, and several labels share none.
enum class WindowText {
    Caption,            // the main window's caption, the same in both languages
    FilesLabel,         // above the file list
    RemoveButton,
    AddFilesButton,     // the two buttons that add as a drop does
    AddFolderButton,
    ResultsLabel,
    LowLabel,           // left of the level slider
    HighLabel,          // right of it
    LowDescription,     // under the low end
    LevelLabel,         // under the middle, before the level itself
    HighDescription,    // under the high end
    StartButton,
    ExitButton,
    HelpMenu,           // where the about entry lives without a system menu
    ProgressInitial,    // the progress window's first line before the file's own
    FileNamePlaceholder,
    AboutCaption,
    AboutLine,
    OkButton,
    YesButton,          // the answers to whether a file may be replaced
    NoButton,
};

std::string_view WindowTextOf(Language language, WindowText text);

// Fills the %s and %d placeholders of `pattern` from `arguments` in order and
// turns %% into %. A placeholder without an argument stays empty, so a wrong
// count can never read past the list.
using MessageArgument = std::variant<std::string_view, int64_t>;
std::string FormatMessage(std::string_view pattern, std::initializer_list<MessageArgument> arguments);

// The texts the allocation failure shows; they are English in every language.
inline constexpr std::string_view kOutOfMemoryCaption = "Error";
inline constexpr std::string_view kOutOfMemoryText = "Unable to allocate memory";

}  // namespace compressor
