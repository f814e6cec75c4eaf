#pragma once
#include <filesystem>

#include "BookContext.h"
#include "BookmarkStore.h"
#include "BookmarkTree.h"
#include "EBView.h"
#include "MecabReadings.h"
#include "Options.h"
#include "OptionsFile.h"

class QWidget;

namespace eb {

// Shows the book layer's notices as message boxes over the main window.
class MessageBoxNotifier final : public Notifier {
public:
    void SetParent(QWidget* parent) { parent_ = parent; }
    // Modeless boxes do not wait for the user to close them.
    void SetModeless(bool modeless) { modeless_ = modeless; }
    void Notify(std::string_view caption, std::string_view text, NoticeIcon icon) override;

private:
    QWidget* parent_ = nullptr;
    bool modeless_ = false;
};

// Everything one run of the viewer reads at start and writes at the end:
// the books, the options, the bookmarks and the lookup history, and the
// shared state every lookup view works on.
class ViewerSession {
public:
    ViewerSession(std::filesystem::path settingsDirectory, Notifier& notifier);

    // Reads the bookmarks, the options and the gaiji cache; a missing or
    // damaged file leaves the defaults.
    void Load();
    // Writes them back; the first failure, after trying every file.
    Status Save();

    const std::filesystem::path& directory() const { return directory_; }
    BookContext books;
    ViewerSettings settings;
    BookmarkStore bookmarks;
    BookmarkModel bookmarkTree;
    ViewEnvironment environment{books, settings.options, bookmarks, &readings_};

private:
    SettingsFiles Files();

    std::filesystem::path directory_;
    MecabReadings readings_;
};

}  // namespace eb
