#include "SecondaryWindow.h"

#include "ErrorBox.h"

#include <QCloseEvent>

void SecondaryWindow::closeEvent(QCloseEvent *event)
{
    guarded(this, [this] { FormClose(); });
    event->accept();
}
