// Fuzzes the messages of the viewer's local socket: the requests the running
// viewer reads and the answers `--popup` reads, whole and as a stream of
// frames. Beyond surviving any input: whatever is read as a message, written
// again and read back, is the same message.
#include <QBuffer>
#include <cstdint>
#include <cstdlib>

#include "FuzzSeeds.h"
#include "InstanceMessages.h"

namespace {

using namespace eb::channel;

void Check(bool condition) {
    if (!condition) abort();
}

// A frame's bytes without their length.
QByteArray Payload(const QByteArray& frame) { return frame.mid(4); }

void CheckMessages(const QByteArray& payload) {
    if (const std::optional<Request> request = ParseRequest(payload))
        Check(ParseRequest(Payload(RequestFrame(*request))) == request);
    if (const std::optional<eb::PopupAnswer> answer = ParseAnswer(payload))
        Check(ParseAnswer(Payload(AnswerFrame(*answer))) == answer);
}

void WriteSeeds(const std::filesystem::path& directory) {
    const auto write = [&](const std::string& name, const QByteArray& frame) {
        fuzzseeds::Write(directory, name, std::string_view(frame.constData(), size_t(frame.size())));
    };
    write("raise", RequestFrame(RaiseRequest{}));
    write("popup", RequestFrame(eb::PopupRequest{QRect(-10, 20, 300, 200), {u"辞書", 0, u"apple", 2}}));
    write("popup-at-pointer", RequestFrame(eb::PopupRequest{std::nullopt, {u"", 0, u"食べる", 0}}));
    write("answer", AnswerFrame({eb::PopupAnswer::Found, {"Book A\tapple", "Book B\tapple pie"}}));
    write("two-frames", RequestFrame(RaiseRequest{}) + AnswerFrame({eb::PopupAnswer::Off, {}}));
}

}  // namespace

EB_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    CheckMessages(bytes);
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    QByteArray payload;
    while (TakeFrame(stream, kMaxAnswerBytes, payload) == FrameState::Complete) CheckMessages(payload);
    return 0;
}
