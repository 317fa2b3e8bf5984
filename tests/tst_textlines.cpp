/*
 * Table-driven cases pin down the small text helpers the other code leans on: splitting a key line
 * at its first equals sign, breaking a text into lines, the text to append so given lines become
 * new last lines, and a case-blind sort that keeps equal names in input order. Each _data slot
 * fills a QTest table, and its partner fetches one row per run, so every row is its own check. The
 * append test also reads its result back through textLines, which ties the two helpers to one idea
 * of what a line is.
 */
#include "KeyLine.h"
#include "SortedNames.h"
#include "TextLines.h"

#include <QTest>

// The small text rules the windows share: key lines, the lines of a text, sorted names.
class tst_TextLines : public QObject
{
    Q_OBJECT

private slots:
    void splitsKeyLineAtFirstEquals_data();
    void splitsKeyLineAtFirstEquals();
    void countsLinesOfText_data();
    void countsLinesOfText();
    void addsLinesAsNewLastLines_data();
    void addsLinesAsNewLastLines();
    void sortsWithoutCaseKeepingEqualNamesInOrder_data();
    void sortsWithoutCaseKeepingEqualNamesInOrder();
};

void tst_TextLines::splitsKeyLineAtFirstEquals_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "port=1" << "port" << "1";
    QTest::newRow("equals in value") << "path=C:\\dir=x" << "path" << "C:\\dir=x";
    // A line with no equals sign is taken as a value with an empty name, not as a name with an
    // empty value.
    QTest::newRow("no equals: all value") << "b" << "" << "b";
    QTest::newRow("leading equals") << "=v" << "" << "v";
    QTest::newRow("empty value") << "k=" << "k" << "";
    QTest::newRow("empty line") << "" << "" << "";
}

void tst_TextLines::splitsKeyLineAtFirstEquals()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, value);
    const KeyLine split = splitKeyLine(line);
    QCOMPARE(split.name, name);
    QCOMPARE(split.value, value);
}

void tst_TextLines::countsLinesOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("one line") << "a" << QStringList{"a"};
    // Only a break that ends the text is dropped, so "a\nb\n" gives two lines, not three.
    QTest::newRow("final break adds no line") << "a\nb\n" << QStringList{"a", "b"};
    QTest::newRow("inner empty line counts") << "a=1\nb\n\nc=x=y" << QStringList{"a=1", "b", "", "c=x=y"};
    // A text of one break is one empty line, which sets it apart from the empty text above that
    // has none.
    QTest::newRow("only a break") << "\n" << QStringList{""};
    QTest::newRow("two final breaks") << "a\n\n" << QStringList{"a", ""};
}

void tst_TextLines::countsLinesOfText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(textLines(text), lines);
}

void tst_TextLines::addsLinesAsNewLastLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("result");
    const QStringList section{"[db]", "host=x", "port=1"};
    QTest::newRow("into empty text") << "" << section << "[db]\nhost=x\nport=1\n";
    QTest::newRow("after a final break") << "x\n" << section << "x\n[db]\nhost=x\nport=1\n";
    // When the old text lacks a final break, the added text starts with one and itself ends
    // without one, so the text keeps its unended last line.
    QTest::newRow("after text without break") << "x" << section << "x\n[db]\nhost=x\nport=1";
    QTest::newRow("nothing to add") << "x" << QStringList{} << "x";
}

void tst_TextLines::addsLinesAsNewLastLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, result);
    QCOMPARE(text + textForAddedLines(text, lines), result);
    // What was added reads back as exactly those lines after the old ones.
    QCOMPARE(textLines(text + textForAddedLines(text, lines)), textLines(text) + lines);
}

void tst_TextLines::sortsWithoutCaseKeepingEqualNamesInOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("mixed case") << QStringList{"beta", "Alpha", "gamma"} << QStringList{"Alpha", "beta", "gamma"};
    // Names equal apart from case keep their input order: "A" stays before "a" and "b" before "B",
    // which a sort putting capitals first would break.
    QTest::newRow("upper before lower would be wrong") << QStringList{"b", "A", "a", "B"}
                                                       << QStringList{"A", "a", "b", "B"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
    // A plain code-point order would put the accented name after Zeta; the expected order puts it
    // right after its plain form.
    QTest::newRow("non-ascii") << QStringList{"Zeta", "Äpfel", "Apfel"} << QStringList{"Apfel", "Äpfel", "Zeta"};
}

void tst_TextLines::sortsWithoutCaseKeepingEqualNamesInOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    QCOMPARE(sortedWithoutCase(names), sorted);
}

QTEST_GUILESS_MAIN(tst_TextLines)
#include "tst_textlines.moc"
