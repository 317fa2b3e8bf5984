/*
 * Checks that the program's colours stay readable under both a light and a dark palette. The
 * contrast-ratio helper is tested first against fixed pairs. The other tests open a window through
 * WindowFixture and check several things: the current tab's pixels, the two blue labels' text
 * colour, the sort button's picture, and the help viewer's heading. A dark palette may be set
 * before the window opens or while it runs. The palette captured at start is restored after every
 * test so a dark row never leaks into the next.
 */
#include "WindowFixture.h"

#include "HelpViewer.h"
#include "ReadableColours.h"
#include "TabControl.h"

#include <QPalette>
#include <QTextBlock>
#include <QTextBrowser>

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

// The program's blue where it reads, the colour scheme's own colours where it does not.
class tst_ColourScheme : public QObject
{
    Q_OBJECT

private slots:
    // The palette in force at startup is kept as the light baseline that cleanup restores and
    // later comparisons use.
    void initTestCase() { m_light = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_light); }
    void contrastRatios_data();
    void contrastRatios();
    void currentTabAndBlueLabelsFollowTheScheme_data();
    void currentTabAndBlueLabelsFollowTheScheme();
    void labelsFollowASchemeChangeWhileRunning();
    void sortPictureAndHelpHeadingReadOnTheScheme_data();
    void sortPictureAndHelpHeadingReadOnTheScheme();

private:
    QPalette m_light;
};

// A dark scheme as desktops ship them: blue on its tooltip colour is 1.24:1.
static QPalette darkPalette()
{
    // Roles not set here keep QPalette's defaults.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    dark.setColor(QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::ToolTipBase, QColor(0x3f, 0x3f, 0x36));
    dark.setColor(QPalette::ToolTipText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    dark.setColor(QPalette::HighlightedText, QColor(0x12, 0x12, 0x12));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    return dark;
}

void tst_ColourScheme::contrastRatios_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << 1.0;
    QTest::newRow("blue on a dark tooltip") << ProgramBlue << QColor(0x3f, 0x3f, 0x36) << 1.24;
    QTest::newRow("blue on a light tooltip") << ProgramBlue << QColor(0xff, 0xff, 0xdc) << 8.42;
}

void tst_ColourScheme::contrastRatios()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // Expected ratios are rounded to two decimals, hence the 0.01 tolerance; on failure the actual
    // ratio is printed.
    QVERIFY2(std::abs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
    // Swapping the arguments must give the same ratio.
    QCOMPARE(contrastRatio(b, a), contrastRatio(a, b));
}

void tst_ColourScheme::currentTabAndBlueLabelsFollowTheScheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light scheme") << false;
    QTest::newRow("dark scheme") << true;
}

void tst_ColourScheme::currentTabAndBlueLabelsFollowTheScheme()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(darkPalette());
    WindowFixture f;
    f.openNew("[current]\nk=1\n[other]\nm=2\n");
    const QPalette &scheme = Form1->palette();
    // The light palette must let blue read and the dark one must not, otherwise the rest of the
    // test checks the wrong branch.
    QCOMPARE(blueReads(scheme), !dark);

    TabControl *strip = f.main().TabControl1;
    const QImage image = strip->grab().toImage();
    // Shrinks tab 0's rectangle to stay off its border: a rectangle spanning x 0..99, y 0..29
    // becomes x 4..95, y 6..27.
    const QRect tab = strip->tabRect(0).adjusted(4, 6, -4, -2);
    QSet<QRgb> seen;
    for (int y = tab.top(); y <= tab.bottom(); ++y)
        for (int x = tab.left(); x <= tab.right(); ++x)
            seen.insert(image.pixelColor(x, y).rgb());
    // On a dark scheme the current tab is expected in Highlight with HighlightedText, on a light
    // one in the tooltip colour with the program blue.
    const QColor fill = dark ? scheme.color(QPalette::Highlight) : scheme.color(QPalette::ToolTipBase);
    const QColor text = dark ? scheme.color(QPalette::HighlightedText) : ProgramBlue;
    QVERIFY(seen.contains(fill.rgb()));
    // Antialiased text seldom hits its colour exactly: look for pixels near it.
    const auto near = [](QRgb a, const QColor &b) {
        // Sums the per-channel differences; a pixel off by 30 in every channel gives 90 and does
        // not count as near.
        return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue()) < 90;
    };
    QVERIFY(std::any_of(seen.begin(), seen.end(), [&](QRgb rgb) { return near(rgb, text); }));
    if (dark) {
        // Counts a pixel as blue only with red and green below 128 and blue above 200, so the dark
        // Highlight (green 174) is not mistaken for it.
        const auto blue = [](QRgb rgb) { return qRed(rgb) < 128 && qGreen(rgb) < 128 && qBlue(rgb) > 200; };
        QVERIFY(std::none_of(seen.begin(), seen.end(), blue));
    }

    // Only the Active group is compared.
    const QColor labels = dark ? scheme.color(QPalette::Link) : ProgramBlue;
    for (QLabel *label : {f.main().Label3, f.main().Label4})
        QCOMPARE(label->palette().color(QPalette::Active, QPalette::WindowText), labels);
}

void tst_ColourScheme::labelsFollowASchemeChangeWhileRunning()
{
    WindowFixture f;
    QCOMPARE(f.main().Label3->palette().color(QPalette::WindowText), ProgramBlue);
    QApplication::setPalette(darkPalette());
    // QTRY_COMPARE keeps processing events until the colour matches or the timeout passes, so the
    // label need not update synchronously.
    QTRY_COMPARE(f.main().Label3->palette().color(QPalette::WindowText), darkPalette().color(QPalette::Link));
    // Checked directly once Label3 has changed, on the assumption both labels update in the same
    // pass.
    QCOMPARE(f.main().Label4->palette().color(QPalette::WindowText), darkPalette().color(QPalette::Link));
    QApplication::setPalette(m_light);
    QTRY_COMPARE(f.main().Label4->palette().color(QPalette::WindowText), ProgramBlue);
}

void tst_ColourScheme::sortPictureAndHelpHeadingReadOnTheScheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("changedWhileRunning");
    QTest::newRow("light scheme") << false << false;
    QTest::newRow("dark scheme") << true << false;
    QTest::newRow("dark scheme chosen while running") << true << true;
}

void tst_ColourScheme::sortPictureAndHelpHeadingReadOnTheScheme()
{
    QFETCH(bool, dark);
    QFETCH(bool, changedWhileRunning);
    // Rows with changedWhileRunning set the dark palette later, after the window and help are
    // open.
    if (dark && !changedWhileRunning)
        QApplication::setPalette(darkPalette());
    WindowFixture f;
    f.openNew("[a]\nk=1\n");
    const QString help = QFINDTESTDATA("../resources/Quelmark.hlp");
    QVERIFY(!help.isEmpty());
    HelpViewer::showContents(help);
    // Closes the help viewer even when a later check returns early.
    const auto closeHelp = qScopeGuard([] { HelpViewer::quit(); });
    if (changedWhileRunning)
        QApplication::setPalette(darkPalette());
    // Waits until the main form carries the expected button colour before reading the sort
    // picture.
    QTRY_COMPARE(Form1->palette().color(QPalette::Button), (dark ? darkPalette() : m_light).color(QPalette::Button));

    // The letters A and Z fill the picture's left half; the arrow on the right is blue.
    QAbstractButton *sort = f.main().SpeedButton6;
    // The face colour is read once, after the wait, and captured by value.
    const QColor face = sort->palette().color(QPalette::Button);
    const auto lettersRead = [sort, face] {
        const QImage picture = sort->icon().pixmap(sort->iconSize()).toImage();
        double worst = 21;
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y) {
            // Only the left 7/16 of the picture is scanned: on a 16-pixel icon that is columns 0
            // to 6, clear of the arrow.
            for (int x = 0; x < picture.width() * 7 / 16; ++x) {
                const QColor ink = picture.pixelColor(x, y);
                // Faint antialiased edges are skipped so they do not drag the worst ratio down.
                if (ink.alpha() < 200)
                    continue;
                ++inked;
                worst = std::min(worst, contrastRatio(ink, face));
            }
        }
        // Worst starts at 21, the highest possible ratio; more than 4 inked pixels are required so
        // an empty picture cannot pass.
        return inked > 4 && worst >= 3.0;
    };
    // Retried because the picture may be redrawn after the scheme changes.
    QTRY_VERIFY(lettersRead());

    auto *browser = qobject_cast<QTextBrowser *>(HelpViewer::window());
    QVERIFY(browser);
    const QTextBlock heading = browser->document()->begin();
    QCOMPARE(heading.text().trimmed(), QStringLiteral("Quelmark Help"));
    const QTextCharFormat format = heading.begin().fragment().charFormat();
    // Without an explicit foreground the heading is drawn in the browser's Text colour, so that is
    // what gets measured.
    const QColor headingColour = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                                                   : browser->palette().color(QPalette::Text);
    const double ratio = contrastRatio(headingColour, browser->palette().color(QPalette::Base));
    // The heading needs at least 4.5:1 against the page; the message names the colour and the
    // ratio.
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on the page: %2").arg(headingColour.name()).arg(ratio)));
}

QTEST_MAIN(tst_ColourScheme)
#include "tst_colourscheme.moc"
