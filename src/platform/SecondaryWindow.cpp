/*
 * Runs a window's close handler through the error guard, then lets it close.
 */
#include "SecondaryWindow.h"

#include "Guarded.h"

#include <QCloseEvent>

void SecondaryWindow::closeEvent(QCloseEvent *event)
{
    guarded([this] { FormClose(); });
    event->accept();
}
