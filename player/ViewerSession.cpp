/*
 * Puts the book layer's notices into Qt message boxes and carries one viewer session's load and
 * save. Load reads every settings file through Files() and then replays the stored lookup history
 * into the search; Save copies the search's history back into the settings before the files are
 * written.
 */
#include "ViewerSession.h"

#include <QMessageBox>

namespace eb {

void MessageBoxNotifier::Notify(std::string_view caption, std::string_view text, NoticeIcon icon) {
    const QMessageBox::Icon shown = icon == NoticeIcon::Error     ? QMessageBox::Critical
                                    : icon == NoticeIcon::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
    auto* box = new QMessageBox(shown, QString::fromUtf8(caption.data(), qsizetype(caption.size())),
                                QString::fromUtf8(text.data(), qsizetype(text.size())), QMessageBox::Ok, parent_);
    // The box lives on the heap and deletes itself when closed, so a modeless box can outlive this
    // call.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (modeless_) {
        box->setWindowModality(Qt::NonModal);
        box->show();
        return;
    }
    box->exec();
}

ViewerSession::ViewerSession(std::filesystem::path settingsDirectory, Notifier& notifier)
    : books(notifier), directory_(std::move(settingsDirectory)) {
    books.gaijiMaps.SetSettingsDirectory(directory_);
}

SettingsFiles ViewerSession::Files() { return {directory_, books, settings, bookmarks, &bookmarkTree}; }

void ViewerSession::Load() {
    LoadOptions(Files());
    // The search keeps the history it records to; the file holds it newest
    // first, so the oldest is recorded first.
    books.searchHistory.Clear();
    for (auto word = settings.lookUpHistory.rbegin(); word != settings.lookUpHistory.rend(); ++word)
        books.searchHistory.Record(*word);
}

Status ViewerSession::Save() {
    const auto& words = books.searchHistory.words();
    // Copied in the search's own order, which Load replays from the back.
    settings.lookUpHistory.assign(words.begin(), words.end());
    return SaveOptions(Files());
}

}  // namespace eb
