/*
 * Tests the KeyListBox widget on its own, as a top-level window. The tests cover replacing and
 * deleting lines through its model, refusing out-of-range indexes, keeping the selection and
 * itemIndex in step, selecting by mouse and keys, what it tells assistive tools, line geometry,
 * large lists, disabled painting, sideways scrolling and tooltips. init builds a fresh 323 by 200
 * list before every test and data row, and cleanup destroys it, so no lines or selection carry
 * over. Accessibility events reach the shared list told through a process-wide update handler,
 * which ScreenReaderListening installs and later restores.
 */
#include "KeyListBox.h"

#include "IniError.h"
#include "ToolTipProbe.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// Four lines. The third holds a second '=' and a backslash, which must survive since the tests
// compare the lines back whole.
const QStringList Keys{"host=example.org", "port=1", "path=C:\\dir=x", "user=me"};

// The centre of a line, in the list's viewport.
QPoint lineCentre(const KeyListBox &list, int row)
{
    // The rectangle is in viewport coordinates, which mouse events sent to the viewport expect.
    return list.visualRect(list.model()->index(row, 0)).center();
}

// Presses through the window, as the desktop does: Qt then also sends the context-menu event.
void pressThroughWindow(KeyListBox &list, Qt::MouseButton button, const QPoint &viewportPos)
{
    QWindow *window = list.window()->windowHandle();
    // Viewport coordinates are mapped to the top-level widget, whose coordinates events on its
    // QWindow take.
    const QPoint pos = list.viewport()->mapTo(list.window(), viewportPos);
    QTest::mousePress(window, button, {}, pos);
    QTest::mouseRelease(window, button, {}, pos);
}

// What the list tells assistive tools, as (event type, child index).
using Told = QList<QPair<QAccessible::Event, int>>;
// Filled by recordEvent, and emptied by ScreenReaderListening and by the tests before each check.
Told told;

void recordEvent(QAccessibleEvent *event)
{
    // Only events from a KeyListBox are kept, so the window and other objects do not disturb the
    // expected sequence.
    if (qobject_cast<KeyListBox *>(event->object()))
        told.append({event->type(), event->child()});
}

// Turns on accessibility as a screen reader on the bus does; off again when it goes.
class ScreenReaderListening
{
public:
    // The platform may have no accessibility backend; then nothing is activated and listening()
    // reports what QAccessible::isActive says.
    ScreenReaderListening()
        : m_platform(QGuiApplicationPrivate::platformIntegration()->accessibility())
    {
        // The previous handler is kept and reinstalled by the destructor.
        m_previous = QAccessible::installUpdateHandler(recordEvent);
        if (m_platform)
            m_platform->setActive(true);
        // Cleared after activation, so events raised while turning it on are not counted.
        told.clear();
    }
    ~ScreenReaderListening()
    {
        if (m_platform)
            m_platform->setActive(false);
        QAccessible::installUpdateHandler(m_previous);
    }
    // Tests skip when this is false.
    bool listening() const { return QAccessible::isActive(); }

private:
    QPlatformAccessibility *m_platform;
    QAccessible::UpdateHandler m_previous;
};

} // namespace

class tst_KeyListBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setLinesReplacesEverythingInOneReset();
    void clearEmptiesTheList();

    void deleteLineRemovesOneLine_data();
    void deleteLineRemovesOneLine();
    void outsideTheListIsRefused_data();
    void outsideTheListIsRefused();

    void itemIndexFollowsTheSelection_data();
    void itemIndexFollowsTheSelection();

    void leftClickSelectsTheLine();
    void movingKeysSelectTheLineTheyLandOn_data();
    void movingKeysSelectTheLineTheyLandOn();
    void focusTellsTheFocusedLine_data();
    void focusTellsTheFocusedLine();
    void otherButtonsDoNotSelectButStillOpenTheMenu_data();
    void otherButtonsDoNotSelectButStillOpenTheMenu();

    void doubleClickAnywhereIsReported_data();
    void doubleClickAnywhereIsReported();

    void everyLineHasTheLineHeight();
    void holdsAHundredThousandLines();
    void disabledListLooksDisabled();

    void scrollsSidewaysOnlyWhileALineIsTooWide();
    void tipOfAVeryLongLineIsCutShortWithItsLength();

private:
    // Recreated by init for every test function and every data row.
    std::unique_ptr<KeyListBox> m_list;
};

void tst_KeyListBox::init()
{
    m_list = std::make_unique<KeyListBox>();
    // A fixed size gives the geometry checks a known viewport, such as line widths and when the
    // sideways bar appears.
    m_list->resize(323, 200);
    // A right press then emits customContextMenuRequested, which the menu test counts.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
}

void tst_KeyListBox::cleanup()
{
    m_list.reset();
}

void tst_KeyListBox::setLinesReplacesEverythingInOneReset()
{
    m_list->setLines(Keys);
    m_list->setItemIndex(2);
    // The spies are attached after the first fill, so only the second setLines is counted.
    QSignalSpy resets(m_list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(m_list->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(m_list->model(), &QAbstractItemModel::rowsRemoved);

    const QStringList other{"a=1", "b=2"};
    m_list->setLines(other);

    QCOMPARE(m_list->count(), 2);
    QCOMPARE(m_list->lines(), other);
    QCOMPARE(m_list->line(1), QString("b=2"));
    // The selection made before does not survive a replace.
    QCOMPARE(m_list->itemIndex(), -1);
    // One reset and no row inserts or removals: the replace is a single model reset.
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserts.size(), 0);
    QCOMPARE(removals.size(), 0);
}

void tst_KeyListBox::clearEmptiesTheList()
{
    m_list->setLines(Keys);
    m_list->setItemIndex(0);
    m_list->clear();
    QCOMPARE(m_list->count(), 0);
    QVERIFY(m_list->lines().isEmpty());
    QCOMPARE(m_list->itemIndex(), -1);
}

void tst_KeyListBox::deleteLineRemovesOneLine_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<int>("selectedAfter");
    // Columns: the line selected before, the line deleted, the lines left, and the selection
    // after. Deleting above the selection shifts it up by one (2 becomes 1), deleting below leaves
    // it, and deleting the selected line clears it.
    QTest::newRow("the selected line") << 1 << 1 << QStringList{Keys[0], Keys[2], Keys[3]} << -1;
    QTest::newRow("a line above the selection") << 2 << 0 << QStringList{Keys[1], Keys[2], Keys[3]} << 1;
    QTest::newRow("a line below the selection") << 0 << 3 << QStringList{Keys[0], Keys[1], Keys[2]} << 0;
    QTest::newRow("with nothing selected") << -1 << 2 << QStringList{Keys[0], Keys[1], Keys[3]} << -1;
}

void tst_KeyListBox::deleteLineRemovesOneLine()
{
    QFETCH(int, selected);
    QFETCH(int, deleted);
    QFETCH(QStringList, remaining);
    QFETCH(int, selectedAfter);

    m_list->setLines(Keys);
    m_list->setItemIndex(selected);
    m_list->deleteLine(deleted);

    QCOMPARE(m_list->lines(), remaining);
    QCOMPARE(m_list->count(), 3);
    QCOMPARE(m_list->itemIndex(), selectedAfter);
}

void tst_KeyListBox::outsideTheListIsRefused_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("message");
    // The message carries the index as given: -1, or 4 for a four-line list.
    QTest::newRow("line -1") << false << -1 << "List index out of bounds (-1)";
    QTest::newRow("line past the end") << false << 4 << "List index out of bounds (4)";
    QTest::newRow("delete -1") << true << -1 << "List index out of bounds (-1)";
    QTest::newRow("delete past the end") << true << 4 << "List index out of bounds (4)";
}

void tst_KeyListBox::outsideTheListIsRefused()
{
    QFETCH(bool, deleting);
    QFETCH(int, index);
    QFETCH(QString, message);
    m_list->setLines(Keys);

    QString thrown;
    // thrown stays empty if nothing is thrown, so the compare then fails and shows the expected
    // message.
    try {
        if (deleting)
            m_list->deleteLine(index);
        else
            m_list->line(index);
    } catch (const IniError &error) {
        thrown = QString::fromUtf8(error.what());
    }
    QCOMPARE(thrown, message);
    // A refused call leaves the lines unchanged.
    QCOMPARE(m_list->lines(), Keys);
}

void tst_KeyListBox::itemIndexFollowsTheSelection_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("itemIndex");
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("last") << 3 << 3;
    QTest::newRow("none") << -1 << -1;
    // 4 is one past the last of four lines; it clears the selection instead of failing.
    QTest::newRow("past the end selects none") << 4 << -1;
}

void tst_KeyListBox::itemIndexFollowsTheSelection()
{
    QFETCH(int, set);
    QFETCH(int, itemIndex);
    m_list->setLines(Keys);
    m_list->setItemIndex(1);
    m_list->setItemIndex(set);
    QCOMPARE(m_list->itemIndex(), itemIndex);
    // At most one index is ever selected.
    QCOMPARE(m_list->selectionModel()->selectedIndexes().size(), itemIndex < 0 ? 0 : 1);
}

void tst_KeyListBox::leftClickSelectsTheLine()
{
    m_list->setLines(Keys);
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, lineCentre(*m_list, 2));
    QCOMPARE(m_list->itemIndex(), 2);
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, lineCentre(*m_list, 0));
    QCOMPARE(m_list->itemIndex(), 0);
}

void tst_KeyListBox::movingKeysSelectTheLineTheyLandOn_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("framed"); // the line with the focus frame and no selection; -1: no frame
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");
    QTest::newRow("down on the only line") << 1 << 0 << int(Qt::Key_Down) << 0;
    QTest::newRow("up on the only line") << 1 << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("home on the only line") << 1 << 0 << int(Qt::Key_Home) << 0;
    QTest::newRow("end on the only line") << 1 << 0 << int(Qt::Key_End) << 0;
    QTest::newRow("up on the framed first line") << 4 << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("home on the framed first line") << 4 << 0 << int(Qt::Key_Home) << 0;
    QTest::newRow("down from the framed first line") << 4 << 0 << int(Qt::Key_Down) << 1;
    QTest::newRow("end from the framed first line") << 4 << 0 << int(Qt::Key_End) << 3;
    QTest::newRow("down on the framed last line") << 4 << 3 << int(Qt::Key_Down) << 3;
    QTest::newRow("page up from a framed line") << 4 << 2 << int(Qt::Key_PageUp) << 0;
    // Without a frame, Down selects the first line rather than the second.
    QTest::newRow("down without a frame") << 4 << -1 << int(Qt::Key_Down) << 0;
}

void tst_KeyListBox::movingKeysSelectTheLineTheyLandOn()
{
    QFETCH(int, lineCount);
    QFETCH(int, framed);
    QFETCH(int, key);
    QFETCH(int, selected);
    // Keys reach the list only once its window is active.
    m_list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_list.get()));
    m_list->setLines(Keys.mid(0, lineCount));
    // As after a save: the list gets the focus, and Qt frames its first line without selecting it.
    m_list->clearFocus();
    m_list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_list->hasFocus());
    // Refilling after the focus arrives removes the frame, so the current row is -1.
    if (framed < 0)
        m_list->setLines(Keys.mid(0, lineCount));
    else
        m_list->selectionModel()->setCurrentIndex(m_list->model()->index(framed, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(m_list->currentIndex().row(), framed);
    QCOMPARE(m_list->itemIndex(), -1);

    QTest::keyClick(m_list.get(), Qt::Key(key));
    QCOMPARE(m_list->itemIndex(), selected);
    QCOMPARE(m_list->currentIndex().row(), selected);
}

void tst_KeyListBox::focusTellsTheFocusedLine_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<Told>("lastTold");
    // Focus on the list itself (child -1) comes first, then focus on the line; a selected line
    // also reports a Selection event.
    QTest::newRow("a selected line") << 2 << Told{{QAccessible::Focus, -1}, {QAccessible::Focus, 2}, {QAccessible::Selection, 2}};
    QTest::newRow("the frame alone, on the first line") << -1 << Told{{QAccessible::Focus, -1}, {QAccessible::Focus, 0}};
}

void tst_KeyListBox::focusTellsTheFocusedLine()
{
    QFETCH(int, selected);
    QFETCH(Told, lastTold);
    ScreenReaderListening reader;
    if (!reader.listening())
        QSKIP("this platform has no accessibility");
    m_list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_list.get()));
    m_list->setLines(Keys);
    m_list->setItemIndex(selected);
    m_list->clearFocus();
    // Events from the setup are delivered before told is cleared, so they are not counted.
    QCoreApplication::processEvents();
    told.clear();

    m_list->setFocus(Qt::TabFocusReason);
    // The line after the list itself: a screen reader speaks the last focus it is told of.
    QTRY_COMPARE(told.mid(std::max<qsizetype>(0, told.size() - lastTold.size())), lastTold);

    // Told only while the list still has the focus when the turn comes.
    told.clear();
    m_list->clearFocus();
    m_list->setFocus(Qt::TabFocusReason);
    m_list->clearFocus();
    QCoreApplication::processEvents();
    // lastTold.at(1) is the Focus event on the line; focusing in and out before events run must
    // not produce it.
    QVERIFY(!told.contains(lastTold.at(1)));
}

void tst_KeyListBox::otherButtonsDoNotSelectButStillOpenTheMenu_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("menus");
    // A right press asks for the menu once, whatever is selected; a middle press asks for none.
    // Neither changes the selection.
    QTest::newRow("right, nothing selected") << Qt::RightButton << -1 << 1;
    QTest::newRow("right, another line selected") << Qt::RightButton << 0 << 1;
    QTest::newRow("middle") << Qt::MiddleButton << 0 << 0;
}

void tst_KeyListBox::otherButtonsDoNotSelectButStillOpenTheMenu()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, selected);
    QFETCH(int, menus);
    m_list->setLines(Keys);
    m_list->setItemIndex(selected);
    // Kept to show that the press does not move the frame either.
    const QModelIndex current = m_list->currentIndex();
    QSignalSpy menuRequests(m_list.get(), &QWidget::customContextMenuRequested);

    pressThroughWindow(*m_list, button, lineCentre(*m_list, 2));

    QTRY_COMPARE(menuRequests.size(), menus);
    QCOMPARE(m_list->itemIndex(), selected);
    QCOMPARE(m_list->currentIndex(), current);
}

void tst_KeyListBox::doubleClickAnywhereIsReported_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("onALine"); // else below the last line
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("reports");
    QTest::addColumn<int>("selected");
    // reports counts lineDoubleClicked signals. selected is the line a left double-click leaves
    // selected, or -1 below the lines; a right double-click neither reports nor selects.
    QTest::newRow("on a line") << Keys << true << Qt::LeftButton << 1 << 2;
    QTest::newRow("below the lines") << Keys << false << Qt::LeftButton << 1 << -1;
    QTest::newRow("in an empty list") << QStringList() << false << Qt::LeftButton << 1 << -1;
    QTest::newRow("right button") << Keys << true << Qt::RightButton << 0 << -1;
}

void tst_KeyListBox::doubleClickAnywhereIsReported()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, onALine);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, reports);
    QFETCH(int, selected);
    m_list->setLines(lines);
    QSignalSpy doubleClicks(m_list.get(), &KeyListBox::lineDoubleClicked);

    // Five pixels above the viewport's bottom lies below the four 13-pixel lines, which end at 52.
    const QPoint pos = onALine ? lineCentre(*m_list, 2) : QPoint(20, m_list->viewport()->height() - 5);
    QTest::mouseDClick(m_list->viewport(), button, {}, pos);

    QCOMPARE(doubleClicks.size(), reports);
    QCOMPARE(m_list->itemIndex(), selected);
}

void tst_KeyListBox::everyLineHasTheLineHeight()
{
    // A 305-character line shows that a long line keeps the common height and that no sideways bar
    // appears by default.
    m_list->setLines({"a=1", "long=" + QString(300, 'x'), "b=2"});
    for (int row = 0; row < 3; ++row) {
        const QRect rect = m_list->visualRect(m_list->model()->index(row, 0));
        QCOMPARE(rect.height(), 13);
        // Lines stack without gaps, so row 2 starts at 26.
        QCOMPARE(rect.top(), row * 13);
        QVERIFY(rect.width() >= m_list->viewport()->width() - 2); // a line is as wide as the list
    }
    QVERIFY(!m_list->horizontalScrollBar()->isVisible());

    // At height 20, row 2 starts at 2 × 20 = 40; QTRY waits for the layout to update.
    m_list->setLineHeight(20);
    QTRY_COMPARE(m_list->visualRect(m_list->model()->index(2, 0)).top(), 40);
    QCOMPARE(m_list->visualRect(m_list->model()->index(2, 0)).height(), 20);
}

void tst_KeyListBox::holdsAHundredThousandLines()
{
    QStringList many;
    many.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        many << QStringLiteral("key%1=value %1").arg(i);
    // One setLines with 100000 lines. Selecting the last must scroll it into the viewport, and
    // hit-testing at its centre must return it.
    m_list->setLines(many);

    QCOMPARE(m_list->count(), 100000);
    QCOMPARE(m_list->line(99999), QString("key99999=value 99999"));
    m_list->setItemIndex(99999);
    QCOMPARE(m_list->itemIndex(), 99999);
    const QRect last = m_list->visualRect(m_list->model()->index(99999, 0));
    QVERIFY(m_list->viewport()->rect().contains(last)); // scrolled to it
    QVERIFY(m_list->verticalScrollBar()->maximum() > 0);
    QCOMPARE(m_list->indexAt(last.center()).row(), 99999);
}

void tst_KeyListBox::disabledListLooksDisabled()
{
    m_list->setLines({"IIIIIIII=MMMMMMMM", "WWWWWWWW=HHHHHHHH"});
    // The lowest grey level over all viewport pixels, from 0 for black to 255 for white.
    const auto darkest = [this] {
        const QImage image = m_list->viewport()->grab().toImage();
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                darkest = qMin(darkest, qGray(image.pixel(x, y)));
        return darkest;
    };
    // Wide, dense letters give dark pixels once drawn; QTRY waits for the first paint.
    QTRY_VERIFY(darkest() < 128); // the lines are laid out and drawn in dark text
    const int enabled = darkest();
    m_list->setEnabled(false);
    // Disabled text must be drawn lighter, so its darkest pixel has a higher grey level.
    const int disabled = darkest();

    QVERIFY2(disabled > enabled, qPrintable(QString("darkest pixel %1 enabled, %2 disabled").arg(enabled).arg(disabled)));
}

// Whether the end of every line can be scrolled into view, and the bar shows only when needed.
void tst_KeyListBox::scrollsSidewaysOnlyWhileALineIsTooWide()
{
    QScrollBar *bar = m_list->horizontalScrollBar();
    // True when the bar's range plus the visible width covers the widest line in the list's font.
    const auto reachesEveryLineEnd = [this, bar] {
        int widest = 0;
        for (const QString &line : m_list->lines())
            widest = std::max(widest, m_list->fontMetrics().horizontalAdvance(line));
        return bar->maximum() + m_list->viewport()->width() >= widest;
    };
    const QString longLine = "url=" + QString(400, u'u');
    m_list->setLines(Keys + QStringList{longLine});
    QTRY_VERIFY(m_list->viewport()->width() > 0);
    QVERIFY2(!bar->isVisible(), "a list scrolls sideways only when asked to");

    // With sideways scrolling on, the bar must reach the end of the 404-character line, "url="
    // plus 400.
    m_list->setScrollsSideways(true);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(reachesEveryLineEnd());
    // One arrow step may move at most four average characters.
    QVERIFY2(bar->singleStep() <= 4 * m_list->fontMetrics().averageCharWidth(), "an arrow click jumps too far");

    // Keys.size() is 4, the index of the long line appended last.
    m_list->deleteLine(int(Keys.size())); // the widest line goes, and the bar with it
    QTRY_VERIFY(!bar->isVisible());

    // At 60 pixels wide even the short lines overflow, so the bar returns.
    m_list->resize(60, 200); // lines that fitted before no longer do
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(reachesEveryLineEnd());

    m_list->resize(323, 200);
    m_list->setLines(Keys);
    QTRY_VERIFY(!bar->isVisible());
    // A 40-pixel font makes the short lines too wide for 323 pixels.
    QFont large = m_list->font();
    large.setPixelSize(40);
    m_list->setFont(large);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(reachesEveryLineEnd());
}

void tst_KeyListBox::tipOfAVeryLongLineIsCutShortWithItsLength()
{
    const QString value = QString(6000, u'v');
    m_list->setLines({"blob=" + value});
    const QPoint centre = lineCentre(*m_list, 0);
    const QString tip = toolTipAt(m_list->viewport(), centre);
    // The line has 6005 characters, "blob=" plus 6000. The tip keeps the first 3000 (the 5 of
    // "blob=" and 2995 of the value), then an ellipsis and the full length with a thousands
    // separator.
    QCOMPARE(tip, "blob=" + value.left(2995) + QStringLiteral("\u2026 (6,005 characters)"));
}

QTEST_MAIN(tst_KeyListBox)
#include "tst_keylistbox.moc"
