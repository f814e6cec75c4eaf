#include "InstanceServer.h"

#include <QLockFile>

namespace eb {
namespace {

// Two viewers started at the same moment must not both find the name free:
// the check and the taking of it happen under a lock file.
constexpr int kLockTimeoutMs = 5000;

void Drop(QLocalSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

}  // namespace

InstanceServer::InstanceServer(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::Accept);
}

InstanceServer::ListenResult InstanceServer::Listen() {
    QLockFile lock(serverName_ + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockTimeoutMs)) {
        error_ = QStringLiteral("cannot lock %1").arg(lock.fileName());
        return ListenResult::Failed;
    }
    if (QLocalSocket probe; channel::ConnectTo(probe, serverName_)) return ListenResult::AnotherInstance;
    // Nobody answers: whatever file has the name is a leftover.
    QLocalServer::removeServer(serverName_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(serverName_)) {
        error_ = server_.errorString();
        return ListenResult::Failed;
    }
    return ListenResult::Listening;
}

void InstanceServer::Accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        Read(socket);
    }
}

// One request a connection: once it is whole the connection is read no more.
void InstanceServer::Read(QLocalSocket* socket) {
    QByteArray payload;
    switch (channel::TakeFrame(*socket, channel::kMaxRequestBytes, payload)) {
    case channel::FrameState::Incomplete:
        return;
    case channel::FrameState::Oversized:
        Drop(socket);
        return;
    case channel::FrameState::Complete:
        break;
    }
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    std::optional<channel::Request> request = channel::ParseRequest(payload);
    if (!request) {
        Drop(socket);
        return;
    }
    // A raise is not answered: its asker only needed to find somebody here.
    if (std::holds_alternative<channel::RaiseRequest>(*request)) socket->disconnectFromServer();
    queue_.push_back({socket, std::move(*request)});
    ServeLater();
}

void InstanceServer::ServeLater() {
    QMetaObject::invokeMethod(this, &InstanceServer::ServeNext, Qt::QueuedConnection);
}

// A handler may keep the event loop going while it looks a word up; the
// requests that arrive meanwhile wait in the queue for it to return.
void InstanceServer::ServeNext() {
    if (serving_ || queue_.empty()) return;
    Pending next = std::move(queue_.front());
    queue_.pop_front();
    serving_ = true;
    // The handler's event loop may close the viewer and this server with
    // it: the handler runs from a copy, and nothing here is touched after.
    const QPointer<InstanceServer> alive(this);
    if (const auto* popup = std::get_if<PopupRequest>(&next.request)) {
        const auto handler = popupRequested;
        const PopupAnswer answer = handler ? handler(*popup) : PopupAnswer{PopupAnswer::Off, {}};
        if (!alive) return;
        // The asker may have given up meanwhile.
        if (next.socket) {
            next.socket->write(channel::AnswerFrame(answer));
            next.socket->disconnectFromServer();
        }
    } else if (const auto handler = raiseRequested) {
        handler();
        if (!alive) return;
    }
    serving_ = false;
    ServeLater();
}

}  // namespace eb
