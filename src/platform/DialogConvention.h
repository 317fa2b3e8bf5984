#pragma once

class QWidget;

// Secondary windows are shown modeless while the main window is disabled; each gives the main
// window back itself when it is left. They have no widget parent, so disabling the main window
// does not disable them; they stay transient for it so the desktop keeps them above it.
namespace DialogConvention {

enum class Frame { Tool, FixedSingle };

// Call once, after setupUi: window flags and the tie to the main window.
void makeSecondary(QWidget *window, QWidget *mainWindow, Frame frame);

// Shows the window: centred over the main window's frame the first time, later where it was left.
void showSecondary(QWidget *window, QWidget *mainWindow);

// Enables the main window and gives it the focus.
void giveBack(QWidget *mainWindow);

} // namespace DialogConvention
