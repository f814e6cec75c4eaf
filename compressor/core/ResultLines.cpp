#include "ResultLines.h"

namespace compressor {

std::string FileDoneLine(Language language, MessageId verb, const std::string& path, int64_t from, int64_t to) {
    // In 64 bits: 100000000 bytes times 100 no longer fit 32. An empty source
    // has no share to speak of; 0 says so without dividing by it.
    const int64_t percentage = from == 0 ? 0 : to * 100 / from;
    return FormatMessage(MessageText(language, MessageId::FileDone),
                         {path, MessageText(language, verb), from, to, percentage});
}

std::string FileFailedLine(Language language, MessageId verb, const std::string& path) {
    // The reason was told when it happened; the line leaves its place empty.
    return FormatMessage(MessageText(language, MessageId::FileFailed),
                         {path, MessageText(language, verb), std::string_view()});
}

std::string ClosingLine(Language language, int64_t processed, int64_t failed) {
    if (failed == 0) return FormatMessage(MessageText(language, MessageId::AllFilesDone), {processed});
    return FormatMessage(MessageText(language, MessageId::SomeFilesFailed), {processed, failed});
}

}  // namespace compressor
