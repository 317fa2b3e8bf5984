/*
 * Tests the main window: its layout and anchoring, opening files into one tab per section, the key
 * list, elided labels with whole-text tooltips, how the tab strip reloads, repaints and draws,
 * error boxes for unreadable files, finding and opening the help, and the web link. Each test
 * first builds a WindowFixture, through which files are written into a temporary folder and
 * opened, and which records dialogs, errors and messages. The tests then check the global window
 * pointers Form1 to Form5 and globals such as IniFileName and CurrentSection directly.
 */
#include "WindowFixture.h"

#include "FittedLabel.h"
#include "HelpViewer.h"
#include "IniFiles.h"
#include "TabControl.h"
#include "ToolTipProbe.h"
#include "WholeTextTip.h"
#include "Utf16Fixture.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBrowser>

// Web links handed to the desktop end up here instead of in a browser.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    // Each URL passed to open, in order.
    QList<QUrl> opened;

public slots:
    // A slot, because QDesktopServices::setUrlHandler calls the handler by method name.
    void open(const QUrl &url) { opened.append(url); }
};

// Counts the paint events each watched widget receives.
class PaintCounter : public QObject
{
public:
    void watch(QWidget *widget)
    {
        widget->installEventFilter(this);
        // Starts the count at zero, so the widget has an entry even if it is never painted.
        painted[widget] = 0;
    }

    QHash<QObject *, int> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Counts without consuming the event: returning false lets the paint go through.
        if (event->type() == QEvent::Paint)
            ++painted[watched];
        return false;
    }
};

// The main window: start-up, opening a file, the tab strip and the key list, help and the web link.
class tst_Form1 : public QObject
{
    Q_OBJECT

private slots:
    void startsWithOnlyTheMainWindowShown();
    void laysOutAndAnchorsControls_data();
    void laysOutAndAnchorsControls();
    void clientAreaIsWhatTheControlsFill();
    void opensFileWithOneTabPerSectionInFileOrder();
    void cancelledOpenChangesNothing();
    void listsKeyLinesByNameValueAssignment_data();
    void listsKeyLinesByNameValueAssignment();
    void keyLinesCutOffCanBeReadWhole_data();
    void keyLinesCutOffCanBeReadWhole();
    void tabTextsCutOffShowWholeInTheirTooltip();
    void labelsGrowUpToTheNextControlThenElide_data();
    void labelsGrowUpToTheNextControlThenElide();
    void anyMousePressReloadsTheCurrentTab_data();
    void anyMousePressReloadsTheCurrentTab();
    void clickRepaintsWhatItChangedAndLeavesTheWindowRight_data();
    void clickRepaintsWhatItChangedAndLeavesTheWindowRight();
    void keyboardMovesTheCurrentTabWithoutReloading();
    void altLetterMovesToTheTabWithoutReloading();
    void drawsTheCurrentTabInTooltipColourWithBlueText();
    void fileWithoutSectionsListsNothingAndShowsNoError();
    void secondFileReplacesTabsAndKeepsTheScratchPad();
    void unreadableFileShowsTheErrorBox();
    void fileOfAnotherEncodingShowsTheErrorBox();
    void findsHelpBesideTheExecutableFirst();
    void creatingTheMainWindowLooksForTheHelp();
    void helpControlsOpenTheHelpOnlyWhenThereIsOne();
    void webLinkOpensTheAddress();
    void closingTheMainWindowClosesTheHelp();
    void contextMenuOpensAnimated();
};

void tst_Form1::startsWithOnlyTheMainWindowShown()
{
    WindowFixture f;
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Quelmark  2005 - ver1.0"));
    QVERIFY(Form1->isVisible());
    for (QWidget *secondary : std::initializer_list<QWidget *>{Form2, Form3, Form4, Form5}) {
        QVERIFY(secondary);
        QVERIFY(!secondary->isVisible());
    }
    // Before a file is opened, the key list is disabled, both tab jumper buttons are hidden and
    // the labels are empty; the focus starts on the tab strip.
    QVERIFY(!f.main().ListBox1->isEnabled());
    QVERIFY(f.main().SpeedButton5->isHidden());
    QVERIFY(f.main().SpeedButton6->isHidden());
    QCOMPARE(f.main().Label1->text(), QString());
    QCOMPARE(f.main().Label2->text(), QStringLiteral("Section: "));
    QCOMPARE(f.main().TabControl1->count(), 0);
    QCOMPARE(Form1->minimumSize(), QSize(676, 436));
    QCOMPARE(QApplication::focusWidget(), f.main().TabControl1);
}

void tst_Form1::laysOutAndAnchorsControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("atStart");
    QTest::addColumn<QRect>("grownBy100x50");
    // Rects are in Form1's coordinates, before and after the window grows by 100 x 50. A control
    // anchored right moves by 100 (Label3's x goes from 572 to 672). One anchored to the bottom
    // moves by 50, and a stretched one grows instead (ListBox1's height goes from 372 to 422).
    // Memo1 grows both ways.
    QTest::newRow("open button stays") << "SpeedButton1" << QRect(9, 3, 97, 29) << QRect(9, 3, 97, 29);
    QTest::newRow("web link follows right") << "Label3" << QRect(572, 0, 73, 13) << QRect(672, 0, 73, 13);
    QTest::newRow("tab strip stretches") << "TabControl1" << QRect(9, 35, 658, 29) << QRect(9, 35, 758, 29);
    QTest::newRow("tab jumper follows right") << "SpeedButton5" << QRect(576, 66, 91, 22) << QRect(676, 66, 91, 22);
    QTest::newRow("key list grows down") << "ListBox1" << QRect(5, 87, 323, 372) << QRect(5, 87, 323, 422);
    QTest::newRow("bar grows down") << "Shape2" << QRect(333, 66, 4, 405) << QRect(333, 66, 4, 455);
    QTest::newRow("scratch pad grows") << "Memo1" << QRect(344, 105, 317, 263) << QRect(344, 105, 417, 313);
    QTest::newRow("append follows bottom") << "SpeedButton4" << QRect(343, 422, 217, 37) << QRect(343, 472, 217, 37);
    QTest::newRow("help picture in corner") << "Image1" << QRect(624, 419, 32, 32) << QRect(724, 469, 32, 32);
    QTest::newRow("pad button in its frame") << "SpeedButton3" << QRect(168, 286, 142, 37) << QRect(168, 336, 142, 37);
}

void tst_Form1::laysOutAndAnchorsControls()
{
    QFETCH(QString, control);
    QFETCH(QRect, atStart);
    QFETCH(QRect, grownBy100x50);
    WindowFixture f;
    auto *widget = Form1->findChild<QWidget *>(control);
    QVERIFY(widget);
    // The window opens at 676 x 471, the size the start rects are for.
    QCOMPARE(Form1->size(), QSize(676, 471));
    QCOMPARE(widget->geometry(), atStart);
    Form1->resize(776, 521);
    // QTRY_COMPARE waits for the relayout after the resize. Shrinking back must restore the start
    // rect, so the anchoring works both ways.
    QTRY_COMPARE(widget->geometry(), grownBy100x50);
    Form1->resize(676, 471);
    QTRY_COMPARE(widget->geometry(), atStart);
}

// 684 x 498 is the outer size: the controls leave 9 pixels on the right and reach the bottom.
void tst_Form1::clientAreaIsWhatTheControlsFill()
{
    WindowFixture f;
    const QSize client = Form1->size();
    QCOMPARE(client, QSize(676, 471));
    for (QWidget *rightmost : std::initializer_list<QWidget *>{f.main().TabControl1, f.main().GroupBox1, f.main().SpeedButton5})
        QCOMPARE(client.width() - rightmost->geometry().right() - 1, 9);
    // Shape2 runs 405 pixels down from y 66, so its bottom is 470, and one more reaches the client
    // height of 471.
    QCOMPARE(f.main().Shape2->geometry().bottom() + 1, client.height());
    QCOMPARE(Form1->minimumSize(), QSize(676, 436));
}

void tst_Form1::opensFileWithOneTabPerSectionInFileOrder()
{
    WindowFixture f;
    // Sections b then a, with CRLF line ends: the tabs keep file order, the first tab becomes
    // current and its key lines are listed.
    const QString file = f.openNew("[b]\r\nk=1\r\n[a]\r\nx=2\r\n");
    QCOMPARE(f.dialogs, QList<FileDialog::Kind>{FileDialog::Kind::Open});
    QCOMPARE(Form1->OpenDialog1->filter(), QStringLiteral("Ini|*.ini"));
    QCOMPARE(Form1->OpenDialog1->defaultSuffix(), QStringLiteral("ini"));
    QCOMPARE(f.tabs(), (QStringList{"b", "a"}));
    QCOMPARE(f.main().TabControl1->currentIndex(), 0);
    QCOMPARE(f.keyLines(), QStringList{"k=1"});
    QCOMPARE(IniFileName, file);
    QCOMPARE(CurrentSection, QStringLiteral("b"));
    QCOMPARE(f.main().Label1->text(), QStringLiteral("Current File: ") + file);
    QCOMPARE(f.main().Label2->text(), QStringLiteral("Section: [b]"));
    QVERIFY(f.main().ListBox1->isEnabled());
    QVERIFY(f.main().SpeedButton5->isVisible());
    QVERIFY(f.main().SpeedButton6->isVisible());
    // After opening, the focus moves to the scratch pad.
    QCOMPARE(QApplication::focusWidget(), f.main().Memo1);
    QVERIFY(f.errors.isEmpty());
}

void tst_Form1::cancelledOpenChangesNothing()
{
    WindowFixture f;
    f.open(f.write("a.ini", "[a]\nk=1\n"));
    // Clearing chosenFile leaves the fixture's open dialog with no answer. The dialog is still
    // counted, while the tabs, key lines and file name stay as they were.
    f.chosenFile.reset();
    QTest::mouseClick(f.main().SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.dialogs.size(), 2);
    QCOMPARE(f.tabs(), QStringList{"a"});
    QCOMPARE(f.keyLines(), QStringList{"k=1"});
    QCOMPARE(IniFileName, f.path("a.ini"));
}

void tst_Form1::listsKeyLinesByNameValueAssignment_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("file order") << QByteArray("[s]\nz=1\na=2\n") << QStringList{"z=1", "a=2"};
    QTest::newRow("empty value is not listed") << QByteArray("[s]\na=\nb=2\n") << QStringList{"b=2"};
    // Names match regardless of ASCII case. A=1 and a=3 give one line at A's place, with the value
    // 1 and the spelling of the later line.
    QTest::newRow("repeated key once, at first place, spelled as the last")
        << QByteArray("[s]\nA=1\nb=2\na=3\n") << QStringList{"a=1", "b=2"};
    QTest::newRow("no blanks around the equals sign") << QByteArray("[s]\n  k  =  v  \n") << QStringList{"k=v"};
    QTest::newRow("all values empty") << QByteArray("[s]\na=\nb=\n") << QStringList{};
    // Quotes around a value are removed, and equals signs inside a value or at its end stay.
    QTest::newRow("values ending in equals are listed") << QByteArray("[s]\nk=abc==\nq=\"abc=\"\nm=1\n")
                                                       << QStringList{"k=abc==", "q=abc=", "m=1"};
    // The bytes are not UTF-8, and the row expects them read as Latin-1. The two names are kept
    // apart because their first letters differ only in non-ASCII case.
    QTest::newRow("latin-1 names differing in non-ascii case are two")
        << QByteArray("[s]\n\xC9t\xE9=1\n\xE9t\xE9=2\n") << QStringList{"Été=1", "été=2"};
}

void tst_Form1::listsKeyLinesByNameValueAssignment()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    WindowFixture f;
    f.openNew(bytes);
    QCOMPARE(f.keyLines(), lines);
}

namespace {

// A download link as such files hold them; the markup in it must be shown, not obeyed.
const QString LongUrl = QStringLiteral("https://downloads.example.org/releases/2024/nightly/linux-x86_64/"
                                       "quelmark-1.0.0.tar.gz?token=<b>d41d8cd98f00b204e9800998ecf8427e</b>"
                                       "&amp;expires=1735689600&signature=9e107d9d372bb6826bd81d3542a419d6");

} // namespace

void tst_Form1::keyLinesCutOffCanBeReadWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("scrollBar");
    QTest::addColumn<QStringList>("toolTips"); // one per line, empty where the line fits

    // Each row gives one expected tooltip per line: empty where the line fits, and the whole line
    // where it is cut off, with any markup shown as plain text.
    QTest::newRow("short lines fit") << QByteArray("[s]\nhost=example.org\nport=80\n") << false
                                     << QStringList{QString(), QString()};
    QTest::newRow("a long url value") << QByteArray("[s]\nport=80\nurl=" + LongUrl.toUtf8() + "\n") << true
                                      << QStringList{QString(), "url=" + LongUrl};
}

// Lines wider than the list scroll sideways and show whole in their tooltip.
void tst_Form1::keyLinesCutOffCanBeReadWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, scrollBar);
    QFETCH(QStringList, toolTips);
    WindowFixture f;
    f.openNew(bytes);
    KeyListBox *list = f.main().ListBox1;
    QCOMPARE(list->count(), toolTips.size());

    // QTRY_COMPARE waits for the scroll bar to settle after the list is filled.
    QTRY_COMPARE(list->horizontalScrollBar()->isVisible(), scrollBar);
    // Showing the scroll bar must not move or resize the list.
    QCOMPARE(list->geometry(), QRect(5, 87, 323, 372));
    // The last line is the long one in the row that scrolls, and the scroll range plus the visible
    // width must reach its end. In the short row the line fits, so the sum holds with a range of
    // zero.
    const int widest = list->fontMetrics().horizontalAdvance(list->lines().constLast());
    QVERIFY2(list->horizontalScrollBar()->maximum() + list->viewport()->width() >= widest,
             "the end of the widest line cannot be scrolled into view");

    for (int row = 0; row < list->count(); ++row) {
        const QPoint centre = list->visualRect(list->model()->index(row, 0)).center();
        // toolTipAt asks for the tooltip at the centre of each row's rectangle in the viewport.
        QCOMPARE(toolTipAt(list->viewport(), centre), toolTips[row]);
    }
}

void tst_Form1::tabTextsCutOffShowWholeInTheirTooltip()
{
    WindowFixture f;
    // A literal ampersand in a tab text is written "&&", since a single one would mark a mnemonic;
    // the tooltip must show a single '&'. The 160 x's make the tab run past the strip's edge.
    const QString longName = QStringLiteral("Servers && mirrors of ") + QString(160, u'x');
    f.openNew("[a]\nk=1\n[" + longName.toUtf8() + "]\nk=2\n");
    TabControl *tabs = f.main().TabControl1;
    QCOMPARE(tabs->count(), 2);
    // The first tab fits, so it has no tooltip.
    QCOMPARE(toolTipAt(tabs, tabs->tabRect(0).center()), QString());
    // The long tab starts in view and runs past the strip's edge.
    const QPoint inLongTab(tabs->tabRect(1).left() + 20, tabs->tabRect(1).center().y());
    QCOMPARE(toolTipAt(tabs, inLongTab), QStringLiteral("Servers & mirrors of ") + QString(160, u'x'));
}

void tst_Form1::labelsGrowUpToTheNextControlThenElide_data()
{
    QTest::addColumn<QString>("label"); // window.label
    QTest::addColumn<QString>("next");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<bool>("longTexts");
    QTest::addColumn<Qt::TextElideMode>("elided");
    // Each row names a label as window.label, the control it must stop short of, its fixed
    // position, whether the texts are long, and the elide mode then expected. Short texts are
    // never elided.
    QTest::newRow("a long path, in the middle") << "Form1.Label1" << "Label3" << QPoint(114, 12) << true << Qt::ElideMiddle;
    QTest::newRow("a long section name, at the end") << "Form1.Label2" << "Shape2" << QPoint(8, 68) << true << Qt::ElideRight;
    QTest::newRow("a long key name, at the end") << "Form2.Label1" << "SpeedButton1" << QPoint(10, 3) << true << Qt::ElideRight;
    QTest::newRow("a short path") << "Form1.Label1" << "Label3" << QPoint(114, 12) << false << Qt::ElideNone;
    QTest::newRow("a short section name") << "Form1.Label2" << "Shape2" << QPoint(8, 68) << false << Qt::ElideNone;
    QTest::newRow("a short key name") << "Form2.Label1" << "SpeedButton1" << QPoint(10, 3) << false << Qt::ElideNone;
}

void tst_Form1::labelsGrowUpToTheNextControlThenElide()
{
    QFETCH(QString, label);
    QFETCH(QString, next);
    QFETCH(QPoint, place);
    QFETCH(bool, longTexts);
    QFETCH(Qt::TextElideMode, elided);
    WindowFixture f;
    const QString folder = longTexts ? QStringLiteral("a-folder-with-a-rather-long-name-") + QString(40, u'f') : "f";
    // The folder name is used twice, one inside the other, so the long path is far wider than the
    // label.
    QVERIFY(QDir(f.dir.path()).mkpath(folder + u'/' + folder));
    const QString section = longTexts ? QStringLiteral("section-") + QString(70, u's') : "db";
    const QString key = longTexts ? QStringLiteral("key-") + QString(50, u'k') : "port";
    const QString file = f.dir.filePath(folder + u'/' + folder + QStringLiteral("/edit.ini"));
    QFile ini(file);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write((u'[' + section + "]\n" + key + "=1\n").toUtf8());
    ini.close();
    f.open(file);
    f.selectLine(0);
    // Selecting the first line and editing it opens Form2, whose Label1 shows the key name.
    EditSelectedValue();
    QVERIFY(Form2->isVisible());

    QWidget *window = label.startsWith(QStringLiteral("Form1")) ? static_cast<QWidget *>(Form1) : Form2;
    auto *shown = window->findChild<QLabel *>(label.section(u'.', 1));
    auto *control = window->findChild<QWidget *>(next);
    QVERIFY(shown && control);
    const QString whole = label == "Form1.Label1" ? "Current File: " + file
                        : label == "Form1.Label2" ? "Section: [" + section + u']'
                                                  : key;
    // text() keeps the whole text even while the screen shows it elided, and the accessible name
    // is the whole text too.
    QCOMPARE(shown->text(), whole);
    QCOMPARE(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name), whole);

    // Wider windows give the path more room, up to the link that moves with the right edge.
    int widthBefore = 0;
    // First at the current width, then 100 wider. The label stays put and stays left of its
    // neighbour, and for a long path its width grows by exactly the 100 added.
    for (int wider : {0, 100}) {
        window->resize(window->size() + QSize(wider, 0));
        QCOMPARE(shown->pos(), place);
        if (wider && longTexts && label == "Form1.Label1")
            QCOMPARE(shown->width(), widthBefore + wider);
        widthBefore = shown->width();
        QVERIFY2(shown->geometry().right() < control->geometry().left(),
                 qPrintable(QStringLiteral("%1 ends at %2").arg(label).arg(shown->geometry().right())));
        if (!longTexts) {
            // A short text is shown whole at its natural width, with no tooltip.
            QCOMPARE(shown->width(), shown->sizeHint().width());
            QCOMPARE(shownLabelText(shown), whole);
            QCOMPARE(shown->toolTip(), QString());
            continue;
        }
        // A long text is elided to fit the label's width, and wholeTextTip gives the tooltip its
        // whole text.
        QCOMPARE(shown->fontMetrics().horizontalAdvance(shownLabelText(shown)) <= shown->width(), true);
        QCOMPARE(shown->toolTip(), wholeTextTip(whole));
        const QString onScreen = shownLabelText(shown);
        QVERIFY2(onScreen.contains(u'\u2026'), qPrintable(onScreen));
        if (elided == Qt::ElideMiddle) {
            // Middle eliding keeps the label's start and the file name at the end of the path.
            QVERIFY2(onScreen.startsWith(QStringLiteral("Current File: /")), qPrintable(onScreen));
            QVERIFY2(onScreen.endsWith(QStringLiteral("/edit.ini")), qPrintable(onScreen));
        } else {
            // Right eliding keeps at least the first ten characters and ends in the ellipsis.
            QVERIFY2(onScreen.startsWith(whole.left(10)) && onScreen.endsWith(u'\u2026'), qPrintable(onScreen));
        }
        // grab paints the elided label off screen and must give an image.
        QVERIFY(!shown->grab().isNull());
    }

    // The whole key name is what Save writes to.
    Form2->ui->Edit1->setText(QStringLiteral("2"));
    // Saving through Form2 must write to the full key name, not the elided one. The list then
    // shows key=2, and no error is reported.
    QTest::mouseClick(Form2->ui->SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.keyLines(), QStringList{key + "=2"});
    QCOMPARE(f.errors, QStringList{});
}

void tst_Form1::anyMousePressReloadsTheCurrentTab_data()
{
    // A left press on tab 1 makes it current; right and middle presses leave tab 0 current but
    // still reload it.
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("current");
    QTest::newRow("left press makes the tab current") << Qt::LeftButton << 1;
    QTest::newRow("right press reloads the current tab") << Qt::RightButton << 0;
    QTest::newRow("middle press reloads the current tab") << Qt::MiddleButton << 0;
}

void tst_Form1::anyMousePressReloadsTheCurrentTab()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, current);
    WindowFixture f;
    const QString file = f.openNew("[a]\nk=1\n[b]\nm=2\n");
    f.selectLine(0);
    QCOMPARE(f.main().ListBox1->itemIndex(), 0);
    // Another program edits the file: the reload must show it.
    f.write("edit.ini", "[a]\nk=1\nnew=3\n[b]\nm=2\n");
    // The rewritten file has a new key in section a. A reload of the current tab shows it, while a
    // left press on tab b loads b instead.
    f.pressTab(1, button);
    QCOMPARE(f.main().TabControl1->currentIndex(), current);
    const QStringList expected = current == 0 ? QStringList{"k=1", "new=3"} : QStringList{"m=2"};
    QCOMPARE(f.keyLines(), expected);
    // The reload clears the selection, leaving no item selected.
    QCOMPARE(f.main().ListBox1->itemIndex(), -1);
    QCOMPARE(CurrentSection, f.tabs().at(current));
    // Closes the context menu in case the press opened it, so it does not stay up into the next
    // row.
    Form1->PopupMenu1->close();
    Q_UNUSED(file);
}

void tst_Form1::clickRepaintsWhatItChangedAndLeavesTheWindowRight_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("stripFocused"); // else the scratch pad has the focus, as after a click
    // With ten tabs, only tabs within two of either end of the move may be redrawn. Going from 1
    // to 7, tab 4 is three away from each, so it must not be.
    QTest::newRow("the next tab") << 1 << 2 << false;
    QTest::newRow("a tab further along") << 1 << 7 << false;
    QTest::newRow("back to the first tab") << 6 << 0 << false;
    QTest::newRow("while the strip has the focus") << 4 << 5 << true;
}

void tst_Form1::clickRepaintsWhatItChangedAndLeavesTheWindowRight()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, stripFocused);
    // A blinking cursor would change the scratch pad between one grab and the next.
    QStyleHints *hints = QGuiApplication::styleHints();
    const int flashTime = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    // The guard restores the flash time when the test returns, also after a failed check.
    const auto restoreFlashTime = qScopeGuard([&] { hints->setCursorFlashTime(flashTime); });
    WindowFixture f;
    QByteArray file;
    // Ten sections, "tab 0" to "tab 9", each with one key line reading keyN=N.
    for (int section = 0; section < 10; ++section)
        file += QStringLiteral("[tab %1]\nkey%1=%1\n").arg(section).toLatin1();
    f.openNew(file);
    TabControl *strip = f.main().TabControl1;
    // All ten tabs must fit in the strip, so every tab rect is on screen for the image
    // comparisons.
    QVERIFY(strip->tabRect(9).right() < strip->width());
    f.pressTab(from);
    if (stripFocused)
        strip->setFocus();
    // Waits until the screen shows the same as a full paint of the window, so the before image is
    // settled.
    QTRY_VERIFY(Form1->screen()->grabWindow(Form1->winId()).toImage() == Form1->grab().toImage());
    const QImage before = Form1->screen()->grabWindow(Form1->winId()).toImage();

    PaintCounter counter;
    QWidget *list = f.main().ListBox1->viewport();
    counter.watch(list);
    counter.watch(f.main().Memo1);
    counter.watch(f.main().GroupBox1);
    QSet<int> drawn;
    // drawTab is emitted for each tab the strip draws. counter is only the context object, so the
    // connection ends with it.
    connect(strip, &TabControl::drawTab, &counter, [&](TabCanvas &, int index, const QRect &, bool) { drawn << index; });
    f.pressTab(to);
    QCOMPARE(f.keyLines(), QStringList{QStringLiteral("key%1=%1").arg(to)});
    // Waiting for the key list to repaint, then processing pending events, lets the rest of the
    // update finish before the counts are copied.
    QTRY_VERIFY(counter.painted[list] > 0);
    QCoreApplication::processEvents();
    const QSet<int> tabsDrawn = drawn;
    const QHash<QObject *, int> painted = counter.painted;

    // What the window shows is what painting it whole gives, and the two tabs changed in it.
    const QImage after = Form1->screen()->grabWindow(Form1->winId()).toImage();
    QCOMPARE(after, Form1->grab().toImage());
    const QPoint stripAt = strip->mapTo(Form1, QPoint(0, 0));
    for (const int tab : {from, to}) {
        const QRect rect = strip->tabRect(tab).translated(stripAt);
        // Both the old and the new current tab must look different, since one lost the current
        // look and the other gained it.
        QVERIFY2(before.copy(rect) != after.copy(rect), qPrintable(QString("tab %1 looks the same").arg(tab)));
    }

    // Drawn again: the two tabs, the neighbours whose borders touch them and the slivers next to
    // those that the raised tab's shape reaches; not the rest of the strip.
    QVERIFY(tabsDrawn.contains(from) && tabsDrawn.contains(to));
    for (const int tab : tabsDrawn)
        QVERIFY2(qAbs(tab - from) <= 2 || qAbs(tab - to) <= 2, qPrintable(QString("tab %1 drawn").arg(tab)));
    // The scratch pad keeps the focus a click hands it, so it is painted only when it gains it.
    QCOMPARE(painted[f.main().Memo1] > 0, stripFocused);
    // GroupBox1 follows the same rule as the scratch pad.
    QCOMPARE(painted[f.main().GroupBox1] > 0, stripFocused);
}

void tst_Form1::keyboardMovesTheCurrentTabWithoutReloading()
{
    WindowFixture f;
    f.openNew("[a]\nk=1\n[b]\nm=2\n");
    f.main().TabControl1->setFocus();
    QSignalSpy changed(f.main().TabControl1, &TabControl::changed);
    // The right arrow moves the current tab and emits changed once. Yet the list, label and
    // CurrentSection still show section a, since the keyboard does not reload.
    QTest::keyClick(f.main().TabControl1, Qt::Key_Right);
    QCOMPARE(f.main().TabControl1->currentIndex(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.keyLines(), QStringList{"k=1"});
    QCOMPARE(f.main().Label2->text(), QStringLiteral("Section: [a]"));
    QCOMPARE(CurrentSection, QStringLiteral("a"));
}

void tst_Form1::altLetterMovesToTheTabWithoutReloading()
{
    WindowFixture f;
    f.openNew("[a]\nk=1\n[Tom&Jerry]\nm=2\n");
    // The '&' before J in the second section's name makes Alt+J its mnemonic. As with the arrow
    // key, the tab becomes current without a reload.
    QTest::keyClick(Form1, Qt::Key_J, Qt::AltModifier);
    QCOMPARE(f.main().TabControl1->currentIndex(), 1);
    QCOMPARE(f.keyLines(), QStringList{"k=1"});
    QCOMPARE(CurrentSection, QStringLiteral("a"));
}

void tst_Form1::drawsTheCurrentTabInTooltipColourWithBlueText()
{
    WindowFixture f;
    f.openNew("[current]\nk=1\n[other]\nm=2\n");
    TabControl *strip = f.main().TabControl1;
    const QImage image = strip->grab().toImage();
    const auto colours = [&image](const QRect &rect) {
        // Samples the inside of a tab rect, two pixels in from each edge, so the borders do not
        // count.
        QSet<QRgb> seen;
        for (int y = rect.top() + 2; y < rect.bottom() - 1; ++y)
            for (int x = rect.left() + 2; x < rect.right() - 1; ++x)
                seen.insert(image.pixelColor(x, y).rgb());
        return seen;
    };
    const QSet<QRgb> current = colours(strip->tabRect(0));
    const QSet<QRgb> other = colours(strip->tabRect(1));
    const QRgb tooltip = Form1->palette().color(QPalette::ToolTipBase).rgb();
    // Antialiased text seldom hits its colour exactly: look for the strokes' cores.
    const auto hasText = [](const QSet<QRgb> &seen, auto isCore) { return std::any_of(seen.begin(), seen.end(), isCore); };
    // Blue means red and green below 128 and blue above 200; dark means an HSV value below 96.
    const auto blue = [](QRgb rgb) { return qRed(rgb) < 128 && qGreen(rgb) < 128 && qBlue(rgb) > 200; };
    const auto dark = [](QRgb rgb) { return QColor(rgb).value() < 96; };
    // The current tab is filled with the tooltip base colour and has blue text and no dark pixels.
    // The other tab has neither fill nor blue, only dark text.
    QVERIFY(current.contains(tooltip));
    QVERIFY(hasText(current, blue));
    QVERIFY(!hasText(current, dark));
    QVERIFY(!other.contains(tooltip));
    QVERIFY(!hasText(other, blue));
    QVERIFY(hasText(other, dark));
}

void tst_Form1::fileWithoutSectionsListsNothingAndShowsNoError()
{
    WindowFixture f;
    f.open(f.write("full.ini", "[a]\nk=1\n"));
    // A file holding only a comment has no sections, so the earlier tabs are removed and no tab
    // becomes current.
    f.open(f.write("empty.ini", "; only a comment\n"));
    QCOMPARE(f.main().TabControl1->count(), 0);
    QCOMPARE(f.main().TabControl1->currentIndex(), -1);
    QCOMPARE(f.keyLines(), QStringList{});
    QCOMPARE(CurrentSection, QString());
    QCOMPARE(f.main().Label2->text(), QStringLiteral("Section: "));
    QCOMPARE(f.main().Label1->text(), QStringLiteral("Current File: ") + f.path("empty.ini"));
    // A press on the empty strip is no error either.
    QTest::mouseClick(f.main().TabControl1, Qt::LeftButton, {}, QPoint(20, 10));
    // Neither the empty file nor the press on the empty strip raised an error.
    QCOMPARE(f.errors, QStringList{});
}

void tst_Form1::secondFileReplacesTabsAndKeepsTheScratchPad()
{
    WindowFixture f;
    f.open(f.write("one.ini", "[a]\nk=1\n[b]\nm=2\n"));
    // The scratch pad is not tied to a file, so opening another file leaves its text alone.
    f.main().Memo1->setPlainText(QStringLiteral("kept"));
    f.pressTab(1);
    f.open(f.write("two.ini", "[x]\ny=3\n"));
    QCOMPARE(f.tabs(), QStringList{"x"});
    // Pressing tab 1 earlier shows that the new file starts again at its first tab.
    QCOMPARE(f.main().TabControl1->currentIndex(), 0);
    QCOMPARE(f.keyLines(), QStringList{"y=3"});
    QCOMPARE(IniFile->FileName(), f.path("two.ini"));
    QCOMPARE(f.main().Memo1->toPlainText(), QStringLiteral("kept"));
}

void tst_Form1::unreadableFileShowsTheErrorBox()
{
    WindowFixture f;
    // A folder where a file is expected cannot be read, even by root.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder.ini")));
    f.open(f.path("folder.ini"));
    // The read error names the path on its first line and the cause on the second.
    QCOMPARE(f.errors, QStringList{QStringLiteral("Unable to read %1.\nIt is a folder, not a file.").arg(f.path("folder.ini"))});
    // The window carries on.
    f.open(f.write("good.ini", "[g]\nk=1\n"));
    // After the error, opening a good file still works.
    QCOMPARE(f.tabs(), QStringList{"g"});
}

void tst_Form1::fileOfAnotherEncodingShowsTheErrorBox()
{
    WindowFixture f;
    // utf32 from the UTF-16 fixture writes the text in UTF-32, and the file must be refused with
    // an error.
    f.open(f.write("wide.ini", utf32("[a]\r\nk=1\r\n", true)));
    QCOMPARE(f.errors, QStringList{QStringLiteral("Unable to read %1.\nUTF-32 text, which Quelmark does not read.")
                                       .arg(f.path("wide.ini"))});
}

void tst_Form1::findsHelpBesideTheExecutableFirst()
{
    QTemporaryDir exeDir;
    QTemporaryDir dataDir;
    // With no help file in either folder, the result is an empty string.
    QCOMPARE(findHelpFile(exeDir.path(), dataDir.path()), QString());
    const auto touch = [](const QString &path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    touch(dataDir.filePath("Quelmark.hlp"));
    QCOMPARE(findHelpFile(exeDir.path(), dataDir.path()), dataDir.filePath("Quelmark.hlp"));
    touch(exeDir.filePath("Quelmark.hlp"));
    // A file beside the executable wins over one in the data folder.
    QCOMPARE(findHelpFile(exeDir.path(), dataDir.path()), exeDir.filePath("Quelmark.hlp"));
}

void tst_Form1::creatingTheMainWindowLooksForTheHelp()
{
    const QString besideUs = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Quelmark.hlp"));
    // The test creates and later removes this file itself, which is only sound when none was there
    // before.
    QVERIFY2(!QFile::exists(besideUs), "a help file lies beside the test already");
    {
        QFile help(besideUs);
        QVERIFY(help.open(QIODevice::WriteOnly));
    }
    // The guard deletes the file when the test returns, whatever the outcome.
    const auto removeHelp = qScopeGuard([&besideUs] { QFile::remove(besideUs); });
    // The creation handler runs as the main window is made, before any other window exists.
    TForm1 mainWindowAlone;
    // TForm1 is built here without a fixture, and its HelpFile must be the file beside
    // applicationDirPath.
    QCOMPARE(mainWindowAlone.HelpFile, besideUs);
}

void tst_Form1::helpControlsOpenTheHelpOnlyWhenThereIsOne()
{
    WindowFixture f;
    // With no help file, clicking the picture or the help label opens nothing and shows neither an
    // error nor a message.
    Form1->HelpFile.clear();
    QTest::mouseClick(f.main().Image1, Qt::LeftButton);
    QTest::mouseClick(f.main().Label4, Qt::LeftButton);
    QVERIFY(!HelpViewer::window());
    QVERIFY(f.errors.isEmpty());
    QVERIFY(f.messages.isEmpty());

    for (QWidget *control : std::initializer_list<QWidget *>{f.main().Image1, f.main().Label4}) {
        // Each control in turn must open the viewer on a freshly written help file. quit closes
        // the viewer, so the next control starts with none.
        Form1->HelpFile = f.write("Quelmark.hlp", "<html><body><h1>Quelmark Help</h1></body></html>");
        QTest::mouseClick(control, Qt::LeftButton);
        QVERIFY(HelpViewer::window());
        QTRY_VERIFY(HelpViewer::window()->isVisible());
        // The viewer window is a QTextBrowser that shows the file's HTML as text.
        auto *browser = qobject_cast<QTextBrowser *>(HelpViewer::window());
        QVERIFY(browser);
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Quelmark Help")));
        HelpViewer::quit();
        QVERIFY(!HelpViewer::window());
    }
}

void tst_Form1::webLinkOpensTheAddress()
{
    WindowFixture f;
    LinkCatcher catcher;
    // setUrlHandler sends https links to the catcher's open slot instead of a browser; the handler
    // is removed right after the click.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QCOMPARE(f.main().Label3->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(f.main().Label3, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // One click must hand MakerWebAddress, read as Latin-1, to the desktop services exactly once.
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QString::fromLatin1(MakerWebAddress))});
}

void tst_Form1::closingTheMainWindowClosesTheHelp()
{
    WindowFixture f;
    Form1->HelpFile = f.write("Quelmark.hlp", "<html><body>help</body></html>");
    QTest::mouseClick(f.main().Label4, Qt::LeftButton);
    QVERIFY(HelpViewer::window());
    // closed must be emitted once, and closing the main window closes the help viewer with it.
    QSignalSpy closed(Form1, &TForm1::closed);
    QVERIFY(Form1->close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!HelpViewer::window());
}

void tst_Form1::contextMenuOpensAnimated()
{
    WindowFixture f;
    // Menu animation must be enabled once the fixture's windows exist.
    QVERIFY(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
}

QTEST_MAIN(tst_Form1)
#include "tst_form1.moc"
