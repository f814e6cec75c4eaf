#pragma once
#include <QComboBox>
#include <QWidget>

#include "BookContext.h"
#include "Options.h"

class QCheckBox;

namespace eb {

// One page of the settings dialog.
//
// A page fills its controls from the settings the first time it is shown
// (Load) and, when the dialog closes with OK, writes back only the settings
// it owns (Apply); the dialog calls Apply only for pages that were shown, so
// a page never opened writes nothing. A page owns its controls and nothing
// else: it reads and writes the settings only inside Load and Apply.
//
// A new page derives from SettingsPage, passes its tab caption, and
// implements both functions; it names each control with the key of the
// setting it edits so tests and pictures can find it.
class SettingsPage : public QWidget {
public:
    SettingsPage(const QString& caption, const ViewerSettings& settings, const BookContext& books);

    const QString& caption() const { return caption_; }
    // Whether the page has been shown, and so loaded, since the dialog opened.
    bool shown() const { return shown_; }
    // Writes the page's controls into the settings it owns.
    virtual void Apply(ViewerSettings& settings, BookContext& books) const = 0;

protected:
    // Fills the controls; called once, when the page is first shown.
    virtual void Load(const ViewerSettings& settings, const BookContext& books) = 0;
    void showEvent(QShowEvent* event) override;

private:
    QString caption_;
    const ViewerSettings& settings_;
    const BookContext& books_;
    bool shown_ = false;
};

// A check box named after its option's key.
QCheckBox* NewOptionBox(QWidget* page, const char* key, const char* text);

// A drop-down list of the numbers first to last, each shown as "%2d" (so the
// text order is the numeric order) with the number as its value, named
// after its option's key.
QComboBox* NewNumberList(QWidget* page, const char* key, int first, int last);
// Selects the row holding `value`; none when the list has no such row.
void SelectValue(QComboBox* list, int value);
// The selected row's value; `unchanged` when nothing is selected, so a
// setting the list cannot show keeps its value.
int SelectedValue(const QComboBox* list, int unchanged);

}  // namespace eb
