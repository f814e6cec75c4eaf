#pragma once
#include <QIcon>
#include <QMessageBox>

#include <memory>

#include "Messages.h"

namespace compressor {

// The program's icon: a closed book held tight by a clamp, drawn here so
// the program needs no image files beside it.
QIcon ProgramIcon();

// The about box: the icon, the program's name and version, and "OK".
std::unique_ptr<QMessageBox> AboutBox(Language language, QWidget* owner);

}  // namespace compressor
