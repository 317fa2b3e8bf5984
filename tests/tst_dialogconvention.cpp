/*
 * Checks the window convention for secondary windows: the frame each Frame value gives, how such a
 * window is tied to the main window without being its child, where it appears on its first and
 * later showings, and how control returns to the main window. Each test builds a fresh Windows
 * pair, disables the main window where a command would, calls showSecondary, and waits for the
 * window system before checking. makeSecondary runs in the Windows constructor, so showSecondary
 * and giveBack always act on a window already given its frame.
 */
#include "DialogConvention.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

using DialogConvention::Frame;

// Lets Frame serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(DialogConvention::Frame)

namespace {

// A main window with two controls, and a secondary window with one, as the program has them.
struct Windows
{
    QWidget mainWindow;
    QLineEdit *mainFirst = new QLineEdit(&mainWindow);
    QLineEdit *mainSecond = new QLineEdit(&mainWindow);
    QWidget secondary;
    QLineEdit *secondaryEdit = new QLineEdit(&secondary);

    // The secondary is sized before makeSecondary because frames() expects its minimum and maximum
    // sizes to equal this 200 by 90 afterwards. Only the main window is shown here; each test
    // shows the secondary itself.
    explicit Windows(Frame frame)
    {
        mainWindow.setGeometry(60, 40, 500, 400);
        mainSecond->move(0, 40);
        secondary.resize(200, 90);
        DialogConvention::makeSecondary(&secondary, &mainWindow, frame);
        mainWindow.show();
    }
};

} // namespace

class tst_DialogConvention : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();

    void disablingTheMainWindowLeavesTheSecondaryUsable();
    void firstShowingCentresOverTheMainWindow_data();
    void firstShowingCentresOverTheMainWindow();
    void laterShowingsKeepWhereTheWindowWasLeft();
    void givingBackEnablesAndFocusesTheMainWindow();
};

// Pairs each Frame with the Qt window type it must produce.
void tst_DialogConvention::frames_data()
{
    QTest::addColumn<Frame>("frame");
    QTest::addColumn<Qt::WindowType>("type");
    QTest::newRow("tool window") << Frame::Tool << Qt::Tool;
    QTest::newRow("fixed single border") << Frame::FixedSingle << Qt::Dialog;
}

void tst_DialogConvention::frames()
{
    QFETCH(Frame, frame);
    QFETCH(Qt::WindowType, type);
    Windows windows(frame);
    QWidget &secondary = windows.secondary;

    QCOMPARE(secondary.windowType(), type);
    const Qt::WindowFlags flags = secondary.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(secondary.minimumSize(), QSize(200, 90)); // not resizable
    QCOMPARE(secondary.maximumSize(), QSize(200, 90));

    // Tied to the main window for the desktop, but not its child.
    QVERIFY(!secondary.parentWidget());
    // The transient parent belongs to the native window, which exists only once the widget is
    // shown, so the check waits for exposure.
    DialogConvention::showSecondary(&secondary, &windows.mainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(&secondary));
    QVERIFY(secondary.windowHandle());
    QCOMPARE(secondary.windowHandle()->transientParent(), windows.mainWindow.windowHandle());
}

// The secondary is a top-level window and not a child, so disabling the main window must not
// disable it or its controls.
void tst_DialogConvention::disablingTheMainWindowLeavesTheSecondaryUsable()
{
    Windows windows(Frame::Tool);
    windows.mainWindow.setEnabled(false);
    DialogConvention::showSecondary(&windows.secondary, &windows.mainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(&windows.secondary));

    QVERIFY(!windows.mainFirst->isEnabled());
    QVERIFY(windows.secondary.isEnabled());
    QVERIFY(windows.secondaryEdit->isEnabled());
    // Key clicks go to the focused widget, so the secondary must be the active window before
    // typing.
    QVERIFY(QTest::qWaitForWindowActive(&windows.secondary));
    windows.secondaryEdit->setFocus();
    QTest::keyClicks(windows.secondaryEdit, "port");
    QCOMPARE(windows.secondaryEdit->text(), QString("port"));
}

void tst_DialogConvention::firstShowingCentresOverTheMainWindow_data()
{
    // Reuses the frame rows so centring is checked under both frames.
    frames_data();
}

// Under a window manager the secondary's frame is known only once it is shown, and need not be
// the main window's: the centres must still meet, to the half pixel that odd sizes leave.
void tst_DialogConvention::firstShowingCentresOverTheMainWindow()
{
    QFETCH(Frame, frame);
    Windows windows(frame);
    // The main window's frame must be settled before the secondary is placed relative to it.
    QVERIFY(QTest::qWaitForWindowExposed(&windows.mainWindow));
    windows.mainWindow.setEnabled(false);
    DialogConvention::showSecondary(&windows.secondary, &windows.mainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(&windows.secondary));

    // The native windows' frames: a widget that never moved may still think it has none.
    const auto frameOf = [](QWidget &window) { return window.windowHandle()->frameGeometry(); };
    // Gives the larger of the horizontal and vertical distances between the two frame centres;
    // centres 310 and 310.5 give 0.5, which passes.
    const auto offCentre = [&] {
        const QPointF offset = QRectF(frameOf(windows.secondary)).center() - QRectF(frameOf(windows.mainWindow)).center();
        return std::max(std::abs(offset.x()), std::abs(offset.y()));
    };
    // Retried because the window manager may still move or reframe the secondary after it is
    // exposed.
    QTRY_VERIFY2(offCentre() <= 0.5,
                 qPrintable(QString("secondary frame %1 over main frame %2")
                                .arg(QDebug::toString(frameOf(windows.secondary)),
                                     QDebug::toString(frameOf(windows.mainWindow)))));
}

void tst_DialogConvention::laterShowingsKeepWhereTheWindowWasLeft()
{
    Windows windows(Frame::Tool);
    DialogConvention::showSecondary(&windows.secondary, &windows.mainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(&windows.secondary));
    windows.secondary.move(15, 25); // where the user dragged it
    // Retried because the move may reach the window system only later.
    QTRY_COMPARE(windows.secondary.pos(), QPoint(15, 25));
    windows.secondary.hide();

    windows.mainWindow.move(200, 150); // the main window moved meanwhile; the secondary stays put
    DialogConvention::showSecondary(&windows.secondary, &windows.mainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(&windows.secondary));
    // A later showing must leave the window where it was, not centre it again over the moved main
    // window.
    QCOMPARE(windows.secondary.pos(), QPoint(15, 25));
    QCOMPARE(windows.secondary.windowHandle()->transientParent(), windows.mainWindow.windowHandle());
}

void tst_DialogConvention::givingBackEnablesAndFocusesTheMainWindow()
{
    Windows windows(Frame::Tool);
    QVERIFY(QTest::qWaitForWindowActive(&windows.mainWindow));
    windows.mainSecond->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), windows.mainSecond);

    // Disabling takes the focus from the control; giving back returns it there.
    windows.mainWindow.setEnabled(false);
    DialogConvention::showSecondary(&windows.secondary, &windows.mainWindow);
    QVERIFY(QTest::qWaitForWindowActive(&windows.secondary));
    windows.secondary.hide();
    // Called after the secondary is hidden, as a command does once its window is done.
    DialogConvention::giveBack(&windows.mainWindow);

    QVERIFY(windows.mainWindow.isEnabled());
    QVERIFY(QTest::qWaitForWindowActive(&windows.mainWindow));
    QTRY_COMPARE(QApplication::focusWidget(), windows.mainSecond);
}

// QTEST_MAIN supplies the QApplication; the moc include is needed because the test class is
// declared in this file.
QTEST_MAIN(tst_DialogConvention)
#include "tst_dialogconvention.moc"
