/*
 * Registers the sample dictionary on a first start and tells the user about it without blocking.
 */
#include "SampleBooks.h"

#include <QMessageBox>

#include "MainFrame.h"
#include "SettingsDirectory.h"

namespace eb {

bool RegisterSampleBooks(MainFrame& frame, const ViewerSession& session,
                         const std::filesystem::path& programDirectory) {
    // Only when no subbook is known; without an installed data directory nothing is scanned.
    if (session.books.subbooks.Count() > 0) return false;
    const std::optional<std::filesystem::path> data = InstalledDataDirectory(programDirectory);
    if (!data) return false;
    // True only when scanning the data directory's dictionary folder returns Status::Ok.
    return frame.ScanFolder(QString::fromStdString((*data / "dictionary").string())) == Status::Ok;
}

void TellAboutSampleBooks(MainFrame& frame, Language language) {
    const char* text = language == Language::Japanese ? kSampleBooksTextJapanese : kSampleBooksTextEnglish;
    // The start-up work (a lookup) goes on while the box is up.
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8(kProgramCaption), QString::fromUtf8(text),
                                QMessageBox::Ok, &frame);
    // open() returns at once, and the box deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace eb
