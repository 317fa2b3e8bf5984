#include "Application.h"

#include "ErrorBox.h"

#include <exception>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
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
        showErrorBox(QString::fromUtf8(error.what()));
        return true;
    }
}
