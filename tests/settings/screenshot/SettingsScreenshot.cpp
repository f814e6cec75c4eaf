// Draws each page of the settings dialog, as the program opens it over two
// books, into OUTDIR/settings-<page>.png.
//   settings_pages_screenshot OUTDIR
// Runs on any platform, offscreen included (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QMap>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdio>

#include "Codes.h"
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
    // Two groups, the first showing its members; a book that is not there keeps its groups.
    books.groupNames[0] = u"英語";
    books.groupNames[1] = u"果物";
    books.groupNames[eb::kHiddenBooksGroup] = eb::Utf8ToUtf16(eb::kHiddenBooksGroupName);
    books.subbooks.titleGroups() = {{u"サンプル和英辞典", 0b01}, {u"果物辞典", 0b11}, {u"古語辞典", 0b00}};
    eb::ViewerSettings settings;
    // A face the machine has, so the sample shows it and the list selects it.
    for (const QString face : {"IPAPGothic", "IPAPゴシック"})
        if (QFontDatabase::hasFamily(face)) settings.options.displayFontName = face.toStdU16String();
    settings.options.popupBookNameForJapanese = u"サンプル和英辞典";
    // Candidates stepped with Ctrl+N and Ctrl+P, back and forward on Alt and the arrows.
    for (const eb::KeyBinding binding : {eb::KeyBinding{'N', eb::kCtrlKey, eb::kFunctionNextCandidate},
                                         eb::KeyBinding{'P', eb::kCtrlKey, eb::kFunctionPreviousCandidate},
                                         eb::KeyBinding{0x25, eb::kAltKey, eb::kFunctionBack},
                                         eb::KeyBinding{0x27, eb::kAltKey, eb::kFunctionForward}})
        settings.keyBindings.AddKeyBinding(binding);

    const QMap<QString, QString> names = {{"表示設定", "display"},   {"機能設定", "function"},
                                          {"操作設定", "operation"}, {"ｷｰ設定", "keys"},
                                          {"ｸﾞﾙｰﾌﾟ設定", "groups"},  {"ﾎﾟｯﾌﾟｱｯﾌﾟ設定", "popup"}};
    eb::OptionsDialog dialog(settings, books);
    dialog.show();
    for (int tab = 0; tab < dialog.tabs()->count(); ++tab) {
        dialog.tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
        if (auto* groups = dialog.tabs()->widget(tab)->findChild<QTreeWidget*>("GroupList")) {
            groups->setCurrentItem(groups->topLevelItem(0));
            QApplication::processEvents();
        }
        const QString file = out.filePath("settings-" + names.value(dialog.tabs()->tabText(tab), QString::number(tab)) + ".png");
        if (!dialog.grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
