/*
 * Checks that installAnchors moves and sizes each child control by how much its parent's size
 * changed, following the control's comma-separated "anchors" property. Each test builds a window
 * with absolute geometries and installs anchors after the controls exist. It then resizes the
 * window and waits for the control's geometry, since resizes take effect later. The rows trace the
 * rules: an anchored edge keeps its distance to that parent edge, a pair of opposite anchors
 * stretches the control, no anchors keep the centre in proportion, and a width stops at zero.
 */
#include "Anchors.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// A window as a form file lays it out: absolute geometries, anchors as a property.
QWidget *addControl(QWidget *parent, const QRect &geometry, const QVariant &anchors)
{
    // A push button serves as the control; it has a parent, so the window owns it and deletes it.
    auto *control = new QPushButton(parent);
    control->setGeometry(geometry);
    // An invalid QVariant leaves the property unset, which differs from an empty string: the "no
    // property stays" row keeps its place, while "" keeps its relative centre.
    if (anchors.isValid())
        control->setProperty("anchors", anchors);
    return control;
}

} // namespace

class tst_Anchors : public QObject
{
    Q_OBJECT

private slots:
    void controlFollowsItsAnchors_data();
    void controlFollowsItsAnchors();

    void controlsInsideAGroupBoxFollowTheGroupBox();
    void partsOfCompositeControlsAreLeftToThem();
    void controlMovedByCodeKeepsItsNewPlace();
    void hiddenControlFollowsToo();
    void installingTwiceMovesOnce();
};

void tst_Anchors::controlFollowsItsAnchors_data()
{
    QTest::addColumn<QVariant>("anchors"); // invalid: no property at all
    QTest::addColumn<QRect>("geometry");   // in a 400 x 300 window
    QTest::addColumn<QSize>("resizedTo");
    QTest::addColumn<QRect>("expected");

    // Growing from 400 x 300 to 500 x 330 adds 100 across and 30 down, the shift the rows below
    // add to an edge anchored right or bottom, as 340 + 100 = 440 and 250 + 30 = 280.
    const QSize larger(500, 330);
    QTest::newRow("no property stays") << QVariant() << QRect(10, 10, 50, 20) << larger << QRect(10, 10, 50, 20);
    QTest::newRow("left,top stays") << QVariant("left,top") << QRect(10, 10, 50, 20) << larger
                                    << QRect(10, 10, 50, 20);
    QTest::newRow("left,top,right stretches") << QVariant("left,top,right") << QRect(9, 35, 380, 29) << larger
                                              << QRect(9, 35, 480, 29);
    QTest::newRow("top,right moves along") << QVariant("top,right") << QRect(300, 0, 73, 13) << larger
                                           << QRect(400, 0, 73, 13);
    QTest::newRow("right,bottom moves both ways") << QVariant("right,bottom") << QRect(340, 250, 32, 32) << larger
                                                  << QRect(440, 280, 32, 32);
    QTest::newRow("left,bottom moves down") << QVariant("left,bottom") << QRect(4, 250, 141, 37) << larger
                                            << QRect(4, 280, 141, 37);
    QTest::newRow("left,top,bottom grows down") << QVariant("left,top,bottom") << QRect(5, 87, 323, 200) << larger
                                                << QRect(5, 87, 323, 230);
    QTest::newRow("all four grow") << QVariant("left,top,right,bottom") << QRect(20, 20, 360, 260) << larger
                                   << QRect(20, 20, 460, 290);
    // The centre (120, 110) scaled by 500/400 and 330/300 is (150, 121); less half of 40 x 20 that
    // gives (130, 111).
    QTest::newRow("none keeps its relative centre") << QVariant("") << QRect(100, 100, 40, 20) << larger
                                                    << QRect(130, 111, 40, 20);
    // Blanks are trimmed and case is ignored.
    QTest::newRow("blanks and capitals") << QVariant(" Right , Bottom ") << QRect(340, 250, 32, 32) << larger
                                         << QRect(440, 280, 32, 32);
    // Shrinking to 350 x 280 shifts by -50 and -20: 340 - 50 = 290, 250 - 20 = 230.
    QTest::newRow("shrinking moves back") << QVariant("right,bottom") << QRect(340, 250, 32, 32) << QSize(350, 280)
                                          << QRect(290, 230, 32, 32);
    // 80 - 100 would be negative, so the width stays at 0. The return to 400 x 300 still gives 80
    // back, so the geometry is worked out from the first one, not step by step.
    QTest::newRow("stretch stops at nothing") << QVariant("left,right") << QRect(10, 10, 80, 20) << QSize(300, 300)
                                              << QRect(10, 10, 0, 20);
}

void tst_Anchors::controlFollowsItsAnchors()
{
    QFETCH(QVariant, anchors);
    QFETCH(QRect, geometry);
    QFETCH(QSize, resizedTo);
    QFETCH(QRect, expected);

    QWidget window;
    window.resize(400, 300);
    QWidget *control = addControl(&window, geometry, anchors);
    // Installed once the control has its geometry and before the window shows; that geometry is
    // the one the return to 400 x 300 must restore.
    installAnchors(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Installing and showing alone must not move the control.
    QCOMPARE(control->geometry(), geometry);

    window.resize(resizedTo);
    // QTRY_COMPARE retries until the window system has applied the resize.
    QTRY_COMPARE(window.size(), resizedTo);
    QTRY_COMPARE(control->geometry(), expected);

    window.resize(400, 300); // and back again, to the pixel
    QTRY_COMPARE(control->geometry(), geometry);
}

void tst_Anchors::controlsInsideAGroupBoxFollowTheGroupBox()
{
    QWidget window;
    window.resize(684, 498);
    auto *groupBox = new QGroupBox("Scratch Pad", &window);
    groupBox->setGeometry(339, 90, 328, 327);
    groupBox->setProperty("anchors", "left,top,right,bottom");
    QWidget *copy = addControl(groupBox, QRect(4, 286, 141, 37), "left,bottom");
    QWidget *corner = addControl(groupBox, QRect(250, 286, 70, 37), "right,bottom");
    installAnchors(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The window grows by 100 x 50. The group box, anchored on all sides, grows by the same
    // amount, and its children follow the group box's growth.
    window.resize(784, 548);
    QTRY_COMPARE(groupBox->geometry(), QRect(339, 90, 428, 377));
    QTRY_COMPARE(copy->geometry(), QRect(4, 336, 141, 37));
    QTRY_COMPARE(corner->geometry(), QRect(350, 336, 70, 37));
}

void tst_Anchors::partsOfCompositeControlsAreLeftToThem()
{
    QWidget window;
    window.resize(400, 300);
    auto *memo = new QPlainTextEdit(&window);
    memo->setGeometry(10, 10, 380, 280);
    memo->setProperty("anchors", "left,top,right,bottom");
    installAnchors(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The viewport is a child of the edit and has no anchors property. Its margin must stay the
    // same, which shows the edit still lays out its own parts.
    const QSize viewportMargin = memo->size() - memo->viewport()->size();

    window.resize(500, 400);
    QTRY_COMPARE(memo->size(), QSize(480, 380));
    QTRY_COMPARE(memo->size() - memo->viewport()->size(), viewportMargin);
}

void tst_Anchors::controlMovedByCodeKeepsItsNewPlace()
{
    QWidget window;
    window.resize(400, 300);
    QWidget *button = addControl(&window, QRect(300, 10, 80, 20), "top,right");
    installAnchors(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Moved by code after installing: the resize shifts the new place by 50, giving 150, not the
    // 350 the first geometry would give.
    button->move(100, 50);
    window.resize(450, 300);
    QTRY_COMPARE(button->geometry(), QRect(150, 50, 80, 20));
}

void tst_Anchors::hiddenControlFollowsToo()
{
    QWidget window;
    window.resize(684, 498);
    QWidget *tabJumper = addControl(&window, QRect(576, 66, 91, 22), "top,right");
    tabJumper->hide(); // until a file is opened
    installAnchors(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.resize(784, 498);
    QTRY_COMPARE(window.width(), 784);
    // Resized while hidden, then shown: the control must already have moved by the 100 added
    // across.
    tabJumper->show();
    QTRY_COMPARE(tabJumper->geometry(), QRect(676, 66, 91, 22));
}

void tst_Anchors::installingTwiceMovesOnce()
{
    QWidget window;
    window.resize(400, 300);
    QWidget *button = addControl(&window, QRect(300, 250, 80, 20), "right,bottom");
    installAnchors(&window);
    // A second install must not add a second shift: once gives 320, 260, twice would give 340,
    // 270.
    installAnchors(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.resize(420, 310);
    QTRY_COMPARE(button->geometry(), QRect(320, 260, 80, 20));
}

QTEST_MAIN(tst_Anchors)
#include "tst_anchors.moc"
