// VarnelwickEBCompressor: compresses book data files into the form the viewer
// reads in their place, and back. Given only names (or nothing) it opens its
// window with those names in the list; with an option it runs without one.
#include <QApplication>

#include <algorithm>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "AboutBox.h"
#include "CommandLine.h"
#include "CompressorDialog.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const compressor::Language language = compressor::UserLanguage();
    compressor::PosixFileSystem files;
    const auto names = compressor::WindowNames(arguments);
    if (!names) return compressor::RunCommandLine(arguments, std::cout, std::cerr, language, files);

    QApplication application(argc, argv);
    application.setWindowIcon(compressor::ProgramIcon());
    compressor::CompressorDialog window(
        {.files = files, .language = language, .jobs = std::max(1u, std::thread::hardware_concurrency())});
    window.AddNames(*names);
    window.show();
    return application.exec();
}
