#pragma once
#include <optional>

#include <QCommandLineParser>
#include <QStringList>

#include "InstanceChannel.h"
#include "UserLanguage.h"

namespace eb {

// What the viewer was started with.
struct PlayerArguments {
    std::optional<QString> settingsDir;  // --settings-dir DIR
    std::optional<QString> scanDir;      // --scan DIR
    // --popup WORD [--book NAME] [--method CODE] [--rect X,Y,W,H]: this
    // start only asks the running viewer for a pop-up lookup.
    std::optional<PopupRequest> popup;
    // --lookup WORD [--book NAME] [--method CODE]: looked up in the first
    // document window once the viewer has started (and scanned).
    std::optional<BookmarkEntry> lookup;
    // --screenshot FILE: a picture of the main window after the start-up
    // scan and lookup, for documents and for machines without a display.
    std::optional<QString> screenshot;
    // Not empty: the arguments are wrong, and this one line says how.
    QString error;
};

// The longest word or book name `--popup` or `--lookup` takes (the lookup itself takes
// the first 256 characters of a word).
inline constexpr qsizetype kMaxPopupTextLength = 1024;

// Adds the viewer's options to `parser`.
void DeclarePlayerOptions(QCommandLineParser& parser);
// The values of a parser that has parsed the arguments without errors.
PlayerArguments ReadPlayerArguments(const QCommandLineParser& parser, Language language);
// Declares, parses and reads in one go; `arguments` begin with the
// program's name.
PlayerArguments ParsePlayerArguments(const QStringList& arguments, Language language);

}  // namespace eb
