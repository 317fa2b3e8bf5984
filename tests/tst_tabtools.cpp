/*
 * Drives the main window through WindowFixture to check Sort Tabs and the Tab Jumper. Each slot
 * makes its own fixture and opens text with openNew. It then clicks SpeedButton6 (sort) or
 * SpeedButton5 (jumper), presses keys or triggers actions, and checks the tab order, the key lines
 * shown, the section label and the global CurrentSection. The jumper is the global Form3, whose
 * ListBox1 holds the sorted names. While it is shown the main window Form1 is disabled, so several
 * slots also check which window is enabled, active and focused, polling with QTRY_ because
 * activation is asynchronous.
 */
#include "WindowFixture.h"

#include "TabControl.h"
#include "ToolTipProbe.h"

#include <QAccessible>
#include <QToolButton>
#include <QWheelEvent>

// The tab tools: Sort Tabs and the Tab Jumper.
class tst_TabTools : public QObject
{
    Q_OBJECT

private slots:
    void sortPutsTabsInAlphabeticalOrderKeepingTheShownSection();
    void sortWithoutACurrentTabShowsTheFormerFirstTab();
    void sortWithoutTabsDoesNothing();
    void readingTheTabsAgainRestoresFileOrder();
    void jumperListsSortedNamesAndJumpsOnDoubleClick();
    void jumperDoubleClickWithoutSelectionKeepsItOpen();
    void jumperOpensOnTheListedSection_data();
    void jumperOpensOnTheListedSection();
    void jumperShowsTheListedSectionInALongList();
    void jumperTakesTheKeyboardHoweverItOpens_data();
    void jumperTakesTheKeyboardHoweverItOpens();
    void currentTabComesIntoViewWhenItChanges_data();
    void currentTabComesIntoViewWhenItChanges();
    void closingTheJumperGivesTheMainWindowBack();
    void jumperLinesCutOffShowWholeInTheirTooltip();
};

namespace {

// The file order beta, Alpha, gamma differs from the sorted order Alpha, beta, gamma, so each test
// can tell which order a list shows. Beta comes first in the file and is the section shown on
// opening.
const QByteArray threeSections("[beta]\nb=2\n[Alpha]\na=1\n[gamma]\ng=3\n");

// Selects the line with a single click before the double-click, because a double-click that finds
// no line selected leaves the jumper open. Both clicks go to the row's centre in the viewport,
// which is where the list takes mouse events.
void doubleClickJumperLine(int row)
{
    KeyListBox *list = Form3->ui->ListBox1;
    const QPoint centre = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
}

} // namespace

void tst_TabTools::sortPutsTabsInAlphabeticalOrderKeepingTheShownSection()
{
    WindowFixture f;
    f.openNew(threeSections);
    // Sorting moves beta from index 0 to index 1, and it stays current, so the shown keys and the
    // label do not change.
    QTest::mouseClick(f.main().SpeedButton6, Qt::LeftButton);
    QCOMPARE(f.tabs(), (QStringList{"Alpha", "beta", "gamma"}));
    QCOMPARE(f.main().TabControl1->currentIndex(), 1);
    QCOMPARE(f.keyLines(), QStringList{"b=2"});
    QCOMPARE(f.main().Label2->text(), QStringLiteral("Section: [beta]"));
    QCOMPARE(CurrentSection, QStringLiteral("beta"));
    QVERIFY(!Form3->isVisible());
    // The jumper's list is refilled with the sorted names even though the jumper stays hidden.
    QCOMPARE(Form3->ui->ListBox1->lines(), (QStringList{"Alpha", "beta", "gamma"}));
    QCOMPARE(QApplication::focusWidget(), f.main().Memo1);
}

void tst_TabTools::sortWithoutACurrentTabShowsTheFormerFirstTab()
{
    WindowFixture f;
    f.openNew("[c]\nk=3\n[b]\nk=2\n[a]\nk=1\n");
    // Pressing tab 1 shows b. Deleting b then leaves no current tab, so the sort has to pick a tab
    // itself.
    f.pressTab(1);
    Form1->DeletefromFile1->trigger();
    QCOMPARE(f.main().TabControl1->currentIndex(), -1);
    QTest::mouseClick(f.main().SpeedButton6, Qt::LeftButton);
    QCOMPARE(f.tabs(), (QStringList{"a", "c"}));
    // With no current tab, the sort shows c, the former first tab, which now sits at index 1 after
    // a.
    QCOMPARE(f.main().TabControl1->currentIndex(), 1);
    QCOMPARE(f.keyLines(), QStringList{"k=3"});
    QCOMPARE(f.main().Label2->text(), QStringLiteral("Section: [c]"));
    // The commands act on the section shown.
    QCOMPARE(CurrentSection, QStringLiteral("c"));
}

void tst_TabTools::sortWithoutTabsDoesNothing()
{
    WindowFixture f;
    // A file holding only a comment gives no tabs, so the sort has nothing to order and must
    // report no error.
    f.openNew("; nothing\n");
    QTest::mouseClick(f.main().SpeedButton6, Qt::LeftButton);
    QCOMPARE(f.main().TabControl1->count(), 0);
    QCOMPARE(f.errors, QStringList{});
}

void tst_TabTools::readingTheTabsAgainRestoresFileOrder()
{
    WindowFixture f;
    const QString file = f.openNew(threeSections);
    QTest::mouseClick(f.main().SpeedButton6, Qt::LeftButton);
    // Adding a section through the section dialog reads the tabs again in file order, which undoes
    // the sort.
    Form1->AddSection1->trigger();
    QTest::mouseClick(Form4->ui->SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.tabs(), (QStringList{"beta", "Alpha", "gamma"}));
    QTest::mouseClick(f.main().SpeedButton6, Qt::LeftButton);
    // Sorting again and then reopening the file shows that the file on disk kept its order: the
    // sort reorders only the strip.
    f.open(file);
    QCOMPARE(f.tabs(), (QStringList{"beta", "Alpha", "gamma"}));
}

void tst_TabTools::jumperListsSortedNamesAndJumpsOnDoubleClick()
{
    WindowFixture f;
    f.openNew(threeSections);
    // Opening the jumper disables the main window for as long as the jumper is shown.
    QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
    QVERIFY(Form3->isVisible());
    QVERIFY(!Form1->isEnabled());
    QVERIFY(Form3->isEnabled());
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Tab Jumper"));
    QCOMPARE(Form3->ui->ListBox1->lines(), (QStringList{"Alpha", "beta", "gamma"}));
    // The tabs themselves stay in file order.
    QCOMPARE(f.tabs(), (QStringList{"beta", "Alpha", "gamma"}));

    // Row 2 is gamma in the sorted list. In file order gamma also has index 2, which the next
    // checks rely on.
    doubleClickJumperLine(2);
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form1->isEnabled());
    QCOMPARE(f.main().TabControl1->currentIndex(), 2);
    QCOMPARE(f.keyLines(), QStringList{"g=3"});
    QCOMPARE(CurrentSection, QStringLiteral("gamma"));
    QCOMPARE(f.main().Label2->text(), QStringLiteral("Section: [gamma]"));
    // A jump empties the jumper's list, whereas closing the jumper without a jump keeps its lines.
    QCOMPARE(Form3->ui->ListBox1->count(), 0);
}

void tst_TabTools::jumperDoubleClickWithoutSelectionKeepsItOpen()
{
    WindowFixture f;
    f.openNew("; no sections\n");
    QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
    // With no sections the list is empty, so the point (10, 10) hits no line.
    QTest::mouseDClick(Form3->ui->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(Form3->isVisible());
    QVERIFY(!Form1->isEnabled());
    QCOMPARE(f.errors, QStringList{});
    Form3->close();
    QVERIFY(Form1->isEnabled());
}

void tst_TabTools::jumperOpensOnTheListedSection_data()
{
    QTest::addColumn<int>("pressedTab"); // -1: as the file opened
    QTest::addColumn<bool>("deleted");   // the section deleted before the jumper opens
    QTest::addColumn<int>("selectedLine");
    QTest::addColumn<QString>("afterDown"); // the section Down then Return jumps to; none: no line
    QTest::newRow("the first section, as opened") << -1 << false << 1 << "gamma";
    QTest::newRow("a section chosen by its tab") << 1 << false << 0 << "beta";
    // Tab 2 is gamma, the last line. Down cannot move past it, so Return jumps to gamma itself.
    QTest::newRow("the last line stays the last") << 2 << false << 2 << "gamma";
    // Alpha is deleted after its tab is pressed, so no line is selected and the row ends after the
    // focus check.
    QTest::newRow("a deleted section selects none") << 1 << true << -1 << "";
}

void tst_TabTools::jumperOpensOnTheListedSection()
{
    QFETCH(int, pressedTab);
    QFETCH(bool, deleted);
    QFETCH(int, selectedLine);
    QFETCH(QString, afterDown);
    WindowFixture f;
    f.openNew(threeSections);
    if (pressedTab >= 0)
        f.pressTab(pressedTab);
    if (deleted)
        Form1->DeletefromFile1->trigger();
    // Captured before the jumper opens, because the selected line must name this section.
    const QString listed = CurrentSection;
    QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
    // Activation is asynchronous, so the test polls until the jumper is the active window.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form3));
    KeyListBox *list = Form3->ui->ListBox1;
    QCOMPARE(list->itemIndex(), selectedLine);
    QCOMPARE(QApplication::focusWidget(), list);
    if (selectedLine < 0) {
        Form3->close();
        return;
    }
    QCOMPARE(list->line(selectedLine), listed);
    QCOMPARE(list->currentIndex().row(), selectedLine);

    // The keys go on from the selected line.
    QTest::keyClick(list, Qt::Key_Down);
    // Return acts like the double-click: it jumps to the selected line and closes the jumper.
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!Form3->isVisible());
    QCOMPARE(CurrentSection, afterDown);
}

void tst_TabTools::jumperShowsTheListedSectionInALongList()
{
    WindowFixture f;
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("[s%1]\nk=%1\n").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
    f.openNew(many);
    TabControl *tabs = f.main().TabControl1;
    tabs->setCurrentIndex(150);
    // Setting the index is followed by LoadCurrentSection so that CurrentSection names s150 before
    // the jumper opens.
    LoadCurrentSection();
    QCOMPARE(CurrentSection, QStringLiteral("s150"));
    QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form3));
    KeyListBox *list = Form3->ui->ListBox1;
    QCOMPARE(list->itemIndex(), 150);
    QTRY_VERIFY(list->viewport()->rect().contains(list->visualRect(list->model()->index(150, 0))));
    Form3->close();
}

void tst_TabTools::jumperTakesTheKeyboardHoweverItOpens_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("mainWindowActivated"); // then the desktop activates the main window again
    QTest::newRow("a click") << "click" << false;
    QTest::newRow("its key") << "key" << false;
    QTest::newRow("a screen reader's press") << "press action" << false;
    QTest::newRow("the desktop activating the main window after") << "click" << true;
    QTest::newRow("the desktop activating the main window after a press") << "press action" << true;
}

// While it is shown the main window is disabled: keys anywhere but in its list would go nowhere.
void tst_TabTools::jumperTakesTheKeyboardHoweverItOpens()
{
    QFETCH(QString, how);
    QFETCH(bool, mainWindowActivated);
    WindowFixture f;
    f.openNew(threeSections);
    // The key row needs the main window active so that Ctrl+J reaches Memo1.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QToolButton *button = f.main().SpeedButton5;
    if (how == "click") {
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (how == "key") {
        QTest::keyClick(f.main().Memo1, Qt::Key_J, Qt::ControlModifier);
    } else {
        // The press action of the button's accessible interface opens the jumper without any mouse
        // or key event.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QVERIFY(Form3->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form3));
    if (mainWindowActivated) {
        // Records focus-window changes to prove the main window really was activated before the
        // jumper took activation back.
        QSignalSpy activated(qApp, &QGuiApplication::focusWindowChanged);
        Form1->activateWindow();
        QTRY_VERIFY(!activated.isEmpty());
        QCOMPARE(activated.first().first().value<QWindow *>(), Form1->windowHandle());
        // Although it was briefly activated, the disabled main window must give activation back to
        // the jumper.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form3));
    }
    QCOMPARE(QApplication::focusWidget(), Form3->ui->ListBox1);
    QVERIFY(!Form1->isEnabled());
    // Escape in the list closes the jumper, after which activation must return to the main window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!Form3->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form1));
}

void tst_TabTools::currentTabComesIntoViewWhenItChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("current");
    QTest::newRow("opening the file again") << "open" << "s299";
    QTest::newRow("sorting the tabs") << "sort" << "s299";
    QTest::newRow("a jump") << "jump" << "s150";
    QTest::newRow("adding a section") << "add" << "s299";
}

void tst_TabTools::currentTabComesIntoViewWhenItChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, current);
    WindowFixture f;
    QByteArray many; // in reverse order, so that sorting moves the current tab to the end
    // Counting down from s299 to s000 makes s299 the first tab and the current one on opening;
    // sorting then moves it to index 299.
    for (int i = 299; i >= 0; --i)
        many += QStringLiteral("[s%1]\nk=%1\n").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
    const QString file = f.openNew(many);
    TabControl *tabs = f.main().TabControl1;
    // A tab counts as in view when its left edge is at 0 or beyond and its right edge lies left of
    // the x of the child button named scrollLeft.
    const auto inView = [tabs](int index) {
        const QRect rect = tabs->tabRect(index);
        return rect.left() >= 0 && rect.right() < tabs->findChild<QToolButton *>("scrollLeft")->x();
    };
    QVERIFY(inView(0));

    // The wheel over the strip scrolls the current tab out of view.
    const QPoint at = tabs->tabRect(1).center();
    // Twenty notches of -120, each one standard wheel step, are sent over tab 1. They scroll tab 0
    // out of view while the current index stays 0.
    for (int notch = 0; notch < 20; ++notch) {
        QWheelEvent wheel(at, tabs->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(tabs, &wheel);
    }
    QVERIFY(!inView(0));
    QCOMPARE(tabs->currentIndex(), 0);

    if (change == "open") {
        f.open(file);
    } else if (change == "sort") {
        QTest::mouseClick(f.main().SpeedButton6, Qt::LeftButton);
    } else if (change == "jump") {
        QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form3));
        Form3->ui->ListBox1->setItemIndex(150);
        QTest::keyClick(Form3->ui->ListBox1, Qt::Key_Return);
    } else {
        Form1->AddSection1->trigger();
        // The new section takes the name s299, and the current tab is expected to show that name
        // afterwards.
        Form4->ui->Edit1->setText(QStringLiteral("s299"));
        Form4->ui->Memo1->setPlainText(QStringLiteral("added=1"));
        QTest::mouseClick(Form4->ui->SpeedButton1, Qt::LeftButton);
    }
    QCOMPARE(f.errors, QStringList{});
    QCOMPARE(tabs->tabText(tabs->currentIndex()), current);
    // If the check fails, its message gives the current index.
    QVERIFY2(inView(tabs->currentIndex()), qPrintable(QString::number(tabs->currentIndex())));
}

void tst_TabTools::closingTheJumperGivesTheMainWindowBack()
{
    WindowFixture f;
    f.openNew(threeSections);
    QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
    // close() returns true only when the jumper accepts being closed.
    QVERIFY(Form3->close());
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form1->isEnabled());
    QTRY_VERIFY(Form1->isActiveWindow());
    QCOMPARE(Form3->ui->ListBox1->lines(), (QStringList{"Alpha", "beta", "gamma"}));
    // Closing without a jump leaves beta, the section shown on opening, in the key editor.
    QCOMPARE(f.keyLines(), QStringList{"b=2"});
}

// Expands to a main() that builds the application object the widget tests need and runs each
// private slot as a test.
QTEST_MAIN(tst_TabTools)
void tst_TabTools::jumperLinesCutOffShowWholeInTheirTooltip()
{
    WindowFixture f;
    // The name contains tag characters, and the tooltip text must equal it with those characters
    // exactly as they stand.
    const QString longName = QStringLiteral("Connection strings of the <i>reporting</i> database servers");
    f.openNew("[short]\nk=1\n[" + longName.toUtf8() + "]\nk=2\n");
    QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
    KeyListBox *list = Form3->ui->ListBox1;
    // The long name is listed first, since 'C' sorts before 's'.
    QCOMPARE(list->lines(), (QStringList{longName, "short"}));
    const auto centreOf = [list](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    QCOMPARE(toolTipAt(list->viewport(), centreOf(0)), longName);
    // The short line fits in the list, so it has no tooltip.
    QCOMPARE(toolTipAt(list->viewport(), centreOf(1)), QString());
}

#include "tst_tabtools.moc"
