// A running viewer's server and the later starts that call it, all in this
// process: each client runs on a thread of its own, because it blocks until
// the server (on this thread's event loop) has answered.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <functional>
#include <future>

#include "InstanceClient.h"
#include "InstanceMessages.h"
#include "InstanceServer.h"

namespace {

using eb::InstanceServer;
using eb::PopupAnswer;
using eb::PopupRequest;
using namespace std::chrono_literals;

// Keeps this thread's event loop going until `done` holds or 10 seconds
// passed; whether it held.
bool ServeUntil(const std::function<bool()>& done) {
    // The loop gives the event loop slices of at most 5 ms and reads the clock between them, so a
    // condition that never holds costs about 10 seconds instead of hanging the test.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Checked once more after the loop, so a condition that became true during the last slice
    // still counts as held.
    return done();
}

// Runs `work` on a thread of its own while this thread serves.
template <typename Work>
auto BesideTheServer(Work work) {
    // std::launch::async forces a real thread: a deferred task would run inside get() on this
    // thread and block the event loop the server answers on. wait_for(0ms) only polls, so serving
    // never stalls. If the work has not finished within 10 seconds, get() then blocks until it
    // does.
    auto result = std::async(std::launch::async, std::move(work));
    ServeUntil([&] { return result.wait_for(0ms) == std::future_status::ready; });
    return result.get();
}

// The exit code and the texts the client wrote to its output and error streams.
struct Sent {
    int exitCode;
    QString out;
    QString err;
};

// The client is copied into a mutable lambda so the worker thread calls SendPopup on a client of
// its own.
Sent SendPopup(eb::InstanceClient client, const PopupRequest& request) {
    return BesideTheServer([=]() mutable {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        const int exitCode = client.SendPopup(request, outStream, errStream);
        // A QTextStream on a QString buffers its writes, so both streams are flushed before the
        // strings are copied out; otherwise text could be missing from out or err.
        outStream.flush();
        errStream.flush();
        return Sent{exitCode, out, err};
    });
}

// The entry gets an empty book name and zeros in its other fields; only the word and the optional
// rectangle vary between tests.
PopupRequest Request(std::u16string word, std::optional<QRect> rect = std::nullopt) {
    return {rect, {u"", 0, std::move(word), 0}};
}

// What a client sees after writing `bytes`: whether the server closed the
// connection, and what it sent before.
struct Reply {
    bool closed;
    QByteArray bytes;
};

// A failed connect reports {false, {}}. A socket already unconnected counts as closed without
// waiting. readAll after the close still returns what the server sent before it, which the
// malformed-message test expects to be empty.
Reply WriteRaw(const QString& serverName, const QByteArray& bytes) {
    QLocalSocket socket;
    if (!eb::channel::ConnectTo(socket, serverName)) return {false, {}};
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    const bool closed = socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(5000);
    return {closed, socket.readAll()};
}

// A socket file nobody listens at, as a viewer that was killed leaves it.
void LeaveStaleSocket(const QString& path) {
    // bind creates the socket file, but nothing calls listen, and closing the descriptor leaves
    // the file behind, so connecting to this path finds no server. A failing ASSERT returns from
    // this function early.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name must be strictly shorter than sun_path so that the zeroed address keeps a
    // terminating zero after the copied bytes.
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    memcpy(address.sun_path, name.constData(), name.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

// Members are initialised in declaration order: the temporary folder exists before name_ is built
// from it, and server_ is built from name_. Each test gets a fresh folder, so no socket name is
// shared between tests. server_ does not listen until a test calls Listen.
class InstanceChannel : public testing::Test {
protected:
    eb::InstanceClient Client(eb::Language language = eb::Language::English) const {
        return eb::InstanceClient(name_, language);
    }

    QTemporaryDir folder_;
    const QString name_ = folder_.filePath(QStringLiteral("viewer"));
    InstanceServer server_{name_};
};

TEST_F(InstanceChannel, ALaterStartAsksTheRunningViewerToComeToTheFront) {
    int raised = 0;
    server_.raiseRequested = [&] { ++raised; };
    // errorString is printed only when the assertion fails, to show why listening did not work.
    ASSERT_EQ(server_.Listen(), InstanceServer::ListenResult::Listening) << server_.errorString().toStdString();
    // Other users on the machine cannot call it.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    // Masking with the group and other bits must leave nothing, so the socket file's permissions
    // grant access to its owner alone.
    EXPECT_EQ(QFileInfo(name_).permissions() & others, QFile::Permissions());

    // A second server on the same name must report AnotherInstance rather than take the name over.
    InstanceServer later(name_);
    EXPECT_EQ(later.Listen(), InstanceServer::ListenResult::AnotherInstance);
    // AskToRaise blocks until it has an answer, so it runs beside the server.
    EXPECT_TRUE(BesideTheServer([client = Client()]() mutable { return client.AskToRaise(); }));
    // Waiting for the counter instead of checking it once allows the handler to run on events that
    // are processed after the client already returned.
    EXPECT_TRUE(ServeUntil([&] { return raised == 1; }));
}

// The handler captures answer by reference, so each case only sets answer and the next request
// gets it.
TEST_F(InstanceChannel, PopupRequestsAreAnsweredWithTheCandidateRowsAndAnExitCode) {
    std::vector<PopupRequest> received;
    PopupAnswer answer;
    server_.popupRequested = [&](const PopupRequest& request) {
        received.push_back(request);
        return answer;
    };
    ASSERT_EQ(server_.Listen(), InstanceServer::ListenResult::Listening);

    // Exit code 0 goes with Found and prints each row on its own line, 1 with NotFound and prints
    // nothing, and 2 with Off and writes a message to err. The rectangles include a negative x and
    // none at all, and the received request must equal the sent one.
    const struct {
        PopupRequest request;
        PopupAnswer answer;
        Sent expected;
    } cases[] = {
        {{QRect(-10, 20, 300, 200), {u"Book A", 0, u"apple", 2}},
         {PopupAnswer::Found, {"Book A\tapple", "Book B\tapple pie"}},
         {0, "Book A\tapple\nBook B\tapple pie\n", ""}},
        {{std::nullopt, {u"", 0, u"食べる", 0}}, {PopupAnswer::NotFound, {}}, {1, "", ""}},
        {Request(u"apple"), {PopupAnswer::Off, {}}, {2, "", "pop-up lookups are off in Varnelwick EB Player\n"}},
    };
    for (const auto& [request, given, expected] : cases) {
        received.clear();
        answer = given;
        const Sent sent = SendPopup(Client(), request);
        // On a mismatch the answer's result is printed as a number.
        EXPECT_EQ(sent.exitCode, expected.exitCode) << int(given.result);
        EXPECT_EQ(sent.out, expected.out);
        EXPECT_EQ(sent.err, expected.err);
        EXPECT_EQ(received, std::vector{request});
    }
}

// No popupRequested handler is set, so the server answers as Off. The message comes out in
// Japanese because it follows the client's language.
TEST_F(InstanceChannel, WithoutAPopupHandlerPopupsAreOff) {
    ASSERT_EQ(server_.Listen(), InstanceServer::ListenResult::Listening);
    const Sent sent = SendPopup(Client(eb::Language::Japanese), Request(u"apple"));
    EXPECT_EQ(sent.exitCode, 2);
    EXPECT_EQ(sent.err, "Varnelwick EB Player のポップアップ検索は無効です\n");
}

// Listen is never called here, so nothing answers at name_: AskToRaise fails and the pop-up ends
// with exit code 2.
TEST_F(InstanceChannel, WithoutARunningViewerNothingAnswers) {
    eb::InstanceClient client = Client();
    EXPECT_FALSE(client.AskToRaise());
    const Sent sent = SendPopup(client, Request(u"apple"));
    EXPECT_EQ(sent.exitCode, 2);
    EXPECT_EQ(sent.out, "");
    EXPECT_EQ(sent.err, "Varnelwick EB Player is not running\n");
}

// A served pop-up after Listen shows that the new server really took over the stale socket name.
TEST_F(InstanceChannel, ASocketFileLeftByAKilledViewerDoesNotBlockANewStart) {
    LeaveStaleSocket(name_);
    ASSERT_TRUE(QFileInfo::exists(name_));
    server_.popupRequested = [](const PopupRequest&) { return PopupAnswer{PopupAnswer::Found, {"B\tw"}}; };
    ASSERT_EQ(server_.Listen(), InstanceServer::ListenResult::Listening) << server_.errorString().toStdString();
    EXPECT_EQ(SendPopup(Client(), Request(u"w")).exitCode, 0);
}

TEST_F(InstanceChannel, ANameThatCannotBeTakenIsAFailureNotAnotherInstance) {
    // The parent folder does not exist, so the socket cannot be created. That is reported as
    // Failed, with a reason, and not as AnotherInstance.
    InstanceServer nowhere(folder_.filePath(QStringLiteral("missing/viewer")));
    EXPECT_EQ(nowhere.Listen(), InstanceServer::ListenResult::Failed);
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

// Byte surgery on a well-formed pop-up request: its frame is the length (4
// bytes), the mark (4), the version (2), the kind (1), the rectangle's flag
// (1) and numbers (4 × 4), then the book name's length (4) ...
QByteArray Mutated(const std::function<void(QByteArray&)>& change) {
    // Byte offsets in this frame: length 0, mark 4, version 8 (two bytes, so byte 9 is its low
    // byte), kind 10, rectangle flag 11, x 12, y 16, width 20, height 24, then the book name's
    // length at 28.
    QByteArray frame = eb::channel::RequestFrame(PopupRequest{QRect(1, 2, 3, 4), {u"B", 0, u"w", 1}});
    change(frame);
    return frame;
}

// Writes four bytes, so `at + 4` must stay within the frame.
void SetBigEndian(QByteArray& frame, qsizetype at, quint32 value) { qToBigEndian(value, frame.data() + at); }

// The length prefix counts the bytes after itself, so it is reset to size − 4 (a 40-byte frame
// gets 36). A frame resized this way is then wrong only in its content, never in its prefix.
void Resize(QByteArray& frame, qsizetype size) {
    frame.resize(size);
    SetBigEndian(frame, 0, quint32(size - 4));
}

TEST_F(InstanceChannel, AMalformedMessageClosesItsConnectionAndTheServerServesOn) {
    int handled = 0;
    server_.popupRequested = [&](const PopupRequest&) {
        ++handled;
        return PopupAnswer{PopupAnswer::Found, {}};
    };
    ASSERT_EQ(server_.Listen(), InstanceServer::ListenResult::Listening);

    // quint32(-1) puts −1 into the signed width. 0x7FFFFFFE as x leaves no room for x plus the
    // width of 3 within int. The book-name length at 28 claims far more text than the frame holds.
    const std::pair<const char*, QByteArray> cases[] = {
        {"length beyond the limit", QByteArray::fromHex("00100001")},
        {"unknown mark", Mutated([](QByteArray& f) { f[4] = 'X'; })},
        {"later version", Mutated([](QByteArray& f) { f[9] = 2; })},
        {"unknown kind", Mutated([](QByteArray& f) { f[10] = 9; })},
        {"an answer sent as a request", Mutated([](QByteArray& f) { f[10] = 3; })},
        {"rectangle flag neither 0 nor 1", Mutated([](QByteArray& f) { f[11] = 7; })},
        {"negative width", Mutated([](QByteArray& f) { SetBigEndian(f, 20, quint32(-1)); })},
        {"right edge beyond the numbers", Mutated([](QByteArray& f) { SetBigEndian(f, 12, 0x7FFFFFFE); })},
        {"text longer than the frame", Mutated([](QByteArray& f) { SetBigEndian(f, 28, 0x7FFFFFF0); })},
        {"cut short", Mutated([](QByteArray& f) { Resize(f, f.size() - 1); })},
        {"a byte too many", Mutated([](QByteArray& f) { Resize(f, f.size() + 1); })},
        {"empty", QByteArray::fromHex("00000000")},
    };
    for (const auto& [name, bytes] : cases) {
        // Each case opens a connection of its own. bytes is copied into the worker's lambda, and
        // name_ is reached by reference.
        const Reply reply = BesideTheServer([&, bytes = bytes] { return WriteRaw(name_, bytes); });
        EXPECT_TRUE(reply.closed) << name;
        EXPECT_EQ(reply.bytes, QByteArray()) << name;
    }
    // The handler ran for none of the malformed frames. A well-formed request afterwards is still
    // answered, so the server kept serving.
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(SendPopup(Client(), Request(u"w")).exitCode, 0);
    EXPECT_EQ(handled, 1);
}

TEST_F(InstanceChannel, AnswersWithLyingCountsAreRefused) {
    const PopupAnswer answer{PopupAnswer::NotFound, {"B\tone", "B\ttwo"}};
    const QByteArray frame = eb::channel::AnswerFrame(answer);
    // mid(4) drops the length prefix, because ParseAnswer takes only the message body.
    EXPECT_EQ(eb::channel::ParseAnswer(frame.mid(4)), answer);

    QByteArray lying = frame.mid(4);
    // 0xFFFFFFFF claims far more rows than the two that follow, so the whole answer must be
    // refused rather than partly read.
    SetBigEndian(lying, 8, 0xFFFFFFFF);  // the row count, after mark, version, kind and result
    EXPECT_EQ(eb::channel::ParseAnswer(lying), std::nullopt);
    QByteArray badResult = frame.mid(4);
    // A result byte the parser does not accept makes the whole answer invalid.
    badResult[7] = 3;
    EXPECT_EQ(eb::channel::ParseAnswer(badResult), std::nullopt);
}

// The handler keeps the event loop going (as a lookup with a progress
// window does) while a second request comes in: that one waits its turn.
TEST_F(InstanceChannel, RequestsWaitWhileAHandlerKeepsTheEventLoopGoing) {
    // secondWritten is atomic because the second client's thread sets it while this thread polls
    // it. depth counts the handler calls in progress, and deepest records the highest value, so 1
    // means the second request never ran inside the first.
    std::atomic<bool> secondWritten = false;
    std::future<Reply> second;
    std::vector<std::u16string> order;
    int depth = 0, deepest = 0;
    server_.popupRequested = [&](const PopupRequest& request) {
        deepest = std::max(deepest, ++depth);
        order.push_back(request.entry.lookUpText);
        if (order.size() == 1) {
            // Only the first request starts the second client. The handler then serves until that
            // client has written and 200 ms more, which gives the server every chance to dispatch
            // the second request too early.
            second = std::async(std::launch::async, [&] {
                QLocalSocket socket;
                eb::channel::ConnectTo(socket, name_);
                socket.write(eb::channel::RequestFrame(Request(u"two")));
                socket.waitForBytesWritten(5000);
                secondWritten = true;
                // The reply is read once the server closes the connection. closed is reported as
                // true whatever happened, so only the bytes are checked.
                socket.waitForDisconnected(10000);
                return Reply{true, socket.readAll()};
            });
            ServeUntil([&] { return secondWritten.load(); });
            QElapsedTimer clock;
            clock.start();
            ServeUntil([&] { return clock.elapsed() > 200; });
        }
        --depth;
        return PopupAnswer{PopupAnswer::Found, {QString::fromStdU16String(request.entry.lookUpText)}};
    };
    ASSERT_EQ(server_.Listen(), InstanceServer::ListenResult::Listening);

    const Sent first = SendPopup(Client(), Request(u"one"));
    EXPECT_EQ(first.out, "one\n");
    ASSERT_TRUE(second.valid());
    // The second client can only finish while this thread serves, so its future is awaited beside
    // the server.
    const Reply secondReply = BesideTheServer([&] { return second.get(); });
    EXPECT_EQ(eb::channel::ParseAnswer(secondReply.bytes.mid(4)), (PopupAnswer{PopupAnswer::Found, {"two"}}));
    EXPECT_EQ(order, (std::vector<std::u16string>{u"one", u"two"}));
    EXPECT_EQ(deepest, 1);
}

TEST_F(InstanceChannel, AViewerClosedDuringALookupEndsItsServerSafely) {
    // The server is allocated with new, not taken from the fixture, because the handler destroys
    // it: sendPostedEvents carries out the deleteLater right away, during the lookup. A separate
    // name keeps it apart from server_, which never listens here.
    auto* server = new InstanceServer(folder_.filePath(QStringLiteral("closing")));
    const QPointer<InstanceServer> alive(server);
    // The handler still uses what it holds after its event loop closed the
    // viewer.
    server->popupRequested = [server, rows = QStringList{"B\tw"}](const PopupRequest&) {
        server->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return PopupAnswer{PopupAnswer::Found, rows};
    };
    ASSERT_EQ(server->Listen(), InstanceServer::ListenResult::Listening);
    const Sent sent = SendPopup(eb::InstanceClient(server->serverName(), eb::Language::English), Request(u"w"));
    // The QPointer becomes null once the server is destroyed. The client then gets exit code 2 and
    // the did-not-answer message, because no answer arrives.
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(sent.exitCode, 2);
    EXPECT_EQ(sent.err, "Varnelwick EB Player did not answer the pop-up request\n");
}

}  // namespace
