#pragma once
#include <QFrame>

#include "Messages.h"

class QLabel;
class QProgressBar;

namespace compressor {

// The small window that shows which file is being compressed and how far it
// has got. It has no caption bar, stands centred over the window that owns
// it and is visible from the moment it is made.
class ProgressWindow : public QFrame {
    Q_OBJECT

public:
    static constexpr int kSteps = 1000;

    ProgressWindow(Language language, QWidget* owner);

    // The line telling which file of how many, the file's name, and the bar
    // back at its start.
    void ShowFile(const QString& line, const QString& path);
    void ShowProgress(int thousandths);

private:
    QLabel* line_;
    QLabel* fileName_;
    QProgressBar* bar_;
};

}  // namespace compressor
