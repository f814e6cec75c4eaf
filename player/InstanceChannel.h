#pragma once
#include <optional>

#include <QRect>
#include <QString>
#include <QStringList>

#include "BookmarkStore.h"

namespace eb {

// What a running viewer is asked to look up in its pop-up window: the word
// in `entry.lookUpText`, with the book and method the asker chose (empty
// and 0: the viewer's own choice), placed at `rect` on the screen.
struct PopupRequest {
    std::optional<QRect> rect;  // none: under the mouse pointer
    BookmarkEntry entry;

    bool operator==(const PopupRequest&) const = default;
};

// The running viewer's answer to a pop-up request.
struct PopupAnswer {
    enum Result { Found, NotFound, Off };
    Result result = NotFound;
    // The pop-up window's candidate list, one "book title<TAB>heading" a row.
    QStringList rows;

    bool operator==(const PopupAnswer&) const = default;
};

// The place x, y, width, height, when it is one: the width and height not
// negative and every edge within the numbers a QRect holds.
std::optional<QRect> PopupRect(qint64 x, qint64 y, qint64 width, qint64 height);

// The local socket the running viewer listens on, one per user: in the
// user's own runtime folder when the system keeps one, else in the
// temporary folder with the user's number in the name.
QString InstanceServerName();

}  // namespace eb
