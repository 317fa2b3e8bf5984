/*
 * Tests the TabControl strip and the TabCanvas it hands to drawing handlers, in a window shaped
 * like the main window's tab row. StripWindow holds the strip beside a line edit that can take the
 * focus away from it. Tests drive the strip through its API, through Step lists that replay
 * program changes, and through synthetic mouse, key and wheel events. Results are read from
 * tabRect and tabAt, from the changed and pressed signals, and from grabbed images. Program calls
 * are expected never to emit changed, while a user press emits changed before pressed. Several
 * tests use ten thousand tabs to show that layout, scrolling and drawing stay correct far from the
 * start.
 */
#include "TabCanvas.h"
#include "TabControl.h"

#include <QApplication>
#include <QLineEdit>
#include <QWheelEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// The flags used by the test handlers below. withoutHandlerTheStripDrawsTheText relies on them: a
// handler drawing with them must give the same image as the strip's own drawing.
constexpr int DrawFlags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextShowMnemonic;

// The strip as the main window holds it: 658 x 29 in a window with an 11-pixel font.
class StripWindow : public QWidget
{
public:
    // The window is 26 pixels wider than the strip, which sits at x 9. The line edit below the
    // strip gives focus tests somewhere else to put the focus. setTabs runs after setGeometry, so
    // the first layout uses the final width.
    explicit StripWindow(const QStringList &texts = {}, int stripWidth = 658)
    {
        QFont small = font();
        small.setPixelSize(11);
        setFont(small);
        resize(stripWidth + 26, 120);
        strip = new TabControl(this);
        strip->setGeometry(9, 35, stripWidth, 29);
        edit = new QLineEdit(this);
        edit->setGeometry(9, 80, 200, 22);
        strip->setTabs(texts);
    }

    // Arrows are found by object name. findChild returns null when no child has that name, which
    // scrollArrowsOnlyWhenTabsDoNotFit checks.
    QToolButton *arrow(const char *name) const { return strip->findChild<QToolButton *>(QString::fromLatin1(name)); }
    // Where the tabs end: at the scroll arrows when they show.
    int tabsRight() const
    {
        const QToolButton *left = arrow("scrollLeft");
        // The arrows sit at the right end of the strip, so while they show, the left arrow's x is
        // where room for tabs ends.
        return left->isHidden() ? strip->width() : left->x();
    }
    bool fullyInView(int index) const
    {
        const QRect rect = strip->tabRect(index);
        // tabRect is in strip coordinates after scrolling. A tab scrolled off to the left has a
        // negative left edge, and one past the arrows ends at or after tabsRight.
        return rect.left() >= 0 && rect.right() < tabsRight();
    }

    TabControl *strip;
    QLineEdit *edit;
};

// "Section 0", "Section 1" and so on. Their widths vary only with the number of digits.
QStringList numbered(int count)
{
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts << QStringLiteral("Section %1").arg(i);
    return texts;
}

// Tabs of many different widths, so that a position summed from the wrong widths shows.
QStringList varied(int count)
{
    QStringList texts;
    texts.reserve(count);
    // Each text gets i % 7 extra letters: W for odd i and i for even i. So i = 3 gives "t3WWW", i
    // = 4 gives "t4iiii", and i = 7 gives plain "t7".
    for (int i = 0; i < count; ++i)
        texts << QStringLiteral("t%1").arg(i) + QString(i % 7, i % 2 ? u'W' : u'i');
    return texts;
}

QStringList split(const QString &list)
{
    // An empty string gives no tabs. QString::split would return one empty string, which would
    // make one empty tab.
    return list.isEmpty() ? QStringList() : list.split(u',');
}

// One change the program makes to the strip, with the texts or the index it takes.
struct Step
{
    // Each kind maps to one strip call in run. Set and Add use texts; Current and Delete use
    // index.
    enum class Kind { Set, Add, Current, Delete, Clear };
    Kind kind;
    QString texts; // comma-separated, for Set and Add
    int index = 0; // for Current and Delete
};
using Steps = QList<Step>;

// The builders take comma-separated Latin-1 literals. With no argument, set and add pass an empty
// list.
Step set(const char *texts = "")
{
    return {Step::Kind::Set, QString::fromLatin1(texts), 0};
}

Step add(const char *texts = "")
{
    return {Step::Kind::Add, QString::fromLatin1(texts), 0};
}

Step current(int index)
{
    return {Step::Kind::Current, {}, index};
}

Step deleteAt(int index)
{
    return {Step::Kind::Delete, {}, index};
}

Step clear()
{
    return {Step::Kind::Clear, {}, 0};
}

// Steps are applied in order on one strip. Each row's final tabs and current index therefore
// follow from the whole sequence.
void run(TabControl &strip, const Steps &steps)
{
    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::Kind::Set:
            strip.setTabs(split(step.texts));
            break;
        case Step::Kind::Add:
            strip.addTabs(split(step.texts));
            break;
        case Step::Kind::Current:
            strip.setCurrentIndex(step.index);
            break;
        case Step::Kind::Delete:
            strip.deleteTab(step.index);
            break;
        case Step::Kind::Clear:
            strip.clearTabs();
            break;
        }
    }
}

// Which of the strip's index checks a row goes through.
enum class IndexUse { Read, Delete };

// A pixel counts as ink only when its grey level differs from the background by more than 60.
// Faint anti-aliased edges are ignored, so two renderings compare by their solid strokes.
bool isInk(QRgb pixel, QRgb background)
{
    return qAbs(qGray(pixel) - qGray(background)) > 60;
}

// Rows of image that hold ink inside rect, as the first and last row; (-1, -1) when none.
QPair<int, int> inkRows(const QImage &image, const QRect &rect, QRgb background)
{
    // Each row stops at its first ink pixel. first is set once, at the top inked row, and second
    // keeps moving down to the last inked row.
    QPair<int, int> rows(-1, -1);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (isInk(image.pixel(x, y), background)) {
                if (rows.first < 0)
                    rows.first = y;
                rows.second = y;
                break;
            }
        }
    }
    return rows;
}

// One text drawn by a canvas on a red image.
QImage canvasImage(const QString &text, int flags, const QFont &font)
{
    // A red image, so anything the canvas paints shows. The canvas gets green as its brush and
    // blue as its text colour, which is how canvasPaintsBackgroundOnlyBehindText reads the pixels.
    QImage image(160, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    TabCanvas canvas(painter, Qt::green, font, Qt::blue);
    canvas.drawText(image.rect(), text, flags);
    return image;
}

QFont smallFont()
{
    // The same 11-pixel size StripWindow gives the strip, so canvas tests match what the strip
    // draws.
    QFont font;
    font.setPixelSize(11);
    return font;
}

} // namespace

// QTest table columns need these types registered with the meta-type system.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(IndexUse)

class tst_TabControl : public QObject
{
    Q_OBJECT

private slots:
    void badIndexFailsWithItsText_data();
    void badIndexFailsWithItsText();
    void tabTextIsCutAt4095Characters_data();
    void tabTextIsCutAt4095Characters();
    void currentIndexFollowsTheList_data();
    void currentIndexFollowsTheList();
    void indexOfIgnoresCase_data();
    void indexOfIgnoresCase();
    void tabsLieSideBySideAsWideAsTheirText_data();
    void tabsLieSideBySideAsWideAsTheirText();
    void deletingAndAddingKeepPositions();
    void positionsDoNotDependOnWhichTabsWereLaidOutFirst_data();
    void positionsDoNotDependOnWhichTabsWereLaidOutFirst();
    void fontChangeMeasuresAgain();
    void sizeHintFitsTheWindowsRow();

    void pressOnTheStrip_data();
    void pressOnTheStrip();
    void doubleClickCountsAsTwoPresses();
    void rightPressComesBeforeContextMenu();
    void arrowKeysMoveOneTab_data();
    void arrowKeysMoveOneTab();
    void arrowKeysScrollTheCurrentTabIntoView();
    void acceleratorPicksTab_data();
    void acceleratorPicksTab();
    void tabsSharingAnAcceleratorTakeTurns();
    void acceleratorFollowsTheTabList();
    void acceleratorNeedsTheActiveWindow();

    void scrollArrowsOnlyWhenTabsDoNotFit_data();
    void scrollArrowsOnlyWhenTabsDoNotFit();
    void scrollArrowsMoveOneTab();
    void scrollArrowsIgnoreOtherButtons();
    void wheelScrollsTheStrip_data();
    void wheelScrollsTheStrip();
    void setCurrentIndexScrollsIntoView_data();
    void setCurrentIndexScrollsIntoView();
    void scrollingStopsWhereTheLastTabsJustFit();

    void drawTabOnlyForVisibleTabs();
    void drawTabOnlyForTheExposedRect();
    void ownerDrawnTabsShowTheirColours();
    void withoutHandlerTheStripDrawsTheText();
    void focusIsShownOnTheCurrentTab_data();
    void focusIsShownOnTheCurrentTab();
    void focusChangeRepaintsOnlyAroundTheCurrentTab();
    void canvasPaintsBackgroundOnlyBehindText();
    void canvasShowsMnemonics_data();
    void canvasShowsMnemonics();
};

void tst_TabControl::badIndexFailsWithItsText_data()
{
    QTest::addColumn<IndexUse>("use");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("message");

    // Each message names the operation and the index exactly as passed. The rows include -1, one
    // past the end, a large index, and index 0 of an empty strip.
    QTest::newRow("read -1") << IndexUse::Read << 3 << -1 << "Failed to retrieve tab at index -1";
    QTest::newRow("read one past the end") << IndexUse::Read << 3 << 3 << "Failed to retrieve tab at index 3";
    QTest::newRow("read 0 of no tabs") << IndexUse::Read << 0 << 0 << "Failed to retrieve tab at index 0";
    QTest::newRow("delete -1") << IndexUse::Delete << 3 << -1 << "Failed to delete tab at index -1";
    QTest::newRow("delete one past the end") << IndexUse::Delete << 3 << 3 << "Failed to delete tab at index 3";
    QTest::newRow("delete a large index") << IndexUse::Delete << 3 << 123456 << "Failed to delete tab at index 123456";
    QTest::newRow("delete 0 of no tabs") << IndexUse::Delete << 0 << 0 << "Failed to delete tab at index 0";
}

void tst_TabControl::badIndexFailsWithItsText()
{
    QFETCH(IndexUse, use);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, message);

    const QStringList texts = numbered(count);
    TabControl strip;
    strip.setTabs(texts);
    // With no tabs this sets -1, so the check below also covers a strip with none current.
    strip.setCurrentIndex(count - 1);
    QString caught;
    try {
        switch (use) {
        case IndexUse::Read:
            // Only the throw matters here, so the result is dropped.
            strip.tabText(index);
            break;
        case IndexUse::Delete:
            strip.deleteTab(index);
            break;
        }
    } catch (const TabError &error) {
        caught = QString::fromUtf8(error.what());
    }
    QCOMPARE(caught, message);
    // A failed call must leave both the tab list and the current index as they were.
    QCOMPARE(strip.tabs(), texts);
    QCOMPARE(strip.currentIndex(), count - 1);
}

void tst_TabControl::tabTextIsCutAt4095Characters_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expected");

    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("just fits") << 4095 << 4095;
    QTest::newRow("one too long") << 4096 << 4095;
    QTest::newRow("far too long") << 20000 << 4095;
}

void tst_TabControl::tabTextIsCutAt4095Characters()
{
    QFETCH(int, length);
    QFETCH(int, expected);

    QString text;
    // Letters cycle a to z, so a cut at the wrong place changes the content, not only the length.
    for (int i = 0; i < length; ++i)
        text.append(QChar(u'a' + i % 26));
    TabControl strip;
    strip.setTabs({QStringLiteral("first"), text});
    // tabText returns at most 4095 characters, but tabs() still holds the whole text. The cut
    // happens only when reading.
    QCOMPARE(strip.tabText(1), text.left(expected));
    QCOMPARE(strip.tabs().at(1), text);
}

void tst_TabControl::currentIndexFollowsTheList_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<int>("current");

    QTest::newRow("new strip has none") << Steps{} << "" << -1;
    // set makes tab 0 current. Setting nothing leaves -1.
    QTest::newRow("set makes the first current") << Steps{set("a,b,c")} << "a,b,c" << 0;
    QTest::newRow("set of nothing leaves none") << Steps{set()} << "" << -1;
    QTest::newRow("set replaces and starts again") << Steps{set("a,b,c"), current(2), set("d,e")} << "d,e" << 0;
    QTest::newRow("add to an empty strip makes the first added current") << Steps{add("a,b")} << "a,b" << 0;
    QTest::newRow("add of nothing leaves none") << Steps{add()} << "" << -1;
    // add keeps whatever was current, including none. It makes its first new tab current only when
    // the strip was empty before.
    QTest::newRow("add keeps the current tab") << Steps{set("a,b,c"), current(2), add("d")} << "a,b,c,d" << 2;
    QTest::newRow("add keeps none current") << Steps{set("a,b"), current(-1), add("c")} << "a,b,c" << -1;
    QTest::newRow("add after clear makes the first current") << Steps{set("a,b"), clear(), add("c,d")} << "c,d" << 0;
    // Deleting the current tab leaves none current. Deleting before it shifts it down by one: in
    // a,b,c with 2 current, deleting a leaves c current at index 1.
    QTest::newRow("delete the current leaves none") << Steps{set("a,b,c"), current(1), deleteAt(1)} << "a,c" << -1;
    QTest::newRow("delete before the current keeps it") << Steps{set("a,b,c"), current(2), deleteAt(0)} << "b,c" << 1;
    QTest::newRow("delete after the current keeps it") << Steps{set("a,b,c"), current(0), deleteAt(2)} << "a,b" << 0;
    QTest::newRow("delete the last tab") << Steps{set("a"), deleteAt(0)} << "" << -1;
    QTest::newRow("clear leaves none") << Steps{set("a,b"), current(1), clear()} << "" << -1;
    QTest::newRow("current -1 leaves none") << Steps{set("a,b"), current(-1)} << "a,b" << -1;
    // Any index outside 0 to count - 1 clears the current tab rather than clamping it.
    QTest::newRow("current past the end leaves none") << Steps{set("a,b"), current(2)} << "a,b" << -1;
    QTest::newRow("current below -1 leaves none") << Steps{set("a,b"), current(-5)} << "a,b" << -1;
}

void tst_TabControl::currentIndexFollowsTheList()
{
    QFETCH(Steps, steps);
    QFETCH(QString, tabs);
    QFETCH(int, current);

    StripWindow window;
    QSignalSpy changed(window.strip, &TabControl::changed);
    run(*window.strip, steps);
    QCOMPARE(window.strip->tabs(), split(tabs));
    QCOMPARE(window.strip->count(), split(tabs).size());
    QCOMPARE(window.strip->currentIndex(), current);
    QCOMPARE(changed.count(), 0); // the program's own changes never count as the user's
}

void tst_TabControl::indexOfIgnoresCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");

    // Matching is by whole text, ignoring case beyond ASCII: ÉTÉ finds été. The first of the equal
    // tabs wins. A '&' in a tab's text is part of what must match.
    QTest::newRow("other case") << "GENERAL" << 0;
    QTest::newRow("first of two equal tabs") << "general" << 0;
    QTest::newRow("the & is part of the text") << "TOM&JERRY" << 1;
    QTest::newRow("without the & it is another text") << "TomJerry" << -1;
    QTest::newRow("accented letters") << "ÉTÉ" << 2;
    QTest::newRow("a prefix is not equal") << "Gen" << -1;
    QTest::newRow("a longer text is not equal") << "Generals" << -1;
    // The fifth tab is an empty string, so asking for "" finds index 4.
    QTest::newRow("empty text") << "" << 4;
    QTest::newRow("a text no tab holds") << "missing" << -1;
}

void tst_TabControl::indexOfIgnoresCase()
{
    QFETCH(QString, text);
    QFETCH(int, index);

    TabControl strip;
    strip.setTabs({QStringLiteral("General"), QStringLiteral("Tom&Jerry"), QStringLiteral("été"),
                   QStringLiteral("general"), QString()});
    QCOMPARE(strip.indexOf(text), index);
}

void tst_TabControl::tabsLieSideBySideAsWideAsTheirText_data()
{
    QTest::addColumn<QString>("narrow");
    QTest::addColumn<QString>("wide");
    QTest::addColumn<QString>("narrowShown");
    QTest::addColumn<QString>("wideShown");

    // narrowShown and wideShown are the texts as drawn: a single & before a letter vanishes, &&
    // shows as one &, and a trailing & shows as nothing.
    QTest::newRow("longer text") << "ab" << "abcdef" << "ab" << "abcdef";
    QTest::newRow("wider letters") << "iiii" << "WWWW" << "iiii" << "WWWW";
    QTest::newRow("an accelerator's & takes no room") << "TomJerry" << "Tom&Jerry" << "TomJerry" << "TomJerry";
    QTest::newRow("&& takes the room of one &") << "RD" << "R&&D" << "RD" << "R&D";
    QTest::newRow("a trailing & takes no room") << "ab" << "ab&" << "ab" << "ab";
    QTest::newRow("empty text") << "" << "x" << "" << "x";
}

void tst_TabControl::tabsLieSideBySideAsWideAsTheirText()
{
    QFETCH(QString, narrow);
    QFETCH(QString, wide);
    QFETCH(QString, narrowShown);
    QFETCH(QString, wideShown);

    StripWindow window({narrow, wide, QStringLiteral("x")});
    const TabControl &strip = *window.strip;
    // Tabs start at 0 and touch with no gap.
    QCOMPARE(strip.tabRect(0).left(), 0);
    QCOMPARE(strip.tabRect(1).left(), strip.tabRect(0).right() + 1);
    QCOMPARE(strip.tabRect(2).left(), strip.tabRect(1).right() + 1);
    const QFontMetrics metrics = strip.fontMetrics();
    // Two tabs differ in width by exactly the difference in their drawn text widths. Each tab is
    // therefore its text's width plus the same padding.
    QCOMPARE(strip.tabRect(1).width() - strip.tabRect(0).width(),
             metrics.horizontalAdvance(wideShown) - metrics.horizontalAdvance(narrowShown));
    // Each tab leaves room around its text.
    QVERIFY(strip.tabRect(0).width() > strip.fontMetrics().horizontalAdvance(narrow));
    // tabAt counts both the top-left and top-right corners as part of a tab. The first column
    // after the last tab belongs to no tab.
    QCOMPARE(strip.tabAt(strip.tabRect(1).center()), 1);
    QCOMPARE(strip.tabAt(strip.tabRect(1).topLeft()), 1);
    QCOMPARE(strip.tabAt(strip.tabRect(0).topRight()), 0);
    QCOMPARE(strip.tabAt(QPoint(strip.tabRect(2).right() + 1, 5)), -1);
    // The strip's bottom row is below the tabs, so tabRect never reaches the strip's full height.
    QCOMPARE(strip.tabAt(QPoint(5, strip.height() - 1)), -1);
    // Indexes out of range give an empty QRect rather than throwing, unlike tabText.
    QCOMPARE(strip.tabRect(3), QRect());
    QCOMPARE(strip.tabRect(-1), QRect());
}

void tst_TabControl::deletingAndAddingKeepPositions()
{
    // Ten thousand tabs, with every rect recorded before the change.
    StripWindow window(numbered(10000));
    TabControl &strip = *window.strip;
    QList<QRect> before;
    for (int i = 0; i < strip.count(); ++i)
        before << strip.tabRect(i);

    const int width = before[5000].width();
    strip.deleteTab(5000);
    QCOMPARE(strip.count(), 9999);
    // Deleting tab 5000 leaves the tabs before it in place. Every later tab moves left by exactly
    // the deleted tab's width.
    for (int i = 0; i < 5000; ++i)
        QCOMPARE(strip.tabRect(i), before[i]);
    for (int i = 5000; i < strip.count(); ++i)
        QCOMPARE(strip.tabRect(i), before[i + 1].translated(-width, 0));

    strip.addTabs({QStringLiteral("new"), QStringLiteral("newer")});
    // Added tabs continue the row straight after the last one.
    QCOMPARE(strip.tabRect(9999).left(), strip.tabRect(9998).right() + 1);
    QCOMPARE(strip.tabRect(10000).left(), strip.tabRect(9999).right() + 1);
    QCOMPARE(strip.tabText(10000), QStringLiteral("newer"));
}

void tst_TabControl::positionsDoNotDependOnWhichTabsWereLaidOutFirst_data()
{
    QTest::addColumn<int>("current"); // made current, and so scrolled into view, before the change
    QTest::addColumn<int>("deleted");

    QTest::newRow("delete among the tabs in view") << 0 << 3;
    QTest::newRow("delete far beyond the tabs in view") << 0 << 7000;
    QTest::newRow("scrolled far, delete a tab before the view") << 9000 << 50;
    QTest::newRow("scrolled far, delete the current tab") << 9000 << 9000;
    QTest::newRow("scrolled far, delete a tab after the view") << 9000 << 9500;
    QTest::newRow("scrolled to the end, delete the last tab") << 9999 << 9999;
}

void tst_TabControl::positionsDoNotDependOnWhichTabsWereLaidOutFirst()
{
    QFETCH(int, current);
    QFETCH(int, deleted);

    QStringList texts = varied(10000);
    StripWindow changed(texts);
    TabControl &strip = *changed.strip;
    // Making a tab current scrolls it into view. Its rect and the first tab in view are read back
    // to check how far the strip scrolled.
    strip.setCurrentIndex(current);
    const QRect before = strip.tabRect(current);
    // Scrolled no further than needed: with the tab before the first in view, it would not fit.
    const int firstInView = strip.tabAt(QPoint(0, 5));
    // The first tab in view starts exactly at the left edge rather than being partly cut off.
    QCOMPARE(strip.tabRect(firstInView).left(), 0);
    if (firstInView > 0) {
        QCOMPARE(strip.tabRect(firstInView - 1).right() + 1, 0);
        QVERIFY(before.right() + 1 + strip.tabRect(firstInView - 1).width() > changed.tabsRight());
    }
    strip.deleteTab(deleted);
    strip.addTabs({QStringLiteral("added"), QStringLiteral("W&W")});
    // Deleting a tab before the current one shifts the current down by one index.
    const int shown = current > deleted ? current - 1 : current;
    // When the current tab itself is deleted, there is no tab left to compare.
    if (current != deleted) {
        // The tab keeps its width across the delete and the add, and tabAt still finds it at its
        // new position.
        QCOMPARE(strip.tabRect(shown).width(), before.width());
        QCOMPARE(strip.tabAt(strip.tabRect(shown).center()), shown);
    }

    // texts is changed in the same way as the strip, so fresh is built from the same final list.
    texts.removeAt(deleted);
    texts << QStringLiteral("added") << QStringLiteral("W&W");
    StripWindow fresh(texts);
    // From the last tab back: the fresh strip lays out every tab at the first question. The
    // changed strip may be scrolled, so its positions count from its first tab.
    const int origin = strip.tabRect(0).left();
    for (int i = int(texts.size()) - 1; i >= 0; --i)
        QCOMPARE(strip.tabRect(i).translated(-origin, 0), fresh.strip->tabRect(i));
    // The fresh strip's tabs also touch with no gap. The comparison above therefore cannot pass
    // with both strips wrong in the same way.
    for (int i = 1; i < texts.size(); ++i)
        QCOMPARE(fresh.strip->tabRect(i).left(), fresh.strip->tabRect(i - 1).right() + 1);
}

void tst_TabControl::fontChangeMeasuresAgain()
{
    // The strip inherits the window's font, so setting the window's font reaches the strip.
    StripWindow window({QStringLiteral("General"), QStringLiteral("Network")});
    const QRect small = window.strip->tabRect(1);
    QFont large = window.font();
    large.setPixelSize(22);
    window.setFont(large);
    // Tabs are measured again for the new font, becoming wider and taller, and still touch with no
    // gap.
    QVERIFY(window.strip->tabRect(1).width() > small.width());
    QVERIFY(window.strip->tabRect(1).height() > small.height());
    QCOMPARE(window.strip->tabRect(1).left(), window.strip->tabRect(0).right() + 1);
}

void tst_TabControl::sizeHintFitsTheWindowsRow()
{
    StripWindow window({QStringLiteral("General")});
    // The main window gives the strip 29 pixels for an 11-pixel font.
    QVERIFY2(qAbs(window.strip->sizeHint().height() - 29) <= 2,
             qPrintable(QString::number(window.strip->sizeHint().height())));
    QVERIFY(window.strip->tabRect(0).bottom() < 29);
    // StrongFocus lets the strip take focus from both clicks and the Tab key.
    QCOMPARE(window.strip->focusPolicy(), Qt::StrongFocus);
}

void tst_TabControl::pressOnTheStrip_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("tab"); // -1: the empty part of the row
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("expected");

    // A left press on a tab that is not current emits changed before pressed, whatever the
    // modifiers.
    const QStringList changedThenPressed{QStringLiteral("changed"), QStringLiteral("pressed")};
    const QStringList pressedOnly{QStringLiteral("pressed")};
    QTest::newRow("left on another tab") << Qt::LeftButton << Qt::KeyboardModifiers() << 2 << 2 << changedThenPressed;
    QTest::newRow("left with shift") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << 0
                                     << changedThenPressed;
    QTest::newRow("left with ctrl and alt")
        << Qt::LeftButton << (Qt::ControlModifier | Qt::AltModifier) << 2 << 2 << changedThenPressed;
    // A left press on the current tab, or beside the tabs, only emits pressed.
    QTest::newRow("left on the current tab") << Qt::LeftButton << Qt::KeyboardModifiers() << 1 << 1 << pressedOnly;
    QTest::newRow("left beside the tabs") << Qt::LeftButton << Qt::KeyboardModifiers() << -1 << 1 << pressedOnly;
    // Right and middle presses never change the current tab but still emit pressed.
    QTest::newRow("right on another tab") << Qt::RightButton << Qt::KeyboardModifiers() << 2 << 1 << pressedOnly;
    QTest::newRow("right with ctrl") << Qt::RightButton << Qt::KeyboardModifiers(Qt::ControlModifier) << 0 << 1
                                     << pressedOnly;
    QTest::newRow("middle on another tab") << Qt::MiddleButton << Qt::KeyboardModifiers() << 2 << 1 << pressedOnly;
}

void tst_TabControl::pressOnTheStrip()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, tab);
    QFETCH(int, current);
    QFETCH(QStringList, expected);

    StripWindow window({QStringLiteral("General"), QStringLiteral("Network"), QStringLiteral("Display")});
    TabControl *strip = window.strip;
    strip->setCurrentIndex(1);
    QStringList order;
    connect(strip, &TabControl::changed, strip, [&] { order << QStringLiteral("changed"); });
    connect(strip, &TabControl::pressed, strip, [&] { order << QStringLiteral("pressed"); });
    QSignalSpy pressed(strip, &TabControl::pressed);

    // -1 picks a point 10 pixels from the strip's right edge, past the three short tabs.
    const QPoint pos = tab >= 0 ? strip->tabRect(tab).center() : QPoint(strip->width() - 10, 10);
    QTest::mouseClick(strip, button, modifiers, pos);
    QCOMPARE(strip->currentIndex(), current);
    QCOMPARE(order, expected);
    QCOMPARE(pressed.count(), 1);
    // pressed carries the button, the modifiers and the position in strip coordinates, in that
    // order.
    QCOMPARE(pressed.at(0).at(0).value<Qt::MouseButton>(), button);
    QCOMPARE(pressed.at(0).at(1).value<Qt::KeyboardModifiers>(), modifiers);
    QCOMPARE(pressed.at(0).at(2).toPoint(), pos);
}

void tst_TabControl::doubleClickCountsAsTwoPresses()
{
    StripWindow window({QStringLiteral("General"), QStringLiteral("Network")});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy changed(window.strip, &TabControl::changed);
    QSignalSpy pressed(window.strip, &TabControl::pressed);

    // Through the window, so that Qt itself makes the double-click of two quick presses.
    const QPoint pos = window.strip->mapTo(&window, window.strip->tabRect(1).center());
    // Qt turns the second quick press into a double-click event. The strip treats it as a second
    // press, so pressed fires twice. changed fires only once, because the second press lands on
    // the tab that is already current.
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, pos);
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(window.strip->currentIndex(), 1);
}

void tst_TabControl::rightPressComesBeforeContextMenu()
{
    StripWindow window({QStringLiteral("General"), QStringLiteral("Network")});
    // With a custom policy, Qt emits customContextMenuRequested instead of sending a context menu
    // event.
    window.strip->setContextMenuPolicy(Qt::CustomContextMenu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList order;
    connect(window.strip, &TabControl::pressed, &window, [&] { order << QStringLiteral("pressed"); });
    connect(window.strip, &QWidget::customContextMenuRequested, &window, [&](const QPoint &pos) {
        order << QStringLiteral("menu at %1,%2").arg(pos.x()).arg(pos.y());
    });

    const QPoint inStrip = window.strip->tabRect(1).center();
    const QPoint pos = window.strip->mapTo(&window, inStrip);
    // Sent through the window so that Qt itself produces the context menu request from the right
    // button.
    QTest::mousePress(window.windowHandle(), Qt::RightButton, {}, pos);
    QTest::mouseRelease(window.windowHandle(), Qt::RightButton, {}, pos);
    // pressed comes first, and the menu position is in strip coordinates. The current tab stays 0,
    // since a right press never selects.
    QCOMPARE(order, QStringList({QStringLiteral("pressed"),
                                 QStringLiteral("menu at %1,%2").arg(inStrip.x()).arg(inStrip.y())}));
    QCOMPARE(window.strip->currentIndex(), 0);
}

void tst_TabControl::arrowKeysMoveOneTab_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("current");

    QTest::newRow("right moves on") << 0 << int(Qt::Key_Right) << Qt::KeyboardModifiers() << 1;
    QTest::newRow("left moves back") << 2 << int(Qt::Key_Left) << Qt::KeyboardModifiers() << 1;
    QTest::newRow("right stops at the last") << 2 << int(Qt::Key_Right) << Qt::KeyboardModifiers() << 2;
    QTest::newRow("left stops at the first") << 0 << int(Qt::Key_Left) << Qt::KeyboardModifiers() << 0;
    // With no tab current, either arrow key makes the first tab current.
    QTest::newRow("right from none takes the first") << -1 << int(Qt::Key_Right) << Qt::KeyboardModifiers() << 0;
    QTest::newRow("left from none takes the first") << -1 << int(Qt::Key_Left) << Qt::KeyboardModifiers() << 0;
    // The keypad modifier is accepted. Control, or any other key, leaves the current tab as it
    // was.
    QTest::newRow("keypad arrow") << 0 << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
    QTest::newRow("ctrl+right does nothing") << 0 << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                             << 0;
    QTest::newRow("other keys do nothing") << 0 << int(Qt::Key_Down) << Qt::KeyboardModifiers() << 0;
}

void tst_TabControl::arrowKeysMoveOneTab()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, current);

    StripWindow window({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    window.strip->setCurrentIndex(start);
    QSignalSpy changed(window.strip, &TabControl::changed);
    QTest::keyClick(window.strip, Qt::Key(key), modifiers);
    QCOMPARE(window.strip->currentIndex(), current);
    // changed fires only when the current tab actually moved. At the ends the key does nothing.
    QCOMPARE(changed.count(), current == start ? 0 : 1);
}

void tst_TabControl::arrowKeysScrollTheCurrentTabIntoView()
{
    StripWindow window(numbered(10000));
    TabControl *strip = window.strip;
    QSignalSpy changed(strip, &TabControl::changed);
    // 120 steps right carry the current tab far past the 658-pixel row. Each new current tab must
    // be scrolled fully into view.
    for (int i = 1; i <= 120; ++i) {
        QTest::keyClick(strip, Qt::Key_Right);
        QCOMPARE(strip->currentIndex(), i);
        QVERIFY2(window.fullyInView(i), qPrintable(QString::number(i)));
    }
    QCOMPARE(changed.count(), 120);
    QVERIFY(!window.fullyInView(0));
    // Going back, each tab scrolls into view again, ending with the strip back at its left edge.
    for (int i = 119; i >= 0; --i) {
        QTest::keyClick(strip, Qt::Key_Left);
        QVERIFY2(window.fullyInView(i), qPrintable(QString::number(i)));
    }
    QCOMPARE(strip->tabRect(0).left(), 0);
}

void tst_TabControl::acceleratorPicksTab_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("current");

    // The tabs hold accelerators j, e, g and 7. General has none. R&&D shows a literal & and so
    // has no accelerator. Alt+G therefore picks &general at index 4.
    QTest::newRow("alt+j takes Tom&jerry, whatever the case") << int(Qt::Key_J) << 1;
    QTest::newRow("alt+e takes b&eta") << int(Qt::Key_E) << 3;
    QTest::newRow("alt+g takes &general, not General") << int(Qt::Key_G) << 4;
    QTest::newRow("alt+7 takes a digit accelerator") << int(Qt::Key_7) << 5;
    QTest::newRow("&& is no accelerator") << int(Qt::Key_D) << 0;
    QTest::newRow("a letter no tab has") << int(Qt::Key_Q) << 0;
    QTest::newRow("a letter after a plain & only") << int(Qt::Key_R) << 0;
}

void tst_TabControl::acceleratorPicksTab()
{
    QFETCH(int, key);
    QFETCH(int, current);

    StripWindow window({QStringLiteral("General"), QStringLiteral("Tom&jerry"), QStringLiteral("R&&D"),
                        QStringLiteral("b&eta"), QStringLiteral("&general"), QStringLiteral("port &7")});
    window.show();
    // Accelerators need the strip's window to be active, so the test waits for it.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The strip need not have the focus.
    window.edit->setFocus();
    QTRY_VERIFY(window.edit->hasFocus());
    QSignalSpy changed(window.strip, &TabControl::changed);

    // The key goes to the line edit, yet the strip acts on it and leaves the focus where it was.
    QTest::keyClick(window.edit, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(window.strip->currentIndex(), current);
    QCOMPARE(changed.count(), current == 0 ? 0 : 1);
    QVERIFY(window.edit->hasFocus());
}

void tst_TabControl::tabsSharingAnAcceleratorTakeTurns()
{
    StripWindow window({QStringLiteral("&apple"), QStringLiteral("pear"), QStringLiteral("&avocado")});
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy changed(window.strip, &TabControl::changed);

    // From apple, current at 0, the first Alt+A moves to the next tab with that accelerator,
    // avocado. The second wraps back to apple.
    QTest::keyClick(window.strip, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(window.strip->currentIndex(), 2);
    QTest::keyClick(window.strip, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(window.strip->currentIndex(), 0);
    QCOMPARE(changed.count(), 2);

    // With only one &a tab left, and it already current, Alt+A changes nothing and emits no
    // changed.
    window.strip->setTabs({QStringLiteral("&apple"), QStringLiteral("pear")});
    QTest::keyClick(window.strip, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(window.strip->currentIndex(), 0); // the only such tab is current already
    QCOMPARE(changed.count(), 2);
}

void tst_TabControl::acceleratorFollowsTheTabList()
{
    QStringList texts = numbered(10000);
    // The accelerator sits at index 9990, far outside the first view.
    texts[9990] = QStringLiteral("&zeta");
    StripWindow window(texts);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy changed(window.strip, &TabControl::changed);

    QTest::keyClick(window.strip, Qt::Key_Z, Qt::AltModifier);
    QCOMPARE(window.strip->currentIndex(), 9990);
    // Choosing a tab by accelerator scrolls it into view, as setCurrentIndex does.
    QVERIFY(window.fullyInView(9990));
    QCOMPARE(changed.count(), 1);

    // Once no tab has the letter, the strip leaves the key to the window's other shortcuts.
    window.strip->deleteTab(9990);
    QShortcut other(QKeySequence(Qt::ALT | Qt::Key_Z), &window);
    QSignalSpy activated(&other, &QShortcut::activated);
    QTest::keyClick(window.strip, Qt::Key_Z, Qt::AltModifier);
    // Deleting the current tab left none current. Alt+Z then reaches the window's own shortcut
    // instead of being taken by the strip.
    QCOMPARE(window.strip->currentIndex(), -1);
    QCOMPARE(activated.count(), 1);

    window.strip->addTabs({QStringLiteral("&x-ray")});
    QTest::keyClick(window.strip, Qt::Key_X, Qt::AltModifier);
    // After the delete 9999 tabs remain, so the added &x-ray tab is index 9999.
    QCOMPARE(window.strip->currentIndex(), 9999);
    QCOMPARE(changed.count(), 2);
}

void tst_TabControl::acceleratorNeedsTheActiveWindow()
{
    StripWindow window({QStringLiteral("General"), QStringLiteral("Tom&Jerry")});
    window.show();
    QLineEdit other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QSignalSpy changed(window.strip, &TabControl::changed);

    // The strip's window is shown but not active, so Alt+J typed in another window must not reach
    // it.
    QTest::keyClick(&other, Qt::Key_J, Qt::AltModifier);
    QCOMPARE(window.strip->currentIndex(), 0);
    QCOMPARE(changed.count(), 0);
}

void tst_TabControl::scrollArrowsOnlyWhenTabsDoNotFit_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("arrows");

    // Ten thousand tabs are not needed here: a hundred already overflow 658 pixels, and three
    // overflow a 120-pixel strip.
    QTest::newRow("no tabs") << 0 << 658 << false;
    QTest::newRow("three tabs fit") << 3 << 658 << false;
    QTest::newRow("a hundred tabs do not") << 100 << 658 << true;
    QTest::newRow("three tabs in a narrow strip") << 3 << 120 << true;
}

void tst_TabControl::scrollArrowsOnlyWhenTabsDoNotFit()
{
    QFETCH(int, count);
    QFETCH(int, width);
    QFETCH(bool, arrows);

    StripWindow window(numbered(count), width);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QToolButton *left = window.arrow("scrollLeft");
    QToolButton *right = window.arrow("scrollRight");
    QVERIFY(left && right);
    QCOMPARE(left->isVisible(), arrows);
    QCOMPARE(right->isVisible(), arrows);
    if (arrows) {
        // At the start nothing is scrolled, so only the right arrow can act.
        QVERIFY(!left->isEnabled());
        QVERIFY(right->isEnabled());
        // Both arrows sit at the right end of the strip, left before right, and reach no lower
        // than the tabs.
        QVERIFY(left->geometry().right() < right->geometry().left());
        QCOMPARE(right->geometry().right(), window.strip->width() - 1);
        QVERIFY(right->geometry().bottom() < window.strip->tabRect(0).bottom() + 1);
    }

    // Widening the strip until everything fits takes the arrows away again.
    window.resize(30000, window.height());
    window.strip->resize(29000, window.strip->height());
    QVERIFY(!left->isVisible());
    QCOMPARE(window.strip->count() ? window.strip->tabRect(0).left() : 0, 0);
}

void tst_TabControl::scrollArrowsMoveOneTab()
{
    StripWindow window(numbered(100));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TabControl *strip = window.strip;
    QToolButton *left = window.arrow("scrollLeft");
    QToolButton *right = window.arrow("scrollRight");
    QSignalSpy pressed(strip, &TabControl::pressed);
    QSignalSpy changed(strip, &TabControl::changed);

    // Each click on the right arrow scrolls by one whole tab, so the next tab starts exactly at 0.
    QTest::mouseClick(right, Qt::LeftButton);
    QCOMPARE(strip->tabRect(1).left(), 0);
    QCOMPARE(strip->tabAt(QPoint(2, 10)), 1);
    QVERIFY(left->isEnabled());
    QTest::mouseClick(right, Qt::LeftButton);
    QCOMPARE(strip->tabRect(2).left(), 0);
    QTest::mouseClick(left, Qt::LeftButton);
    QCOMPARE(strip->tabRect(1).left(), 0);

    // Scrolling stops once the last tab is in view.
    int clicks = 0;
    // The 200 cap keeps the loop finite if the right arrow were never disabled.
    while (right->isEnabled() && clicks < 200) {
        QTest::mouseClick(right, Qt::LeftButton);
        ++clicks;
    }
    // Scrolling stops once tab 99 fits, well before it would reach the left edge. So fewer than
    // 100 clicks are needed.
    QVERIFY(clicks < 100);
    QVERIFY(window.fullyInView(99));
    const QRect last = strip->tabRect(99);
    // A click once scrolling has stopped leaves the last tab where it is.
    QTest::mouseClick(right, Qt::LeftButton);
    QCOMPARE(strip->tabRect(99), last);

    // Arrows only scroll: the current tab and the press signal are left alone.
    QCOMPARE(strip->currentIndex(), 0);
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(changed.count(), 0);
}

void tst_TabControl::scrollArrowsIgnoreOtherButtons()
{
    StripWindow window(numbered(100));
    window.strip->setContextMenuPolicy(Qt::CustomContextMenu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy pressed(window.strip, &TabControl::pressed);
    QSignalSpy menu(window.strip, &QWidget::customContextMenuRequested);

    QToolButton *right = window.arrow("scrollRight");
    // The click goes to the arrow's centre through the window, so that Qt routes it to the arrow
    // as a real click would be routed.
    const QPoint pos = right->mapTo(&window, right->rect().center());
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(window.windowHandle(), button, {}, pos);
        QTest::mouseRelease(window.windowHandle(), button, {}, pos);
    }
    // Right and middle clicks on an arrow neither scroll the strip, emit pressed, nor open the
    // strip's context menu.
    QCOMPARE(window.strip->tabRect(0).left(), 0);
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(menu.count(), 0);
}

void tst_TabControl::wheelScrollsTheStrip_data()
{
    // Deltas in eighths of a degree, as a wheel or a touchpad sends them; one notch is 120.
    QTest::addColumn<QList<QPoint>>("deltas");
    QTest::addColumn<int>("notches"); // towards the end, in whole notches
    const int down = -120;
    QTest::newRow("one notch down") << QList<QPoint>{{0, down}} << 1;
    // Three notches down and one up leave two notches towards the end.
    QTest::newRow("three notches down, one up") << QList<QPoint>{{0, down}, {0, down}, {0, down}, {0, 120}} << 2;
    // Scrolling up at the start stays at tab 0.
    QTest::newRow("up at the start stays") << QList<QPoint>{{0, 120}} << 0;
    // A horizontal delta to the right counts like a downward one.
    QTest::newRow("sideways to the right") << QList<QPoint>{{down, 0}} << 1;
    // Four touchpad steps of 40 add up to 160 eighths, which is one whole notch.
    QTest::newRow("touchpad steps add up") << QList<QPoint>{{0, -40}, {0, -40}, {0, -40}, {0, -40}} << 1;
}

void tst_TabControl::wheelScrollsTheStrip()
{
    QFETCH(QList<QPoint>, deltas);
    QFETCH(int, notches);
    StripWindow window(numbered(300));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TabControl *strip = window.strip;
    QSignalSpy pressed(strip, &TabControl::pressed);
    QSignalSpy changed(strip, &TabControl::changed);
    const QPoint at = strip->tabRect(1).center();
    for (const QPoint &delta : deltas) {
        // Only the angle delta is set. The pixel delta is empty and there is no scroll phase.
        QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &wheel);
        // Accepting the event keeps it from propagating to the parent window.
        QVERIFY(wheel.isAccepted());
    }
    // As many tabs a notch as an item view scrolls lines.
    const int first = notches * QApplication::wheelScrollLines();
    QCOMPARE(strip->tabAt(QPoint(2, at.y())), first);
    QCOMPARE(strip->tabRect(first).left(), 0);
    // Wheel scrolling never changes the current tab or emits either signal.
    QCOMPARE(strip->currentIndex(), 0);
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(changed.count(), 0);
}

void tst_TabControl::setCurrentIndexScrollsIntoView_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    QTest::newRow("far to the right") << 0 << 5000;
    QTest::newRow("the last tab") << 0 << 9999;
    QTest::newRow("back to the first") << 9999 << 0;
    QTest::newRow("a little back") << 5000 << 4990;
    QTest::newRow("just beyond the right edge") << 0 << 60;
}

void tst_TabControl::setCurrentIndexScrollsIntoView()
{
    QFETCH(int, from);
    QFETCH(int, to);

    StripWindow window(numbered(10000));
    QSignalSpy changed(window.strip, &TabControl::changed);
    // setCurrentIndex scrolls from any starting position, backwards as well as forwards. It never
    // emits changed.
    window.strip->setCurrentIndex(from);
    QVERIFY(window.fullyInView(from));
    window.strip->setCurrentIndex(to);
    QCOMPARE(window.strip->currentIndex(), to);
    QVERIFY(window.fullyInView(to));
    QCOMPARE(window.strip->tabAt(window.strip->tabRect(to).center()), to);
    QCOMPARE(changed.count(), 0);
    // Going back to tab 0 scrolls the row all the way back to its left edge.
    if (to == 0)
        QCOMPARE(window.strip->tabRect(0).left(), 0);
}

void tst_TabControl::scrollingStopsWhereTheLastTabsJustFit()
{
    StripWindow window(varied(10000));
    TabControl *strip = window.strip;
    // With varied widths, the last tab's position depends on the widths of every tab before it.
    strip->setCurrentIndex(9999);
    const int first = strip->tabAt(QPoint(0, 5));
    // The view starts exactly at a tab edge, and no earlier tab could join the view without
    // pushing tab 9999 past the arrows.
    QVERIFY(first > 0);
    QCOMPARE(strip->tabRect(first).left(), 0);
    QVERIFY(window.fullyInView(9999));
    // One tab further back and the last would no longer fit.
    QVERIFY(strip->tabRect(9999).right() + 1 + strip->tabRect(first - 1).width() > window.tabsRight());
    // At the end of the row there is nothing left to scroll, so the right arrow is disabled.
    QVERIFY(!window.arrow("scrollRight")->isEnabled());
}

void tst_TabControl::drawTabOnlyForVisibleTabs()
{
    StripWindow window(numbered(10000));
    TabControl *strip = window.strip;
    QList<int> drawn;
    connect(strip, &TabControl::drawTab, strip,
            [&](TabCanvas &, int index, const QRect &, bool) { drawn << index; });

    for (int current : {0, 5000, 9999}) {
        strip->setCurrentIndex(current);
        drawn.clear();
        // grab paints at once, so drawn holds exactly the tabs drawn for one full paint.
        strip->grab();
        std::sort(drawn.begin(), drawn.end());
        QList<int> visible;
        // The tabs that can be seen are those meeting the row to the left of the arrows.
        const QRect row(0, 0, window.tabsRight(), strip->height());
        for (int i = 0; i < strip->count(); ++i) {
            if (strip->tabRect(i).intersects(row))
                visible << i;
        }
        QCOMPARE(drawn, visible);
        QVERIFY(drawn.contains(current));
        // At each of the three positions, the strip draws only the tabs in view: fewer than 100 of
        // the 10,000.
        QVERIFY(drawn.size() < 100);
    }
}

void tst_TabControl::drawTabOnlyForTheExposedRect()
{
    StripWindow window(numbered(50));
    TabControl *strip = window.strip;
    QList<int> drawn;
    connect(strip, &TabControl::drawTab, strip,
            [&](TabCanvas &, int index, const QRect &, bool) { drawn << index; });
    // Grabbing an area inside tab 3, inset by 3 pixels, paints only that area. The handler should
    // run for tab 3 and at most its direct neighbours.
    strip->grab(strip->tabRect(3).adjusted(3, 3, -3, -3));
    QVERIFY(drawn.contains(3));
    for (int index : std::as_const(drawn))
        QVERIFY2(qAbs(index - 3) <= 1, qPrintable(QString::number(index)));
}

void tst_TabControl::ownerDrawnTabsShowTheirColours()
{
    StripWindow window({QStringLiteral("Tom&Jerry"), QStringLiteral("Network")});
    TabControl *strip = window.strip;
    const QColor tooltip = strip->palette().color(QPalette::ToolTipBase);
    const QColor face = strip->palette().color(QPalette::Button);
    QHash<int, QRect> rects;
    QHash<int, bool> actives;
    QList<QColor> resetTo;
    // The main window's handler.
    connect(strip, &TabControl::drawTab, strip, [&](TabCanvas &canvas, int index, const QRect &rect, bool active) {
        // resetTo records the colours each call starts with, so a change made for one tab can be
        // seen carrying over to the next.
        resetTo << canvas.brushColor() << canvas.fontColor();
        rects[index] = rect;
        actives[index] = active;
        // The active tab gets the tooltip fill and blue text. The other tab keeps the strip's
        // colours.
        if (active) {
            canvas.setBrushColor(tooltip);
            canvas.setFontColor(QColor(0, 0, 255));
        }
        canvas.fillRect(rect);
        // The text is drawn one pixel below the tab's rect. The reference image later checks that
        // shift.
        canvas.drawText(rect.translated(0, 1), strip->tabText(index), DrawFlags);
    });
    const QImage image = strip->grab().toImage();

    QCOMPARE(rects.size(), 2);
    QVERIFY(actives[0] && !actives[1]);
    // Each tab starts from the strip's own brush and font, whatever the tab before set.
    QCOMPARE(resetTo.size(), 4);
    for (int i = 0; i < resetTo.size(); i += 2) {
        QCOMPARE(resetTo[i], face);
        QCOMPARE(resetTo[i + 1], strip->palette().color(QPalette::WindowText));
    }
    for (int index : {0, 1}) {
        // The rect given to the handler lies inside the tab and is taller than a line of text.
        QVERIFY(strip->tabRect(index).contains(rects[index]));
        QVERIFY(rects[index].height() > strip->fontMetrics().height());
    }
    // One pixel in from each rect's corner shows the fill: tooltip for the active tab, button face
    // for the other.
    QCOMPARE(image.pixelColor(rects[0].topLeft() + QPoint(1, 1)), tooltip);
    QCOMPARE(image.pixelColor(rects[1].topLeft() + QPoint(1, 1)), face);

    // Blue text on the current tab, dark text on the other.
    const auto darkest = [&](int index, auto channel) {
        int best = 255;
        for (int y = rects[index].top(); y <= rects[index].bottom(); ++y) {
            for (int x = rects[index].left(); x <= rects[index].right(); ++x)
                best = std::min(best, channel(image.pixelColor(x, y)));
        }
        return best;
    };
    // Tab 0 has a pixel with red and green both below 60 and blue above 225: the blue text. Tab 1
    // has a pixel with blue below 80, so its text is dark.
    QVERIFY(darkest(0, [](const QColor &c) { return std::max(c.red(), c.green()); }) < 60);
    QVERIFY(darkest(0, [](const QColor &c) { return 255 - c.blue(); }) < 30);
    QVERIFY(darkest(1, [](const QColor &c) { return c.blue(); }) < 80);

    // The text sits one pixel below where the same text centred in the rect would be.
    QImage reference(strip->size(), QImage::Format_RGB32);
    reference.fill(tooltip);
    {
        QPainter painter(&reference);
        TabCanvas canvas(painter, tooltip, strip->font(), QColor(0, 0, 255));
        canvas.drawText(rects[0], strip->tabText(0), DrawFlags);
    }
    const QPair<int, int> expected = inkRows(reference, rects[0], tooltip.rgb());
    const QPair<int, int> actual = inkRows(image, rects[0], tooltip.rgb());
    QVERIFY(expected.first >= 0);
    // Both the first and the last inked row sit one row lower than in the reference.
    QCOMPARE(actual.first, expected.first + 1);
    QCOMPARE(actual.second, expected.second + 1);
}

void tst_TabControl::withoutHandlerTheStripDrawsTheText()
{
    const QStringList texts{QStringLiteral("Tom&Jerry"), QStringLiteral("Network")};
    StripWindow plain(texts);
    StripWindow drawn(texts);
    connect(drawn.strip, &TabControl::drawTab, drawn.strip,
            [&](TabCanvas &canvas, int index, const QRect &rect, bool) {
                canvas.fillRect(rect);
                canvas.drawText(rect, drawn.strip->tabText(index), DrawFlags);
            });
    const QImage byStrip = plain.strip->grab().toImage();
    // Without a handler, the strip draws pixel for pixel what a handler that fills the rect and
    // draws the text with DrawFlags would draw.
    QCOMPARE(byStrip, drawn.strip->grab().toImage());

    // And it is not just the empty tab frames.
    StripWindow empty({QString(), QString()});
    // Same size as the plain strip, so the images can be compared. They differ only because one
    // strip has text.
    empty.strip->setGeometry(plain.strip->geometry());
    QVERIFY(byStrip != empty.strip->grab().toImage());
}

void tst_TabControl::focusIsShownOnTheCurrentTab_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("current");
    const QStringList three{"General", "Network", "Display"};
    QTest::newRow("on the current tab") << three << 1;
    // After Delete Section the strip keeps the focus with no tab current.
    QTest::newRow("around the row, no tab current") << three << -1;
    QTest::newRow("around the row, no tabs") << QStringList() << -1;
}

void tst_TabControl::focusIsShownOnTheCurrentTab()
{
    QFETCH(QStringList, texts);
    QFETCH(int, current);
    StripWindow window(texts);
    window.strip->setCurrentIndex(current);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.edit->setFocus();
    QTRY_VERIFY(window.edit->hasFocus());
    // The image with the focus in the line edit is the baseline for both the focused image and the
    // final check.
    const QImage unfocused = window.strip->grab().toImage();
    window.strip->setFocus();
    QTRY_VERIFY(window.strip->hasFocus());
    const QImage focused = window.strip->grab().toImage();

    // The bounding box of every pixel that differs when the strip gains focus.
    QRect changedArea;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                changedArea |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!changedArea.isEmpty());
    TabControl *strip = window.strip;
    if (current >= 0) {
        // With a current tab, every pixel that changes lies inside that tab.
        QVERIFY(strip->tabRect(current).contains(changedArea));
        return;
    }
    // A frame along the whole row of tabs, above the pane.
    const int rowHeight = strip->tabRect(0).isValid() ? strip->tabRect(0).height() : strip->height() - 8;
    // With no current tab, the change spans the row from within 2 pixels of the left edge to
    // within 2 of the right, and stays above the row's bottom.
    QVERIFY2(changedArea.left() <= 2 && changedArea.right() >= strip->width() - 3,
             qPrintable(QStringLiteral("%1..%2").arg(changedArea.left()).arg(changedArea.right())));
    QVERIFY(changedArea.top() <= 2 && changedArea.bottom() < rowHeight);

    // The window shows what painting it whole gives: the frame comes and goes with the focus,
    // and goes when an arrow key makes a tab current.
    const auto shownAsPainted = [&window] {
        // The screen is compared with a full fresh paint. A focus frame left behind by a partial
        // repaint would make them differ.
        return window.screen()->grabWindow(window.winId()).toImage() == window.grab().toImage();
    };
    QTRY_VERIFY(shownAsPainted());
    if (!texts.isEmpty()) {
        // Right from none makes tab 0 current. The whole-row frame must go and the tab's own focus
        // mark must appear.
        QTest::keyClick(strip, Qt::Key_Right);
        QCOMPARE(strip->currentIndex(), 0);
        QTRY_VERIFY(shownAsPainted());
        strip->setCurrentIndex(-1);
        QTRY_VERIFY(shownAsPainted());
    }
    window.edit->setFocus();
    QTRY_VERIFY(window.edit->hasFocus());
    QTRY_VERIFY(shownAsPainted());
    // Once the focus leaves, the strip looks exactly as it did before it had the focus.
    QCOMPARE(strip->grab().toImage(), unfocused);
}

void tst_TabControl::focusChangeRepaintsOnlyAroundTheCurrentTab()
{
    StripWindow window(numbered(100));
    TabControl *strip = window.strip;
    strip->setCurrentIndex(1);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.edit->setFocus();
    QTRY_VERIFY(window.edit->hasFocus());
    // Pending paints from showing the window are flushed before drawn starts counting. Only the
    // repaints caused by the focus change are recorded.
    QCoreApplication::processEvents();
    QList<int> drawn;
    connect(strip, &TabControl::drawTab, strip,
            [&](TabCanvas &, int index, const QRect &, bool) { drawn << index; });

    // Each click on a tab moves the focus here and on to the scratch pad: only the focus frame
    // of the current tab changes, so only it and the tabs touching its area are drawn again.
    for (QWidget *to : std::initializer_list<QWidget *>{strip, window.edit}) {
        drawn.clear();
        to->setFocus();
        // Repainting is queued, so the test waits for tab 1 to be drawn, then flushes the rest
        // before checking which tabs were drawn.
        QTRY_VERIFY(drawn.contains(1));
        QCoreApplication::processEvents();
        // Only tabs near the current tab 1 may be drawn again: all indices below 5 out of 100.
        QVERIFY2(std::all_of(drawn.begin(), drawn.end(), [](int index) { return index < 5; }),
                 qPrintable(QString("tabs drawn: %1").arg(drawn.size())));
    }
}

void tst_TabControl::canvasPaintsBackgroundOnlyBehindText()
{
    const QFont font = smallFont();
    const QImage image = canvasImage(QStringLiteral("Tom"), Qt::AlignVCenter | Qt::AlignHCenter, font);
    QRect green;
    bool blue = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The green rectangle is the bounding box of exactly green pixels, which is the
            // canvas's fill behind the text.
            if (pixel == QColor(Qt::green))
                green |= QRect(x, y, 1, 1);
            blue = blue || (pixel.blue() > 200 && pixel.red() < 50);
        }
    }
    QVERIFY(blue);
    const QFontMetrics metrics(font);
    // Behind the text's own box, centred, and nowhere else.
    QVERIFY(qAbs(green.width() - metrics.horizontalAdvance(QStringLiteral("Tom"))) <= 2);
    QVERIFY(qAbs(green.height() - metrics.height()) <= 1);
    QVERIFY(qAbs(green.center().x() - image.rect().center().x()) <= 1);
    // The corner and the right edge stay red, so nothing outside the text box was filled.
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() / 2), QColor(Qt::red));
}

void tst_TabControl::canvasShowsMnemonics_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("underlined"); // the shown text up to and with the underlined letter

    QTest::newRow("&J underlines J") << "Tom&Jerry" << "TomJerry" << "TomJ";
    QTest::newRow("&& draws one &") << "R&&D" << "R&D" << "";
    // "R&&&D": && shows as '&', and the following &D marks D. So the shown text is "R&D" with the
    // D underlined.
    QTest::newRow("&&& draws & and underlines") << "R&&&D" << "R&D" << "R&D";
    QTest::newRow("no & at all") << "General" << "General" << "";
}

void tst_TabControl::canvasShowsMnemonics()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, underlined);

    const QFont font = smallFont();
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignHCenter;
    const QImage withMnemonic = canvasImage(text, flags | Qt::TextShowMnemonic, font);
    const QImage plain = canvasImage(shown, flags, font);
    // With no underlined letter, drawing with mnemonics on must match drawing the shown text
    // plainly.
    if (underlined.isEmpty()) {
        QCOMPARE(withMnemonic, plain);
        return;
    }

    // The same text plus a line under one letter.
    const QFontMetrics metrics(font);
    // The text is centred, so its left edge is half the spare width. The marked letter spans from
    // the end of the prefix without it to the end of the prefix with it. For "TomJ" that is the
    // J's width after "Tom".
    const int textLeft = (plain.width() - metrics.horizontalAdvance(shown)) / 2;
    const int letterLeft = textLeft + metrics.horizontalAdvance(underlined.chopped(1));
    const int letterRight = textLeft + metrics.horizontalAdvance(underlined);
    const int middle = plain.height() / 2;
    QRect extra;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (withMnemonic.pixel(x, y) != plain.pixel(x, y))
                extra |= QRect(x, y, 1, 1);
        }
    }
    // The only added pixels lie under the marked letter, within 2 pixels either side, and below
    // the image's middle row.
    QVERIFY(!extra.isEmpty());
    QVERIFY2(extra.left() >= letterLeft - 2 && extra.right() <= letterRight + 2,
             qPrintable(QStringLiteral("%1..%2 not under %3..%4")
                            .arg(extra.left()).arg(extra.right()).arg(letterLeft).arg(letterRight)));
    QVERIFY(extra.top() > middle);
}

// QTEST_MAIN creates a QApplication because these tests need widgets, unlike the GUI-less stream
// scan tests.
QTEST_MAIN(tst_TabControl)
#include "tst_tabcontrol.moc"
