#include "SampleBooks.h"

#include <QMessageBox>

#include "MainFrame.h"
#include "SettingsDirectory.h"

namespace eb {

void RegisterSampleBooks(MainFrame& frame, const ViewerSession& session,
                         const std::filesystem::path& programDirectory, Language language) {
    if (session.books.subbooks.Count() > 0) return;
    const std::optional<std::filesystem::path> data = InstalledDataDirectory(programDirectory);
    if (!data) return;
    const QString dictionary = QString::fromStdString((*data / "dictionary").string());
    if (frame.ScanFolder(dictionary) != Status::Ok) return;
    const char* text = language == Language::Japanese ? kSampleBooksTextJapanese : kSampleBooksTextEnglish;
    // Over the main window without waiting for it to be closed: the start-up
    // work (a lookup, a picture of the window) goes on meanwhile.
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8(kProgramCaption), QString::fromUtf8(text),
                                QMessageBox::Ok, &frame);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace eb
