/*
 * Acts as the starting viewer's side of the local socket. Each call opens its own connection and
 * writes one framed request. A raise request is only written, because the running viewer never
 * answers one. A pop-up request then blocks until a whole answer frame arrives or the connection
 * ends, prints the answer's rows and turns its result into an exit code. Error lines are in
 * English or Japanese, following the language given at construction.
 */
#include "InstanceClient.h"

#include "InstanceMessages.h"

namespace eb {

InstanceClient::InstanceClient(QString serverName, Language language)
    : serverName_(std::move(serverName)), language_(language) {}

// Both texts are UTF-8 literals; the language fixed at construction picks one.
QString InstanceClient::Say(const char* english, const char* japanese) const {
    return QString::fromUtf8(language_ == Language::Japanese ? japanese : english);
}

bool InstanceClient::AskToRaise() {
    QLocalSocket socket;
    if (!channel::ConnectTo(socket, serverName_)) return false;
    socket.write(channel::RequestFrame(channel::RaiseRequest{}));
    // The request gets up to the connect timeout to leave before the connection is closed.
    socket.waitForBytesWritten(channel::kConnectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

int InstanceClient::SendPopup(const PopupRequest& request, QTextStream& out, QTextStream& err) {
    QLocalSocket socket;
    if (!channel::ConnectTo(socket, serverName_)) {
        err << Say("Varnelwick EB Player is not running", "Varnelwick EB Player は起動していません") << Qt::endl;
        return 2;
    }
    socket.write(channel::RequestFrame(request));
    // A lookup may take long (a full-text search the user can cancel), so
    // the answer is awaited for as long as the viewer keeps the connection.
    QByteArray payload;
    channel::FrameState state;
    // The loop ends on a complete or oversized frame, or when waitForReadyRead fails because the
    // viewer closed the connection; there is no timeout. Any state but Complete leads to the
    // no-answer message.
    while ((state = channel::TakeFrame(socket, channel::kMaxAnswerBytes, payload)) ==
               channel::FrameState::Incomplete &&
           socket.waitForReadyRead(-1)) {
    }
    const std::optional<PopupAnswer> answer =
        state == channel::FrameState::Complete ? channel::ParseAnswer(payload) : std::nullopt;
    if (!answer) {
        err << Say("Varnelwick EB Player did not answer the pop-up request",
                   "Varnelwick EB Player からポップアップ検索の応答がありませんでした")
            << Qt::endl;
        return 2;
    }
    // Rows are printed before the result is checked, so an Off answer still prints whatever rows
    // it carried, followed by its error line.
    for (const QString& row : answer->rows) out << row << '\n';
    out.flush();
    switch (answer->result) {
    case PopupAnswer::Found:
        return 0;
    case PopupAnswer::NotFound:
        return 1;
    case PopupAnswer::Off:
        break;
    }
    err << Say("pop-up lookups are off in Varnelwick EB Player", "Varnelwick EB Player のポップアップ検索は無効です")
        << Qt::endl;
    return 2;
}

}  // namespace eb
