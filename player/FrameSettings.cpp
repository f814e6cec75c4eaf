/*
 * Restores and captures the main frame's window placement, and turns the saved current book and
 * method into a book number and a method-list row for the frame to select.
 */
#include "FrameSettings.h"

#include <algorithm>

namespace eb {

void ApplyWindowPlacement(QWidget& frame, const WindowPlacement& placement) {
    // The geometry is set before maximising, so the saved rectangle becomes the place the window
    // returns to when it is restored.
    if (const auto& rect = placement.normal) frame.setGeometry(rect->x, rect->y, rect->width, rect->height);
    if (placement.maximized) frame.setWindowState(frame.windowState() | Qt::WindowMaximized);
}

WindowPlacement CaptureWindowPlacement(const QWidget& frame) {
    // A maximised frame's geometry is the whole screen area, so its normal geometry is what gets
    // saved as the place to restore.
    const QRect normal = frame.isMaximized() ? frame.normalGeometry() : frame.geometry();
    return {WindowRect{normal.x(), normal.y(), normal.width(), normal.height()}, frame.isMaximized()};
}

int BookToSelect(const SubbookTable& subbooks, const CurrentSetting& current) {
    return current.bookName ? subbooks.FindByTitle(*current.bookName) : -1;
}

int MethodRowToSelect(std::span<const int> methodCodes, const CurrentSetting& current) {
    if (methodCodes.empty()) return -1;
    // With codes {3, 5, 7}: a saved 5 gives row 1, a saved 9 or no saved method gives row 0.
    const auto found = std::find(methodCodes.begin(), methodCodes.end(), current.lookUpMode.value_or(0));
    return current.lookUpMode && found != methodCodes.end() ? static_cast<int>(found - methodCodes.begin()) : 0;
}

}  // namespace eb
