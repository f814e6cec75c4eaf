/*
 * Shows notices as modal Qt message boxes, each with an icon picked from the notice's kind.
 */
#include "MessageBoxNotifier.h"

#include <QMessageBox>

#include "QtText.h"

namespace compressor {

namespace {

QMessageBox::Icon BoxIcon(eb::NoticeIcon icon) {
    switch (icon) {
        case eb::NoticeIcon::Error: return QMessageBox::Critical;
        case eb::NoticeIcon::Warning: return QMessageBox::Warning;
        case eb::NoticeIcon::Information: return QMessageBox::Information;
    }
    // Reached only for a value outside the three kinds.
    return QMessageBox::NoIcon;
}

}  // namespace

void MessageBoxNotifier::Notify(std::string_view caption, std::string_view text, eb::NoticeIcon icon) {
    QMessageBox box(BoxIcon(icon), QtText(caption), QtText(text), QMessageBox::Ok, owner_);
    // exec blocks the calling thread until the user presses OK.
    box.exec();
}

}  // namespace compressor
