/*
 * Compares WidestLine with Qt's own shaped measurement at an 11-pixel font across scripts,
 * kerning, tabs and controls. For every line its upperBound must be at least the shaped width
 * rounded up to a whole pixel. widthOf over all lines must then land just above the true widest
 * width when that width exceeds the floor, or at most at the floor otherwise.
 */
#include "WidestLine.h"

#include <QFontMetricsF>
#include <QTest>

#include <cmath>

// The widest line found from bounds must be the one shaping finds, whatever the script.
class tst_WidestLine : public QObject
{
    Q_OBJECT

private slots:
    void findsTheWidestLineAboveTheFloor_data();
    void findsTheWidestLineAboveTheFloor();
};

void tst_WidestLine::findsTheWidestLineAboveTheFloor_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("floor");

    const QString url = "url=https://example.org/" + QString(300, u'p');
    QTest::newRow("short lines, none above the floor") << QStringList{"a=1", "key2=value 2"} << 300;
    QTest::newRow("one long url among short lines") << QStringList{"a=1", url, "b=2"} << 300;
    // The 120 narrow letters are the longest line, yet the 100 wide ones are wider, so counting
    // characters would pick the wrong line.
    QTest::newRow("the widest is not the longest")
        << QStringList{QString(120, u'i'), QString(100, u'W'), QString(110, u'l')} << 100;
    QTest::newRow("kerned pairs") << QStringList{QString("AVAWAYAT").repeated(20), "To Tr Ty"} << 50;
    QTest::newRow("latin-1 accents") << QStringList{QString(80, QChar(0xC6)), QString(90, QChar(0xE9))} << 50;
    QTest::newRow("cjk from a fallback font") << QStringList{QString(60, QChar(0x6F22)), "ascii"} << 50;
    QTest::newRow("many lines of about the same length")
        << QStringList(500, "url=https://example.org/" + QString(200, u'q')) + QStringList{"k=" + QString(260, u'm')} << 300;
    QTest::newRow("tabs and controls") << QStringList{"k=\t\t\tv\x01", QString(40, u'\t')} << 10;
}

void tst_WidestLine::findsTheWidestLineAboveTheFloor()
{
    QFETCH(QStringList, lines);
    QFETCH(int, floor);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    const QFontMetricsF metrics(font);
    int widest = 0;
    for (const QString &line : lines) {
        // Widths are rounded up to whole pixels, the unit the bound and widthOf are compared in.
        const int width = int(std::ceil(metrics.horizontalAdvance(line)));
        widest = std::max(widest, width);
        QVERIFY2(WidestLine(font).upperBound(line) >= width, qPrintable(line.left(20) + " is wider than its bound"));
    }

    const int found = WidestLine(font).widthOf(lines, floor);
    if (widest > floor) {
        // The slack allowed is 2 pixels plus one percent: a widest width of 500 accepts any result
        // from 500 to 507.
        QVERIFY2(found >= widest && found <= widest + 2 + widest / 100,
                 qPrintable(QString("found %1 for a widest line of %2").arg(found).arg(widest)));
    } else {
        // At or below the floor only the floor is promised as a cap, not the exact width.
        QVERIFY(found <= floor);
    }
}

// QTEST_MAIN rather than the GUI-less form, since font metrics need a GUI application.
QTEST_MAIN(tst_WidestLine)
#include "tst_widestline.moc"
