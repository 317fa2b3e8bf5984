/*
 * Passes an address, as a URL, to the desktop's default handler.
 */
#include "Shell.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

void shellOpen(const QString &address)
{
    QDesktopServices::openUrl(QUrl(address));
}
