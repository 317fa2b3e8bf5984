/*
 * Checks the help viewer's static interface: showContents loads a help file from disk into one
 * top-level QTextBrowser, window() hands out that browser, and quit() destroys it. Each test
 * writes HTML into a temporary folder with writeHelpFile, shows it, and then inspects the browser
 * through viewer(). cleanup quits after each test, so every test starts without a window, which
 * the first test checks before it shows anything. Web links are observed by routing https URLs to
 * a UrlCatcher registered with QDesktopServices, so no real browser opens.
 */
#include "HelpViewer.h"

#include "IniError.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QTextBrowser>

namespace {

// Stands in for the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL handed over, in order; webLinksGoToTheDesktop compares the whole list, so a link
    // opened twice would fail it.
    QList<QUrl> opened;
    // Q_INVOKABLE so that QDesktopServices can call it by the method name "open" given to
    // setUrlHandler.
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
};

// Writes the bytes unchanged and returns the file's path, or an empty string when the file cannot
// be opened or fewer bytes are written than given; each caller checks for the empty path before
// going on. The file lives only as long as the QTemporaryDir passed in.
QString writeHelpFile(const QTemporaryDir &folder, const QByteArray &html)
{
    const QString path = folder.filePath("Quelmark.hlp");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
        return QString();
    return path;
}

// UTF-8 bytes holding an entity and an external link; showsTheHelpFileAsHtml expects the text
// "Größe & Maße", so the viewer must decode the file as UTF-8 and resolve &amp;.
const QByteArray Help = "<html><body><h1>Using Quelmark</h1>"
                        "<p>Gr\xC3\xB6\xC3\x9F" "e &amp; Ma\xC3\x9F" "e</p>"
                        "<p><a href=\"https://quelmark.org/\">the web site</a></p>"
                        "</body></html>";

// Null both when no viewer exists and when window() returns a widget that is not a QTextBrowser,
// so QVERIFY(viewer()) also checks the widget's type.
QTextBrowser *viewer()
{
    return qobject_cast<QTextBrowser *>(HelpViewer::window());
}

} // namespace

class tst_HelpViewer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void showsTheHelpFileAsHtml();
    void showingAgainRaisesTheSameWindowAtTheStart();
    void quitClosesAndDestroysTheWindow();
    void missingHelpFileIsReported();
    void webLinksGoToTheDesktop();
    void keysCloseTheWindow_data();
    void keysCloseTheWindow();
    void opensWhollyOnTheScreen();
    void isADocumentReadLineByLine();
    void linkWithinTheHelpTakesTheCaret();
};

void tst_HelpViewer::cleanup()
{
    // Runs after each test function, so a window left open by one test cannot be found by the
    // next.
    HelpViewer::quit();
}

void tst_HelpViewer::showsTheHelpFileAsHtml()
{
    QTemporaryDir folder;
    const QString path = writeHelpFile(folder, Help);
    QVERIFY(!path.isEmpty());
    // No viewer exists until showContents is first called.
    QVERIFY(!HelpViewer::window());

    HelpViewer::showContents(path);

    QVERIFY(viewer());
    QVERIFY(QTest::qWaitForWindowExposed(viewer()));
    QVERIFY(viewer()->isWindow());
    QCOMPARE(viewer()->windowTitle(), QString("Quelmark Help"));
    // toPlainText drops the markup, so the heading becomes the first block, followed by a line
    // break.
    const QString text = viewer()->toPlainText();
    QVERIFY2(text.startsWith("Using Quelmark\n"), qPrintable(text)); // markup read, not shown
    QVERIFY2(text.contains(QString::fromUtf8("Größe & Maße")), qPrintable(text));
}

void tst_HelpViewer::showingAgainRaisesTheSameWindowAtTheStart()
{
    QTemporaryDir folder;
    // Three hundred paragraphs make the text taller than the window, so the vertical scroll bar
    // gets a range to scroll through.
    QByteArray longHelp = "<html><body><h1>Start</h1>";
    for (int i = 0; i < 300; ++i)
        longHelp += "<p>Paragraph " + QByteArray::number(i) + "</p>";
    const QString path = writeHelpFile(folder, longHelp + "</body></html>");
    QVERIFY(!path.isEmpty());

    HelpViewer::showContents(path);
    QTextBrowser *first = viewer();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QScrollBar *scroll = first->verticalScrollBar();
    // Layout can finish after the window is exposed; QTRY polls until the scroll bar has a range.
    QTRY_VERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum());
    first->hide(); // closed by its close box, which only hides it

    // The second call on the hidden window must reuse the same widget, show it again and put the
    // scroll bar back at the top.
    HelpViewer::showContents(path);
    QCOMPARE(viewer(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(scroll->value(), 0);
}

void tst_HelpViewer::quitClosesAndDestroysTheWindow()
{
    QTemporaryDir folder;
    const QString path = writeHelpFile(folder, Help);
    QVERIFY(!path.isEmpty());
    HelpViewer::showContents(path);
    // QPointer turns null when the widget is deleted, which tells a destroyed window from a hidden
    // one.
    QPointer<QWidget> window = HelpViewer::window();
    QVERIFY(window);

    HelpViewer::quit();
    QVERIFY(!HelpViewer::window());
    QVERIFY(window.isNull());
    HelpViewer::quit(); // without a viewer: nothing to do
    QVERIFY(!HelpViewer::window());
}

void tst_HelpViewer::missingHelpFileIsReported()
{
    QTemporaryDir folder;
    // A path in an existing, empty folder: no file is written there.
    const QString path = folder.filePath("Quelmark.hlp");

    QString thrown;
    // showContents must throw ReadError with the path in its message and leave no window behind.
    try {
        HelpViewer::showContents(path);
    } catch (const ReadError &error) {
        thrown = QString::fromUtf8(error.what());
    }
    QCOMPARE(thrown, "Unable to read " + path);
    QVERIFY(!HelpViewer::window());
}

void tst_HelpViewer::webLinksGoToTheDesktop()
{
    UrlCatcher desktop;
    // Routes https URLs to the catcher's open method; the scope guard removes the handler when the
    // test returns, also on an early return from a failed QVERIFY.
    QDesktopServices::setUrlHandler("https", &desktop, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("https"); });
    QTemporaryDir folder;
    const QString path = writeHelpFile(folder, Help);
    QVERIFY(!path.isEmpty());
    HelpViewer::showContents(path);
    QTextBrowser *browser = viewer();
    QVERIFY(QTest::qWaitForWindowExposed(browser));

    // find selects the words "web site"; the cursor is moved two characters into them so that its
    // rectangle, and the click, fall inside the link rather than on its edge.
    QTextCursor link = browser->document()->find("web site");
    QVERIFY(!link.isNull());
    link.setPosition(link.selectionStart() + 2);
    const QPoint onLink = browser->cursorRect(link).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, onLink);

    // QTRY because the handler may be called only once the event loop runs.
    QTRY_COMPARE(desktop.opened, QList<QUrl>{QUrl("https://quelmark.org/")});
    QCOMPARE(browser->source(), QUrl::fromLocalFile(path)); // the help stays where it was
}

void tst_HelpViewer::keysCloseTheWindow_data()
{
    QTest::addColumn<QKeyCombination>("key");
    // Each row is a key and its modifiers; both must hide the window.
    QTest::newRow("Escape") << QKeyCombination(Qt::Key_Escape);
    QTest::newRow("Ctrl+W") << QKeyCombination(Qt::ControlModifier, Qt::Key_W);
}

void tst_HelpViewer::keysCloseTheWindow()
{
    QFETCH(QKeyCombination, key);
    QTemporaryDir folder;
    const QString path = writeHelpFile(folder, Help);
    QVERIFY(!path.isEmpty());
    HelpViewer::showContents(path);
    QTextBrowser *browser = viewer();
    // Waits for the window to be active so the key clicks reach it.
    QVERIFY(QTest::qWaitForWindowActive(browser));

    QTest::keyClick(browser, key.key(), key.keyboardModifiers());
    // The key only hides the window, as the close box does; the widget stays alive.
    QVERIFY(!browser->isVisible());
    QCOMPARE(viewer(), browser); // hidden as by the close box, and shown again by the next call
}

void tst_HelpViewer::opensWhollyOnTheScreen()
{
    QTemporaryDir folder;
    const QString path = writeHelpFile(folder, Help);
    QVERIFY(!path.isEmpty());
    HelpViewer::showContents(path);
    QTextBrowser *browser = viewer();
    QVERIFY(QTest::qWaitForWindowExposed(browser));

    // availableGeometry leaves out the parts of the screen taken by panels and docks.
    const QRect screen = browser->screen()->availableGeometry();
    const QRect frame = browser->frameGeometry();
    QVERIFY2(screen.contains(frame), qPrintable(QString("frame %1,%2 %3x%4")
                                                    .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    // Centred as far as the frame, unknown before the first showing, allows.
    const int frameAllowance = frame.width() - browser->width() + frame.height() - browser->height() + 2;
    // For example, a frame 10 pixels wider and 30 taller than the client area gives an allowance
    // of 10 + 30 + 2 = 42, so the centres may differ by at most 42 pixels measured as Manhattan
    // length.
    QVERIFY2((frame.center() - screen.center()).manhattanLength() <= frameAllowance,
             qPrintable(QString("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
}

// What a screen reader asks on each press of Down: the line at the caret.
void tst_HelpViewer::isADocumentReadLineByLine()
{
    QTemporaryDir folder;
    QByteArray html = "<html><body><h1>Using Quelmark</h1><p>First paragraph.</p><p>";
    for (int i = 0; i < 60; ++i)
        html += "word" + QByteArray::number(i) + ' ';
    const QString path = writeHelpFile(folder, html + "</p><p>Last.</p></body></html>");
    QVERIFY(!path.isEmpty());
    HelpViewer::showContents(path);
    QTextBrowser *browser = viewer();
    QVERIFY(QTest::qWaitForWindowActive(browser));

    // The interface of the browser itself, as a screen reader would ask for it.
    QAccessibleInterface *document = QAccessible::queryAccessibleInterface(browser);
    QVERIFY(document);
    QCOMPARE(document->role(), QAccessible::EditableText); // not a label read as one piece
    QVERIFY(document->state().readOnly);
    // The browser must hold the keyboard focus right after showing, so a screen reader starts in
    // the text.
    QVERIFY(document->state().focused);
    QAccessibleTextInterface *text = document->textInterface();
    QVERIFY(text);
    // The accessible offsets and the document's offsets count the same characters.
    QCOMPARE(text->characterCount(), browser->toPlainText().size());
    int start = -1;
    int end = -1;
    // The caret starts at offset 0, so the first line is the heading with its line break.
    QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
             QString("Using Quelmark\n"));

    // Down moves the caret one line, which the next comparison reads back.
    QTest::keyClick(browser, Qt::Key_Down);
    QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
             QString("First paragraph.\n"));

    // The long paragraph wraps: its lines, walked one after the other, give the text back whole.
    QStringList lines;
    // Each line must start where the previous one ended and end after its start; without end >
    // offset the loop would not advance.
    int offset = 0;
    while (offset < text->characterCount()) {
        lines << text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(start, offset);
        QVERIFY(end > offset);
        offset = end;
    }
    // Heading, first paragraph and last paragraph are three lines, so more than four means the
    // long paragraph wrapped into at least two.
    QVERIFY2(lines.size() > 4, qPrintable(lines.join('|')));
    QCOMPARE(lines.join(QString()), text->text(0, text->characterCount()));
    // The last line has no line break after it because the text ends there.
    QCOMPARE(lines.last(), QString("Last."));
    // After the loop, end is the end of the last line, so the line before that offset is the one
    // before the last.
    QCOMPARE(text->textBeforeOffset(end, QAccessible::LineBoundary, &start, &end), lines.at(lines.size() - 2));
}

void tst_HelpViewer::linkWithinTheHelpTakesTheCaret()
{
    QTemporaryDir folder;
    // The link leads to the anchor "keys", which follows a hundred paragraphs, far below the first
    // screen.
    QByteArray html = "<html><body><p><a href=\"#keys\">Keyboard</a></p>";
    for (int i = 0; i < 100; ++i)
        html += "<p>Paragraph " + QByteArray::number(i) + "</p>";
    const QString path = writeHelpFile(folder, html + "<h2><a name=\"keys\"></a>Keys</h2><p>F1 opens the help.</p></body></html>");
    QVERIFY(!path.isEmpty());
    HelpViewer::showContents(path);
    QTextBrowser *browser = viewer();
    QVERIFY(QTest::qWaitForWindowActive(browser));

    QTest::keyClick(browser, Qt::Key_Tab); // to the link
    // Return follows the focused link; the caret must land on the heading "Keys" itself, not only
    // the view scroll there.
    QTest::keyClick(browser, Qt::Key_Return);
    QTRY_COMPARE(browser->textCursor().block().text(), QString("Keys"));
    // Down from the heading reaches the paragraph below, showing the caret, and not just the view,
    // has moved.
    QTest::keyClick(browser, Qt::Key_Down);
    QCOMPARE(browser->textCursor().block().text(), QString("F1 opens the help."));
}

// QTEST_MAIN creates a QApplication, which the viewer's widgets need.
QTEST_MAIN(tst_HelpViewer)
#include "tst_helpviewer.moc"
