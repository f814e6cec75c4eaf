#include "ResultLines.h"

namespace compressor {

std::string FileDoneLine(Language language, MessageId verb, const std::string& path, int64_t from, int64_t to) {
    // The share is always the compressed size's part of the original one, so
    // that a file compressed to 5% reads "(5%)" on the way back too. In 64
    // bits: 100000000 bytes times 100 no longer fit 32. An empty original has
    // no share to speak of; 0 says so without dividing by it.
    const bool uncompressing = verb == MessageId::VerbUncompress;
    const int64_t compressed = uncompressing ? from : to;
    const int64_t original = uncompressing ? to : from;
    const int64_t percentage = original == 0 ? 0 : compressed * 100 / original;
    return FormatMessage(MessageText(language, MessageId::FileDone),
                         {path, MessageText(language, verb), from, to, percentage});
}

std::string FileFailedLine(Language language, MessageId verb, const std::string& path) {
    // The reason was told when it happened; the line leaves its place empty.
    return FormatMessage(MessageText(language, MessageId::FileFailed),
                         {path, MessageText(language, verb), std::string_view()});
}

std::string ClosingLine(Language language, int64_t processed, int64_t failed) {
    const bool oneDone = processed == 1;
    MessageId id = oneDone ? MessageId::OneFileDone : MessageId::AllFilesDone;
    if (failed == 1)
        id = oneDone ? MessageId::OneFileDoneOneFailed : MessageId::SomeFilesDoneOneFailed;
    else if (failed > 1)
        id = oneDone ? MessageId::OneFileDoneSomeFailed : MessageId::SomeFilesFailed;
    return FormatMessage(MessageText(language, id), {processed, failed});
}

}  // namespace compressor
