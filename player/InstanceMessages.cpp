/*
 * Gives the socket name and screen rectangles that both ends agree on, and encodes and decodes the
 * frames they exchange. Every message is a QDataStream payload that starts with a mark, a version
 * and a kind, and is wrapped in a length prefix. RequestFrame and AnswerFrame build frames through
 * Message. TakeFrame cuts one payload off a socket, and ParseRequest or ParseAnswer then read it
 * through ReadHeader and a body reader. Whole refuses any payload that failed to read or has bytes
 * left over.
 */
#include "InstanceMessages.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QtEndian>

namespace eb {

QString InstanceServerName() {
    // The name is found from the user's number alone, not from the
    // environment, so that every process of the user meets the same viewer:
    // a desktop shortcut, a script over ssh, a job started by a timer.
    const uid_t user = getuid();
    const QString runtime = QStringLiteral("/run/user/%1").arg(user);
    struct stat folder;
    // The runtime folder is used only if it exists, is a directory and belongs to this user;
    // otherwise the temporary folder is used. For user 1000 the candidate folder is
    // /run/user/1000.
    const bool ownRuntime = stat(QFile::encodeName(runtime).constData(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
                            folder.st_uid == user;
    return QDir(ownRuntime ? runtime : QDir::tempPath()).filePath(QStringLiteral("Varnelwick EB Player-%1").arg(user));
}

std::optional<QRect> PopupRect(qint64 x, qint64 y, qint64 width, qint64 height) {
    // A QRect keeps its last column and row, one before the edge.
    const auto fits = [](qint64 start, qint64 length) {
        // The last edge at start + length - 1 must stay within int as well. With x = INT_MIN and
        // width 0 that edge would be INT_MIN - 1, so the place is refused.
        return length >= 0 && start >= INT_MIN && start + length <= INT_MAX && start + length - 1 >= INT_MIN;
    };
    if (!fits(x, width) || !fits(y, height)) return std::nullopt;
    return QRect(int(x), int(y), int(width), int(height));
}

}  // namespace eb

namespace eb::channel {
namespace {

constexpr quint32 kMark = 0x56454250;  // "VEBP"
// A reader refuses any other version, so both ends must carry the same number.
constexpr quint16 kVersion = 1;
// The stream format is pinned so that both ends encode strings and numbers the same way, whatever
// Qt library each one runs.
constexpr auto kStreamVersion = QDataStream::Qt_6_0;

// These numbers travel on the wire, so each kind must keep its value.
enum class Kind : quint8 { Raise = 1, Popup = 2, Answer = 3 };

// The prefix is the payload size in big-endian order: a 300-byte payload gets the bytes 00 00 01
// 2C in front.
QByteArray Framed(const QByteArray& payload) {
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}

template <typename Body>
QByteArray Message(Kind kind, Body body) {
    // The header takes 7 bytes: a 4-byte mark, a 2-byte version and a 1-byte kind. The body
    // follows it.
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kMark << kVersion << quint8(kind);
    body(out);
    return Framed(payload);
}

void Write(QDataStream& out, const PopupRequest& request) {
    // With no rect the flag is 0 and the coordinates are written as zeros, so the layout stays
    // fixed. The field order must match ReadPopup exactly.
    const QRect rect = request.rect.value_or(QRect());
    out << quint8(request.rect.has_value()) << qint32(rect.x()) << qint32(rect.y()) << qint32(rect.width())
        << qint32(rect.height()) << QString::fromStdU16String(request.entry.bookName)
        << quint32(request.entry.contentOffset) << QString::fromStdU16String(request.entry.lookUpText)
        << qint32(request.entry.lookUpMode);
}

std::optional<PopupRequest> ReadPopup(QDataStream& in) {
    quint8 hasRect = 0;
    qint32 x = 0, y = 0, width = 0, height = 0, mode = 0;
    quint32 offset = 0;
    QString book, text;
    in >> hasRect >> x >> y >> width >> height >> book >> offset >> text >> mode;
    PopupRequest request;
    // Only a flag of 1 makes the coordinates count. A flag above 1, or coordinates PopupRect
    // refuses, reject the whole message.
    if (hasRect == 1) request.rect = PopupRect(x, y, width, height);
    if (hasRect > 1 || (hasRect == 1 && !request.rect)) return std::nullopt;
    request.entry = {book.toStdU16String(), offset, text.toStdU16String(), mode};
    return request;
}

std::optional<PopupAnswer> ReadAnswer(QDataStream& in, qsizetype payloadSize) {
    quint8 result = 0;
    quint32 count = 0;
    in >> result >> count;
    // Every row takes at least its 4-byte length: a count beyond what is
    // left is a lie, refused before anything is made for it.
    const qint64 left = payloadSize - in.device()->pos();
    if (result > PopupAnswer::Off || in.status() != QDataStream::Ok || count > left / 4) return std::nullopt;
    PopupAnswer answer{PopupAnswer::Result(result), {}};
    answer.rows.reserve(count);
    // Reading stops at the first failed row, and Whole then refuses the answer.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString row;
        in >> row;
        answer.rows.append(row);
    }
    return answer;
}

// The message's kind, after its mark and version were found right.
std::optional<Kind> ReadHeader(QDataStream& in) {
    quint32 mark = 0;
    quint16 version = 0;
    quint8 kind = 0;
    in >> mark >> version >> kind;
    // The kind is not checked here: an unknown value leaves the callers with no message.
    if (in.status() != QDataStream::Ok || mark != kMark || version != kVersion) return std::nullopt;
    return Kind(kind);
}

// `message` when the stream read it whole and exactly.
template <typename T>
std::optional<T> Whole(const QDataStream& in, std::optional<T> message) {
    // atEnd makes trailing bytes fail as surely as missing ones.
    if (in.status() != QDataStream::Ok || !in.atEnd()) return std::nullopt;
    return message;
}

}  // namespace

QByteArray RequestFrame(const Request& request) {
    if (const auto* popup = std::get_if<PopupRequest>(&request))
        return Message(Kind::Popup, [&](QDataStream& out) { Write(out, *popup); });
    // A raise request carries only the header.
    return Message(Kind::Raise, [](QDataStream&) {});
}

QByteArray AnswerFrame(const PopupAnswer& answer) {
    return Message(Kind::Answer, [&](QDataStream& out) {
        // The row count goes before the rows, which is what ReadAnswer's size check relies on.
        out << quint8(answer.result) << quint32(answer.rows.size());
        for (const QString& row : answer.rows) out << row;
    });
}

std::optional<Request> ParseRequest(const QByteArray& payload) {
    QDataStream in(payload);
    in.setVersion(kStreamVersion);
    const std::optional<Kind> kind = ReadHeader(in);
    std::optional<Request> request;
    if (kind == Kind::Raise) {
        request = RaiseRequest{};
    } else if (kind == Kind::Popup) {
        // Any other kind, or a bad body, leaves the request empty.
        if (auto popup = ReadPopup(in)) request = std::move(*popup);
    }
    return Whole(in, std::move(request));
}

std::optional<PopupAnswer> ParseAnswer(const QByteArray& payload) {
    QDataStream in(payload);
    in.setVersion(kStreamVersion);
    // A missing header also differs from Answer, so it is refused as well.
    if (ReadHeader(in) != Kind::Answer) return std::nullopt;
    return Whole(in, ReadAnswer(in, payload.size()));
}

FrameState TakeFrame(QIODevice& device, uint32_t maxBytes, QByteArray& payload) {
    char prefix[4];
    // peek leaves the bytes in the device, so a partial prefix waits there for the rest.
    if (device.peek(prefix, sizeof prefix) < qint64(sizeof prefix)) return FrameState::Incomplete;
    const quint32 size = qFromBigEndian<quint32>(prefix);
    // The size is checked before waiting for the body, so an announcement beyond maxBytes fails at
    // once and nothing is buffered for it.
    if (size > maxBytes) return FrameState::Oversized;
    // Nothing is consumed until the prefix and the whole body are both available.
    if (device.bytesAvailable() < qint64(sizeof prefix) + size) return FrameState::Incomplete;
    device.skip(sizeof prefix);
    payload = device.read(size);
    return FrameState::Complete;
}

bool ConnectTo(QLocalSocket& socket, const QString& serverName) {
    socket.connectToServer(serverName);
    // Waits at most kConnectTimeoutMs for the listener to accept.
    return socket.waitForConnected(kConnectTimeoutMs);
}

}  // namespace eb::channel
