#include "Application.h"

#include "ErrorBox.h"

#include <exception>

namespace {

// The program takes no arguments; Qt sees only the program name, so none of its own options
// (-qwindowtitle, -style, -platform ...) changes the program from its command line.
// NOTE: Qt keeps argc and argv for the application's lifetime.
int programNameCount = 1;
char *programNameOnly[] = {nullptr, nullptr};

int &onlyTheProgramName(char **argv)
{
    programNameOnly[0] = argv[0];
    return programNameCount;
}

} // namespace

TApplication::TApplication(char **argv)
    : QApplication(onlyTheProgramName(argv), programNameOnly)
{
    // NOTE: the name, not the display name: on X11 a display name is appended to every window title.
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    // Lets the desktop match our windows to the installed desktop entry (its icon and name).
    setDesktopFileName(QStringLiteral("org.quelmark.Quelmark"));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showErrorBoxFor(error);
        return true;
    }
}
