#include "HelpViewer.h"

#include "IniError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>

#include <memory>

namespace {

std::unique_ptr<QTextBrowser> &viewer()
{
    static std::unique_ptr<QTextBrowser> browser;
    return browser;
}

std::unique_ptr<QTextBrowser> makeViewer()
{
    auto browser = std::make_unique<QTextBrowser>();
    browser->setWindowTitle(QStringLiteral("Quelmark Help"));
    browser->setOpenExternalLinks(true); // web addresses go to the desktop's browser
    browser->resize(640, 520);
    // NOTE: a window left open must go while the application still exists, not at static destruction.
    static const bool cleanupAdded = (qAddPostRoutine(HelpViewer::quit), true);
    Q_UNUSED(cleanupAdded);
    return browser;
}

} // namespace

namespace HelpViewer {

void showContents(const QString &helpFile)
{
    const QFileInfo file(helpFile);
    if (!file.isFile() || !file.isReadable())
        throw ReadError(("Unable to read " + helpFile).toStdString());

    std::unique_ptr<QTextBrowser> &browser = viewer();
    if (!browser)
        browser = makeViewer();
    // The file is HTML whatever its name says; as a source, its relative links and pictures resolve.
    const QUrl source = QUrl::fromLocalFile(file.absoluteFilePath());
    if (browser->source() != source)
        browser->setSource(source, QTextDocument::HtmlResource);
    browser->moveCursor(QTextCursor::Start);
    browser->verticalScrollBar()->setValue(0);
    browser->horizontalScrollBar()->setValue(0);

    browser->setWindowState(browser->windowState() & ~Qt::WindowMinimized);
    browser->show();
    browser->raise();
    browser->activateWindow();
}

void quit()
{
    viewer().reset();
}

QWidget *window()
{
    return viewer().get();
}

} // namespace HelpViewer
