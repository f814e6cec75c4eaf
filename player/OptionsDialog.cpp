/*
 * Builds the settings dialog. Six pages, each holding its own controls, go into one tab widget and
 * into pages_ in the same order, above an OK and Cancel box. Only OK writes back: accept hands the
 * shared settings and book context to every page that was shown, in tab order, and then closes the
 * dialog.
 */
#include "OptionsDialog.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "PropertyPageGroupOption.h"
#include "PropertyPageKeyOption.h"
#include "SettingsPages.h"

namespace eb {
namespace {

// The key bindings page with the dialog's page interface: loaded when first
// shown, applied only then.
class KeyOptionsPage final : public SettingsPage {
public:
    // The wrapped key widget is a child of this page, so it is deleted with the page.
    KeyOptionsPage(const ViewerSettings& settings, const BookContext& books)
        : SettingsPage(QString::fromUtf8(kKeyPageCaption), settings, books), keys_(new PropertyPageKeyOption(this)) {
        auto* layout = new QVBoxLayout(this);
        // With no margins the wrapped widget takes the whole page.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(keys_);
    }
    // Key bindings live only in the viewer settings, so the book context is not used.
    void Apply(ViewerSettings& settings, BookContext&) const override { keys_->Apply(settings); }

protected:
    void Load(const ViewerSettings& settings, const BookContext&) override { keys_->Load(settings); }

private:
    PropertyPageKeyOption* keys_;
};

}  // namespace

OptionsDialog::OptionsDialog(ViewerSettings& settings, BookContext& books, QWidget* parent)
    : QDialog(parent), settings_(settings), books_(books), tabs_(new QTabWidget(this)) {
    setObjectName("OptionsDialog");
    setWindowTitle(QString::fromUtf8(kOptionsCaption));
    tabs_->setObjectName("OptionPages");
    AddPage(new PropertyPageDisplayOption(settings, books));
    AddPage(new PropertyPageFunctionOption(settings, books));
    AddPage(new PropertyPageOperationOption(settings, books));
    AddPage(new KeyOptionsPage(settings, books));
    AddPage(new PropertyPageGroupOption(settings, books));
    AddPage(new PropertyPagePopupOption(settings, books));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    // Pages keep one size whichever is shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The tab caption comes from the page. pages_ keeps the same order as the tabs, and accept applies
// the pages in that order.
void OptionsDialog::AddPage(SettingsPage* page) {
    tabs_->addTab(page, page->caption());
    pages_.push_back(page);
}

void OptionsDialog::accept() {
    // Pages never shown are skipped, so the keys they cover keep the values they had.
    for (const SettingsPage* page : pages_)
        if (page->shown()) page->Apply(settings_, books_);
    // The base accept comes last, so the settings are complete by the time the dialog reports that
    // it was accepted.
    QDialog::accept();
}

}  // namespace eb
