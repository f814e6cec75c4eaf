// Draws each page of the settings dialog, as the program opens it over two
// books, into OUTDIR/settings-<page>.png.
//   settings_pages_screenshot OUTDIR
// Runs on any platform, offscreen included (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QMap>
#include <QTabWidget>

#include <cstdio>

#include "OptionsDialog.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: settings_pages_screenshot OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    eb::RecordingNotifier notifier;
    eb::BookContext books(notifier);
    for (const char16_t* title : {u"サンプル和英辞典", u"果物辞典"}) books.subbooks.titleGroups().push_back({title, 0});
    eb::ViewerSettings settings;
    // A face the machine has, so the sample shows it and the list selects it.
    for (const QString face : {"IPAPGothic", "IPAPゴシック"})
        if (QFontDatabase::hasFamily(face)) settings.options.displayFontName = face.toStdU16String();
    settings.options.popupBookNameForJapanese = u"サンプル和英辞典";

    const QMap<QString, QString> names = {{"表示設定", "display"},   {"機能設定", "function"},
                                          {"操作設定", "operation"}, {"ｷｰ設定", "keys"},
                                          {"ｸﾞﾙｰﾌﾟ設定", "groups"},  {"ﾎﾟｯﾌﾟｱｯﾌﾟ設定", "popup"}};
    eb::OptionsDialog dialog(settings, books);
    dialog.show();
    for (int tab = 0; tab < dialog.tabs()->count(); ++tab) {
        dialog.tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
        const QString file = out.filePath("settings-" + names.value(dialog.tabs()->tabText(tab), QString::number(tab)) + ".png");
        if (!dialog.grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
