#pragma once
#include <span>

#include <QWidget>

#include "Options.h"
#include "Subbooks.h"

namespace eb {

// The steps of loading the options that act on the main frame's windows,
// run by the frame with the values the options file gave.

// Moves and sizes the frame to its saved normal place, when the file held
// all of it (else the frame stays where the system put it), then maximises
// it when it was saved maximised.
void ApplyWindowPlacement(QWidget& frame, const WindowPlacement& placement);
// The frame's normal place and whether it is maximised, for saving.
WindowPlacement CaptureWindowPlacement(const QWidget& frame);

// The subbook number of the saved current book, or -1.
int BookToSelect(const SubbookTable& subbooks, const CurrentSetting& current);
// The row of the method list to select, given the method codes it lists:
// the saved method, or the first row when none was saved or the book does
// not offer it; -1 for an empty list.
int MethodRowToSelect(std::span<const int> methodCodes, const CurrentSetting& current);

}  // namespace eb
