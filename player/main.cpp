// The viewer: one main window per user, the settings read at start and
// written when it closes (also when the session ends with a signal).
// Started again, it brings the running one to the front; with --popup it
// asks the running one for a pop-up lookup and prints what it found.
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <QSocketNotifier>
#include <QTextStream>

#include "BuildVersion.h"
#include "FrameSettings.h"
#include "InstanceClient.h"
#include "InstanceServer.h"
#include "MainFrame.h"
#include "PlayerArguments.h"
#include "SelectionWatcher.h"
#include "SettingsDirectory.h"
#include "UserLanguage.h"
#include "ViewerSession.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the main window as its close button does, so a
// logout or a Ctrl+C saves the settings and bookmarks.
void CloseOnSignals(QWidget& frame) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &frame);
    QObject::connect(notifier, &QSocketNotifier::activated, &frame, [&frame] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        frame.close();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Pop-up lookups while "Popup" is on: requests of later starts, and words
// selected in other programs.
void BeginPopups(eb::MainFrame& frame, eb::InstanceServer& server, eb::SelectionWatcher& selection) {
    server.popupRequested = [&frame](const eb::PopupRequest& request) { return frame.PopUp(request); };
    QObject::connect(&selection, &eb::SelectionWatcher::lookUpRequested, &frame, [&frame](const QString& word) {
        frame.PopUp({std::nullopt, {u"", 0, word.toStdU16String(), 0}});
    });
    selection.Start();
    QObject::connect(&frame, &eb::MainFrame::closing, &frame, [&server, &selection] {
        selection.Stop();
        server.popupRequested = nullptr;
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Varnelwick EB Player");
    QApplication::setOrganizationName("Varnelwick Software");
    QTextStream out(stdout);
    QTextStream err(stderr);

    const eb::Language language = eb::UserLanguage();
    QCommandLineParser parser;
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption version("version", "Show the version.");
    parser.addOptions({help, version});
    eb::DeclarePlayerOptions(parser);
    if (!parser.parse(application.arguments())) {
        err << "VarnelwickEBPlayer: " << parser.errorText() << "\n";
        return 2;
    }
    if (parser.isSet(help)) {
        out << parser.helpText();
        return 0;
    }
    if (parser.isSet(version)) {
        out << QString::fromStdString(VersionLine("VarnelwickEBPlayer")) << "\n";
        return 0;
    }
    const eb::PlayerArguments arguments = eb::ReadPlayerArguments(parser, language);
    if (!arguments.error.isEmpty()) {
        err << "VarnelwickEBPlayer: " << arguments.error << "\n";
        return 2;
    }
    if (arguments.popup) return eb::InstanceClient().SendPopup(*arguments.popup, out, err);

    eb::InstanceServer server;
    const eb::InstanceServer::ListenResult listening = server.Listen();
    if (listening == eb::InstanceServer::ListenResult::AnotherInstance) {
        if (eb::InstanceClient().AskToRaise()) return 0;
    } else if (listening == eb::InstanceServer::ListenResult::Failed) {
        // The viewer still works; later starts just do not find this one.
        err << "VarnelwickEBPlayer: " << server.errorString() << "\n";
    }

    std::optional<std::filesystem::path> given;
    if (arguments.settingsDir) given = arguments.settingsDir->toStdString();
    eb::MessageBoxNotifier notifier;
    eb::ViewerSession session(eb::ChooseSettingsDirectory(given, eb::ProgramDirectory()), notifier);
    QSettings layout("Varnelwick Software", "Varnelwick EB Player");
    eb::MainFrame frame(session, layout);
    notifier.SetParent(&frame);
    CloseOnSignals(frame);
    server.raiseRequested = [&frame] {
        if (frame.isMinimized()) frame.showNormal();
        frame.raise();
        frame.activateWindow();
    };
    eb::SelectionWatcher selection;
    if (session.settings.options.popup) BeginPopups(frame, server, selection);

    eb::ApplyWindowPlacement(frame, session.settings.window);
    frame.NewDocumentWindow();
    frame.show();
    if (arguments.scanDir) frame.ScanFolder(*arguments.scanDir);
    return application.exec();
}
