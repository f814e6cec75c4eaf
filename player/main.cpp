// The viewer: one main window per user, the settings read at start and
// written when it closes (also when the session ends with a signal).
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <QSocketNotifier>

#include "FrameSettings.h"
#include "MainFrame.h"
#include "SettingsDirectory.h"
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

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Varnelwick EB Player");
    QApplication::setOrganizationName("Varnelwick Software");

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption settingsDir("settings-dir", "Keep options.ini, bookmarks.ini and gaijicache.dat in DIR.",
                                         "DIR");
    const QCommandLineOption scan("scan", "Find the books below DIR at start, as the rescan command does.", "DIR");
    parser.addOptions({settingsDir, scan});
    parser.process(application);

    std::optional<std::filesystem::path> given;
    if (parser.isSet(settingsDir)) given = parser.value(settingsDir).toStdString();
    eb::MessageBoxNotifier notifier;
    eb::ViewerSession session(eb::ChooseSettingsDirectory(given, eb::ProgramDirectory()), notifier);
    QSettings layout("Varnelwick Software", "Varnelwick EB Player");
    eb::MainFrame frame(session, layout);
    notifier.SetParent(&frame);
    CloseOnSignals(frame);
    eb::ApplyWindowPlacement(frame, session.settings.window);
    frame.NewDocumentWindow();
    frame.show();
    if (parser.isSet(scan)) frame.ScanFolder(parser.value(scan));
    return application.exec();
}
