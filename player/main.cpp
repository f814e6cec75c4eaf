// The viewer: one main window per user, the settings read at start and
// written when it closes (also when the session ends with a signal).
// Started again, it brings the running one to the front; with --popup it
// asks the running one for a pop-up lookup and prints what it found.
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QSettings>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include "BuildVersion.h"
#include "FrameSettings.h"
#include "InstanceClient.h"
#include "InstanceServer.h"
#include "MainFrame.h"
#include "PlayerArguments.h"
#include "SampleBooks.h"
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
// A refusal during a pop-up lookup is shown without waiting for the user:
// the program that asked is waiting for the answer.
void BeginPopups(eb::MainFrame& frame, eb::InstanceServer& server, eb::SelectionWatcher& selection,
                 eb::MessageBoxNotifier& notifier) {
    const auto popUp = [&frame, &notifier](const eb::PopupRequest& request) {
        notifier.SetModeless(true);
        const eb::PopupAnswer answer = frame.PopUp(request);
        notifier.SetModeless(false);
        return answer;
    };
    server.popupRequested = popUp;
    QObject::connect(&selection, &eb::SelectionWatcher::lookUpRequested, &frame, [popUp](const QString& word) {
        popUp({std::nullopt, {u"", 0, word.toStdU16String(), 0}});
    });
    selection.Start();
    QObject::connect(&frame, &eb::MainFrame::closing, &frame, [&server, &selection] {
        selection.Stop();
        server.popupRequested = nullptr;
    });
}

// Listens for later starts; true when another viewer already runs and has
// been asked to come to the front instead.
bool HandedOver(eb::InstanceServer& server, QTextStream& err) {
    const eb::InstanceServer::ListenResult listening = server.Listen();
    if (listening == eb::InstanceServer::ListenResult::AnotherInstance) return eb::InstanceClient().AskToRaise();
    // The viewer still works; later starts just do not find this one.
    if (listening == eb::InstanceServer::ListenResult::Failed)
        err << "VarnelwickEBPlayer: " << server.errorString() << "\n";
    return false;
}

// --lookup: the word looked up as if typed into the search word box and
// searched, in the book and with the method asked for (or those selected).
void LookUpAtStart(eb::MainFrame& frame, const eb::BookmarkEntry& entry) {
    if (frame.ActiveView()->RunRequest(entry) != eb::Status::Ok) return;
    if (QComboBox* box = frame.controls().searchBox) box->setEditText(QString::fromStdU16String(entry.lookUpText));
}

// A start that takes a picture has no one to answer a message box: each
// box's text goes to stderr and the box is dismissed, rather than waiting
// for ever. A box that is not just information (a book that is missing, a
// lookup refused) makes the run end with 1.
class UnattendedAnswers {
public:
    explicit UnattendedAnswers(QTextStream& err) {
        QObject::connect(&timer_, &QTimer::timeout, [this, &err] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            const auto* box = qobject_cast<QMessageBox*>(modal);
            err << "VarnelwickEBPlayer: " << modal->windowTitle() << ": " << (box ? box->text() : QString()) << "\n";
            err.flush();
            modal->hide();
            const bool information =
                box && (box->icon() == QMessageBox::Information || box->icon() == QMessageBox::NoIcon);
            if (!information) failed_ = true;
        });
        timer_.start(50);
    }
    bool failed() const { return failed_; }

private:
    QTimer timer_;
    bool failed_ = false;
};

// --screenshot: the main window as it is drawn once the start-up work is
// done. Exit status 0 when the picture was written and nothing went wrong
// on the way.
int SaveScreenshot(eb::MainFrame& frame, const QString& file, const UnattendedAnswers& answers, QTextStream& err) {
    QApplication::processEvents();
    if (!frame.grab().save(file, "PNG")) {
        err << "VarnelwickEBPlayer: cannot write " << file << "\n";
        return 1;
    }
    return answers.failed() ? 1 : 0;
}

void DeclareOptions(QCommandLineParser& parser) {
    parser.addOptions({{{"h", "help"}, "Show this help."}, {"version", "Show the version."}});
    eb::DeclarePlayerOptions(parser);
}

// --help, --version and --popup only answer on the terminal: they need no
// display, so that they work for a script over ssh or on a console too.
// Qt's own options (-platform, -display) are still among the arguments here;
// they do not hide these three.
bool AnswersOnTerminal(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    DeclareOptions(parser);
    parser.parse(arguments);
    return parser.isSet("help") || parser.isSet("version") || parser.isSet("popup");
}

}  // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QCoreApplication> application = AnswersOnTerminal(argc, argv)
                                                              ? std::make_unique<QCoreApplication>(argc, argv)
                                                              : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName("Varnelwick EB Player");
    QCoreApplication::setOrganizationName("Varnelwick Software");
    QTextStream out(stdout);
    QTextStream err(stderr);

    const eb::Language language = eb::UserLanguage();
    QCommandLineParser parser;
    DeclareOptions(parser);
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "VarnelwickEBPlayer: " << parser.errorText() << "\n";
        return 2;
    }
    if (parser.isSet("help")) {
        out << parser.helpText();
        return 0;
    }
    if (parser.isSet("version")) {
        out << QString::fromStdString(VersionLine("VarnelwickEBPlayer")) << "\n";
        return 0;
    }
    const eb::PlayerArguments arguments = eb::ReadPlayerArguments(parser, language);
    if (!arguments.error.isEmpty()) {
        err << "VarnelwickEBPlayer: " << arguments.error << "\n";
        return 2;
    }
    if (arguments.popup) return eb::InstanceClient().SendPopup(*arguments.popup, out, err);

    // A start that only takes a picture runs beside the user's viewer: it
    // neither hands over to it nor answers later starts and pop-up requests.
    const bool serving = !arguments.screenshot;
    eb::InstanceServer server;
    if (serving && HandedOver(server, err)) return 0;
    std::optional<UnattendedAnswers> unattended;
    if (arguments.screenshot) unattended.emplace(err);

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
    if (serving && session.settings.options.popup) BeginPopups(frame, server, selection, notifier);

    eb::ApplyWindowPlacement(frame, session.settings.window);
    frame.NewDocumentWindow();
    frame.show();
    if (arguments.scanDir) frame.ScanFolder(*arguments.scanDir);
    // A first start that only takes a picture has no one to read the note.
    else if (eb::RegisterSampleBooks(frame, session, eb::ProgramDirectory()) && !arguments.screenshot)
        eb::TellAboutSampleBooks(frame, language);
    if (arguments.lookup) LookUpAtStart(frame, *arguments.lookup);
    // Ends without closing the frame, which would save the off-screen
    // window's place as the user's.
    if (arguments.screenshot) return SaveScreenshot(frame, *arguments.screenshot, *unattended, err);
    return QApplication::exec();
}
