#pragma once

class QString;
class QWidget;

// Our stand-in for the system help viewer: one window that shows an HTML help file.
namespace HelpViewer {

// Shows the contents (start) of the help file, opening the viewer window when needed.
void showContents(const QString &helpFile);

// Closes the viewer, if it is open.
void quit();

// The viewer window while it exists, for tests; nullptr otherwise.
QWidget *window();

} // namespace HelpViewer
