#pragma once
#include <deque>
#include <functional>

#include <QLocalServer>
#include <QPointer>

#include "InstanceChannel.h"
#include "InstanceMessages.h"

namespace eb {

// The running viewer's end of the local socket: later starts ask it to come
// to the front, `--popup` asks it for pop-up lookups. Requests are served
// one at a time in the order they arrived, also while a handler runs a
// lookup that keeps the event loop going; a message that is not one of ours
// (or too long) closes its connection and nothing else.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    enum class ListenResult {
        Listening,
        AnotherInstance,  // a viewer already answers at the name: this start ends
        Failed,           // no socket could be made; errorString() says why
    };

    explicit InstanceServer(QString serverName = InstanceServerName(), QObject* parent = nullptr);

    // Takes the name unless another viewer answers at it. A socket file
    // left behind by a viewer that ended without closing it is removed.
    ListenResult Listen();
    QString errorString() const { return error_; }
    const QString& serverName() const { return serverName_; }

    // A later start asks this viewer to come to the front: the handler
    // restores a minimised main window and raises it.
    std::function<void()> raiseRequested;
    // Looks the word up in the pop-up window and tells what it found.
    // Without a handler every request is answered Off.
    std::function<PopupAnswer(const PopupRequest&)> popupRequested;

private:
    struct Pending {
        QPointer<QLocalSocket> socket;
        channel::Request request;
    };

    void Accept();
    void Read(QLocalSocket* socket);
    void ServeLater();
    void ServeNext();

    const QString serverName_;
    QLocalServer server_;
    QString error_;
    std::deque<Pending> queue_;
    bool serving_ = false;
};

}  // namespace eb
