#pragma once
#include <QTextStream>

#include "InstanceChannel.h"
#include "UserLanguage.h"

namespace eb {

// A later start's end of the local socket: it blocks until the running
// viewer has answered, so it runs before the program's event loop (or,
// beside a server in the same process, on a thread of its own).
class InstanceClient {
public:
    explicit InstanceClient(QString serverName = InstanceServerName(), Language language = UserLanguage());

    // Asks the running viewer to come to the front; true when one answered
    // (this start then ends with exit code 0).
    bool AskToRaise();

    // Has the running viewer look the request up in its pop-up window.
    // Prints the rows of its candidate list on `out`, one a line, and
    // returns the exit code of `--popup`: 0 found, 1 not found, 2 no viewer
    // runs, pop-ups are off, or no answer came (a line on `err` says which).
    int SendPopup(const PopupRequest& request, QTextStream& out, QTextStream& err);

private:
    QString Say(const char* english, const char* japanese) const;

    QString serverName_;
    Language language_;
};

}  // namespace eb
