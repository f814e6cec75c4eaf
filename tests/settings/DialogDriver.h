#pragma once
// Working the settings dialog and the windows it opens as a user does.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "MainFrame.h"
#include "OptionsDialog.h"

namespace settingstest {

// Runs `open`, which opens a modal window, and lets `answer` work on that
// window; a window `answer` leaves open is closed. Says whether one opened.
inline bool Answering(const std::function<void()>& open, const std::function<void(QWidget&)>& answer) {
    QWidget* before = QApplication::activeModalWidget();
    bool answered = false;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || window == before) return;
        answered = true;
        answer(*window);
        if (window->isVisible()) window->close();
    });
    open();
    return answered;
}

// Opens the dialog through its command and lets `drive` work it; a dialog
// that `drive` left open (a failed assertion) is cancelled.
inline void RunDialog(eb::MainFrame& frame, const std::function<void(eb::OptionsDialog&)>& drive) {
    QAction* command = frame.Command("Options");
    ASSERT_TRUE(command->isEnabled());
    const bool opened = Answering([&] { command->trigger(); },
                                  [&](QWidget& window) {
                                      auto* dialog = dynamic_cast<eb::OptionsDialog*>(&window);
                                      ASSERT_NE(dialog, nullptr);
                                      drive(*dialog);
                                  });
    ASSERT_TRUE(opened) << "the dialog did not open";
}

inline void ShowPage(eb::OptionsDialog& dialog, const QString& caption) {
    QTabBar* bar = dialog.tabs()->tabBar();
    for (int tab = 0; tab < bar->count(); ++tab)
        if (bar->tabText(tab) == caption) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    ASSERT_EQ(dialog.tabs()->tabText(dialog.tabs()->currentIndex()), caption);
}

template <typename Control>
Control* Find(QWidget& dialog, const char* name) {
    auto* control = dialog.findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

inline void Press(eb::OptionsDialog& dialog, QDialogButtonBox::StandardButton which) {
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

}  // namespace settingstest
