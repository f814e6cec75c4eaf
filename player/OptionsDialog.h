#pragma once
#include <vector>

#include <QDialog>

#include "SettingsPage.h"

class QTabWidget;

namespace eb {

inline constexpr const char* kOptionsCaption = "ｵﾌﾟｼｮﾝ";

// The settings dialog: one tab per page, OK and Cancel. OK writes every page
// that was shown into the settings; Cancel writes nothing. Making the open
// views take the new settings and saving them is the caller's part.
class OptionsDialog : public QDialog {
public:
    OptionsDialog(ViewerSettings& settings, BookContext& books, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    // The pages in tab order.
    const std::vector<SettingsPage*>& pages() const { return pages_; }

    void accept() override;

private:
    void AddPage(SettingsPage* page);

    ViewerSettings& settings_;
    BookContext& books_;
    QTabWidget* tabs_;
    std::vector<SettingsPage*> pages_;
};

}  // namespace eb
