#pragma once
#include <cstdint>
#include <optional>
#include <variant>

#include <QByteArray>
#include <QIODevice>
#include <QLocalSocket>

#include "InstanceChannel.h"

// The messages between a starting viewer (or `--popup`) and the running
// one. Each is a frame: its length as a 32-bit big-endian number, then that
// many bytes written by QDataStream, beginning with a mark and the format's
// version so that a stranger or a later viewer is recognised and refused.
namespace eb::channel {

// A request holds at most two short texts; an answer a whole candidate list.
inline constexpr uint32_t kMaxRequestBytes = 64 * 1024;
inline constexpr uint32_t kMaxAnswerBytes = 16 * 1024 * 1024;

// How long a start waits for the running viewer to take its call.
inline constexpr int kConnectTimeoutMs = 2000;

struct RaiseRequest {
    bool operator==(const RaiseRequest&) const = default;
};
using Request = std::variant<RaiseRequest, PopupRequest>;

QByteArray RequestFrame(const Request& request);
QByteArray AnswerFrame(const PopupAnswer& answer);

// The message a frame's bytes hold; none when they are not one this
// version writes (unknown mark, version or kind, bad values, too short or
// too long).
std::optional<Request> ParseRequest(const QByteArray& payload);
std::optional<PopupAnswer> ParseAnswer(const QByteArray& payload);

enum class FrameState { Incomplete, Complete, Oversized };
// Takes the first frame's bytes out of `device` once all of them have
// arrived; a frame announcing more than `maxBytes` is Oversized and nothing
// is taken.
FrameState TakeFrame(QIODevice& device, uint32_t maxBytes, QByteArray& payload);

// Whether somebody listens at `serverName`; `socket` is then connected.
bool ConnectTo(QLocalSocket& socket, const QString& serverName);

}  // namespace eb::channel
