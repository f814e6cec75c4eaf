// Shows the compressor's window in the middle of a run over a small book and
// saves what it looks like: the window with the progress window over it.
//   compressor_window_screenshot OUTPUT.png [en|ja]
// Run it under a display server (scripts/screenshot-compressor uses Xvfb).
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QTemporaryDir>

#include <cstdio>

#include "WindowTestSupport.h"

namespace {

using namespace compressoruitest;

// The files of a small EPWING-like book: the catalog, the text and the fonts
// of external characters, with sizes that keep the run short.
void MakeBook(const QString& root) {
    WriteFile(root + "/CATALOGS", TextBytes(2048));
    WriteFile(root + "/KOKUGO/DATA/HONMON", TextBytes(6 * 1024 * 1024));
    WriteFile(root + "/KOKUGO/GAIJI/GA16FULL", TextBytes(24576));
    WriteFile(root + "/KOKUGO/GAIJI/GA16HALF", TextBytes(12288));
    WriteFile(root + "/KOKUGO/DATA/SOUND", TextBytes(300000));
}

// The window as the screen shows it: the progress window, a window of its
// own, painted where it stands over the main window.
QPixmap WindowWithProgress(QWidget& window) {
    QPixmap shot = window.grab();
    if (auto* progress = window.findChild<QWidget*>("progressWindow")) {
        QPainter painter(&shot);
        painter.drawPixmap(progress->geometry().topLeft() - window.geometry().topLeft(), progress->grab());
    }
    return shot;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: compressor_window_screenshot OUTPUT.png [en|ja]\n");
        return 2;
    }
    const auto language = argc > 2 && QByteArray(argv[2]) == "ja" ? compressor::Language::Japanese
                                                                   : compressor::Language::English;
    QTemporaryDir dir(QDir::tempPath() + "/KOKUGO-book-XXXXXX");
    MakeBook(dir.path());

    // The run stops halfway through the big text file.
    PausingWorker pausing(1, 620);
    compressor::PosixFileSystem files;
    eb::RecordingNotifier notices;
    compressor::CompressorDialog window(
        {.files = files, .notices = &notices, .language = language, .jobs = 2, .worker = pausing.worker()});
    window.findChild<QSlider*>("levelSlider")->setValue(2);
    window.AddNames({Bytes(dir.path())});
    window.show();
    window.StartRun();
    if (!Eventually([&] { return pausing.Paused(); })) return 1;
    QCoreApplication::processEvents();

    const bool saved = WindowWithProgress(window).save(QString::fromLocal8Bit(argv[1]), "PNG");
    pausing.Release();
    Eventually([&] { return !window.Running(); });
    return saved ? 0 : 1;
}
