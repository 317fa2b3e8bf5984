#include "HelpViewer.h"

#include "AccessibleRoles.h"
#include "IniError.h"
#include "KeyShortcuts.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>
#include <QWindow>

#include <memory>

namespace {

std::unique_ptr<QTextBrowser> &viewer()
{
    static std::unique_ptr<QTextBrowser> browser;
    return browser;
}

constexpr QSize ViewerSize(640, 520);

// The middle of the screen that the user works on, wholly on it. Left to itself the desktop may
// put the window where the mouse is, partly off the screen.
void placeOnScreen(QWidget *window)
{
    const QWidget *active = QApplication::activeWindow();
    const QScreen *screen = active ? active->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    // The frame is not known before the first showing; the active window's is a fair guess.
    const QMargins frame = active && active->windowHandle() ? active->windowHandle()->frameMargins() : QMargins();
    const QSize room = available.size().shrunkBy(frame);
    const QSize size = ViewerSize.boundedTo(room);
    window->resize(size);
    const QSize outer = size.grownBy(frame);
    // move() places the frame.
    window->move(available.x() + (available.width() - outer.width()) / 2,
                 available.y() + (available.height() - outer.height()) / 2);
}

// Where the anchor of that name begins, or -1.
int anchorPosition(const QTextDocument *document, const QString &name)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(name))
                return it.fragment().position();
    return -1;
}

std::unique_ptr<QTextBrowser> makeViewer()
{
    auto browser = std::make_unique<QTextBrowser>();
    browser->setWindowTitle(QStringLiteral("Quelmark Help"));
    browser->setOpenExternalLinks(true); // web addresses go to the desktop's browser
    // A caret that the arrows move, so that a screen reader reads the line it lands on.
    browser->setTextInteractionFlags(browser->textInteractionFlags() | Qt::TextSelectableByKeyboard);
    AccessibleRoles::setRole(browser.get(), QAccessible::EditableText);
    // The close box only hides the window; so do these, as in most of the desktop's windows.
    QTextBrowser *window = browser.get();
    onKeys(window, {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}, Qt::WindowShortcut,
           [window] { window->close(); });
    // A link within the help takes the caret along, so that reading goes on from where it leads.
    QObject::connect(browser.get(), &QTextBrowser::anchorClicked, window, [window](const QUrl &link) {
        const QUrl page = link.adjusted(QUrl::RemoveFragment);
        if (link.fragment().isEmpty() || !(page.isEmpty() || page == window->source().adjusted(QUrl::RemoveFragment)))
            return;
        QMetaObject::invokeMethod(window, [window, name = link.fragment()] {
            const int position = anchorPosition(window->document(), name);
            if (position < 0)
                return;
            QTextCursor caret(window->document());
            caret.setPosition(position);
            window->setTextCursor(caret);
        }, Qt::QueuedConnection);
    });
    placeOnScreen(window);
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
