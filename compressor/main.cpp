// VarnelwickEBCompressor: compresses book data files into the form the viewer
// reads in their place, and back. Given only names (or nothing) it opens its
// window with those names in the list; with an option it runs without one.
#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "AboutBox.h"
#include "CommandLine.h"
#include "CompressorDialog.h"

namespace {

// The language of the run, for the one message Qt's start-up may need.
compressor::Language startupLanguage = compressor::Language::English;

int NoDisplay() {
    std::cerr << "VarnelwickEBCompressor: "
              << compressor::MessageText(startupLanguage, compressor::MessageId::NoDisplay) << "\n";
    return compressor::kExitUsage;
}

// Qt ends the program when no platform plugin starts (a DISPLAY that cannot
// be reached): the user is told what to do instead, and the plugins' own
// account of it is left out.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) std::_Exit(NoDisplay());
    if (std::string_view(context.category ? context.category : "").starts_with("qt.qpa")) return;
    std::cerr << qFormatLogMessage(type, context, message).toStdString() << "\n";
}

bool DisplayNamed() {
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(variable)) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const compressor::Language language = compressor::UserLanguage();
    compressor::PosixFileSystem files;
    const auto names = compressor::WindowNames(arguments);
    if (!names) return compressor::RunCommandLine(arguments, std::cout, std::cerr, language, files);

    startupLanguage = language;
    if (!DisplayNamed()) return NoDisplay();
    qInstallMessageHandler(StartupMessages);
    QApplication application(argc, argv);
    qInstallMessageHandler(nullptr);
    application.setWindowIcon(compressor::ProgramIcon());
    compressor::CompressorDialog window(
        {.files = files, .language = language, .jobs = std::max(1u, std::thread::hardware_concurrency())});
    window.AddNames(*names);
    window.show();
    return application.exec();
}
