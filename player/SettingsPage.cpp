/*
 * Lets a settings page load its controls lazily, on its first show, and provides helpers that
 * build key-named check boxes and numeric drop-down lists and move integer values in and out of
 * them.
 */
#include "SettingsPage.h"

#include <QCheckBox>

namespace eb {

// The page keeps only references, so the settings and the book context must outlive it; they are
// read when the page is first shown, not now.
SettingsPage::SettingsPage(const QString& caption, const ViewerSettings& settings, const BookContext& books)
    : caption_(caption), settings_(settings), books_(books) {}

void SettingsPage::showEvent(QShowEvent* event) {
    // showEvent runs on every show. The flag limits Load to the first one, so edits survive
    // switching tabs.
    if (!shown_) {
        shown_ = true;
        Load(settings_, books_);
    }
    QWidget::showEvent(event);
}

QCheckBox* NewOptionBox(QWidget* page, const char* key, const char* text) {
    auto* box = new QCheckBox(QString::fromUtf8(text), page);
    box->setObjectName(key);
    return box;
}

QComboBox* NewNumberList(QWidget* page, const char* key, int first, int last) {
    auto* list = new QComboBox(page);
    list->setObjectName(key);
    for (int number = first; number <= last; ++number) list->addItem(QString::asprintf("%2d", number), number);
    return list;
}

// findData gives -1 for an absent value, and setCurrentIndex(-1) leaves the list with no
// selection.
void SelectValue(QComboBox* list, int value) { list->setCurrentIndex(list->findData(value)); }

int SelectedValue(const QComboBox* list, int unchanged) {
    return list->currentIndex() >= 0 ? list->currentData().toInt() : unchanged;
}

}  // namespace eb
