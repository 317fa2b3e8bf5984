/*
 * Checks that planning one key's value with IniScan produces the same bytes as planning it with
 * IniDocument. Each data row gives input bytes, a section, a key, a value and the expected output.
 * The test runs every row through a scan of bytes in memory, through scans of a memory-backed file
 * descriptor at several chunk sizes, and through a document. written() turns each outcome into
 * bytes, so "unchanged" and refusal messages compare as plain text alongside written files.
 */
#include "IniDocument.h"
#include "IniError.h"
#include "IniScan.h"
#include "MemoryFile.h"

#include <QTest>

// A set planned on the scan's excerpt must write exactly what the document's plan writes: each
// case is checked against the expected bytes and against the document, and planned over bytes
// in memory and over a file read in chunks from one byte up.
class tst_IniScan : public QObject
{
    Q_OBJECT

private slots:
    void setWritesWhatTheDocumentWrites_data();
    void setWritesWhatTheDocumentWrites();
};

namespace {

// Concatenates the pieces in order; an empty list gives an empty array.
QByteArray joined(const std::vector<QByteArrayView> &pieces)
{
    QByteArray bytes;
    for (QByteArrayView piece : pieces)
        bytes.append(piece);
    return bytes;
}

// The bytes a set writes, "unchanged", or "refused: " and why.
template <typename Plan, typename Pieces>
QByteArray written(Plan plan, Pieces pieces)
{
    // An empty plan result means nothing changes. A RefusedWrite becomes its message. Any other
    // exception escapes and fails the test.
    try {
        const auto edit = plan();
        return edit ? joined(pieces(*edit)) : QByteArray("unchanged");
    } catch (const RefusedWrite &refused) {
        return QByteArray("refused: ") + refused.what();
    }
}

// The text with the splices made, as the writer makes them of a file.
std::vector<QByteArrayView> spliced(const QByteArray &bytes, const std::vector<IniScan::Splice> &splices)
{
    std::vector<QByteArrayView> pieces;
    // Expects splices sorted by position and not overlapping, because each kept slice runs from
    // the previous splice's end to this splice's start. For example, "k=1\n" with a splice from 2
    // to 3 of "5" gives "k=", "5", "\n".
    qsizetype pos = 0;
    for (const IniScan::Splice &splice : splices) {
        pieces.push_back(QByteArrayView(bytes).sliced(pos, splice.from - pos));
        pieces.push_back(splice.text);
        pos = splice.to;
    }
    // This is the tail after the last splice; with no splices it is the whole text.
    pieces.push_back(QByteArrayView(bytes).sliced(pos));
    return pieces;
}

} // namespace

void tst_IniScan::setWritesWhatTheDocumentWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    // The first two rows treat [a] and [A] as one section in two blocks: an existing key is found
    // in whichever block holds it, while a new key goes to the end of the first block.
    const QByteArray repeated("[a]\nk=1\n[b]\nx=2\n[A]\nm=4\n");
    QTest::newRow("key of a later block") << repeated << "a" << "m" << "5"
                                          << QByteArray("[a]\nk=1\n[b]\nx=2\n[A]\nm=5\n");
    QTest::newRow("new key into the first block") << repeated << "A" << "n" << "6"
                                                  << QByteArray("[a]\nk=1\nn=6\n[b]\nx=2\n[A]\nm=4\n");
    // Key names match regardless of case, so setting "K" to the value "k" already has yields no
    // edit.
    QTest::newRow("unchanged") << repeated << "a" << "K" << "1" << QByteArray("unchanged");
    QTest::newRow("quoted as needed") << repeated << "b" << "x" << " y "
                                      << QByteArray("[a]\nk=1\n[b]\nx=\" y \"\n[A]\nm=4\n");
    QTest::newRow("last line without a line break") << QByteArray("[a]\nk=1") << "a" << "n" << "6"
                                                    << QByteArray("[a]\nk=1\nn=6\n");
    // A new section follows a blank line and uses the file's line break; with no break to copy, as
    // in "k=v" or a lone byte-order mark, CR LF is used.
    QTest::newRow("new section after the last line")
        << QByteArray("[a]\r\nk=1\r\n") << "c" << "x" << "1" << QByteArray("[a]\r\nk=1\r\n\r\n[c]\r\nx=1\r\n");
    QTest::newRow("new section after an unended line")
        << QByteArray("k=v") << "c" << "x" << "1" << QByteArray("k=v\r\n\r\n[c]\r\nx=1\r\n");
    QTest::newRow("new section after a blank line") << QByteArray("[a]\n\n") << "c" << "x" << "1"
                                                    << QByteArray("[a]\n\n[c]\nx=1\n");
    // In both lone-CR rows, the inserted line ends in CR LF, whatever break comes before it.
    QTest::newRow("lone CR first, LF in the section") << QByteArray("[a]\rk=1\n[b]\ny=2\n") << "a" << "n" << "6"
                                                      << QByteArray("[a]\rk=1\nn=6\r\n[b]\ny=2\n");
    QTest::newRow("lone CR first, LF only elsewhere") << QByteArray("[a]\rk=1\r[b]\ny=2\n") << "a" << "n" << "6"
                                                      << QByteArray("[a]\rk=1\rn=6\r\n[b]\ny=2\n");
    QTest::newRow("CR of the first line, LF of the last")
        << QByteArray("k=1\r[t]\n\n") << "c" << "x" << "1" << QByteArray("k=1\r[t]\n\n[c]\r\nx=1\r\n");
    QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << "s" << "k" << "v"
                                          << QByteArray("\xEF\xBB\xBF[s]\r\nk=v\r\n");
    // A Latin-1 byte next to a valid UTF-8 pair makes the change refused rather than written.
    QTest::newRow("latin-1 turned UTF-8 is refused")
        << QByteArray("[a]\nk=\xE9\nj=\xC3\xA9\n") << "a" << "k" << "x"
        << QByteArray("refused: This change would make the rest of this Latin-1 file read as UTF-8 text.");
    // In a Latin-1 file, the value ä is written as the single byte E4.
    QTest::newRow("latin-1 kept") << QByteArray("[a]\nk=1\nj=\xE9\n") << "a" << "k" << "\u00E4"
                                  << QByteArray("[a]\nk=\xE4\nj=\xE9\n");
    QTest::newRow("empty key refused") << repeated << "a" << "" << "v"
                                       << QByteArray("refused: A key name cannot be empty.");
    // Header lines are still recognised after leading spaces and tabs.
    QTest::newRow("headers after blanks") << QByteArray("[a]\n k=1\n\t [b]\nx=2\n  [a]\nm=4\n") << "A" << "m" << "6"
                                          << QByteArray("[a]\n k=1\n\t [b]\nx=2\n  [a]\nm=6\n");
    QTest::newRow("header line split by CR LF") << QByteArray("[a]\r\nk=1\r\n[b]\r\nx=2\r\n") << "b" << "x" << "3"
                                                << QByteArray("[a]\r\nk=1\r\n[b]\r\nx=3\r\n");
    QTest::newRow("latin-1 byte only outside the section")
        << QByteArray("[a]\nk=1\n[b]\nj=\xE9\n") << "a" << "k" << "\u00E4" << QByteArray("[a]\nk=\xE4\n[b]\nj=\xE9\n");
    // Section names also match regardless of case for non-ASCII UTF-8 names.
    QTest::newRow("utf-8 name of other case")
        << QByteArray("[\xC3\x84rger]\nk=1\n[b]\nx=2\n") << "\u00E4RGER" << "k" << "2"
        << QByteArray("[\xC3\x84rger]\nk=2\n[b]\nx=2\n");
}

void tst_IniScan::setWritesWhatTheDocumentWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    IniScan scan(bytes);
    QCOMPARE(written([&] { return scan.planValue(section, key, value); },
                     [&](const std::vector<IniScan::Splice> &splices) { return scan.pieces(splices); }),
             expected);
    const MemoryFile file(bytes);
    QVERIFY(file.fd() >= 0);
    // Chunks as small as one byte force headers, line breaks and multi-byte sequences across read
    // boundaries.
    for (const std::size_t chunk : { 1, 2, 3, 5, 16, 4096 }) {
        IniScan chunked(file.fd(), chunk);
        const QByteArray answer = written([&] { return chunked.planValue(section, key, value); },
                                          [&](const std::vector<IniScan::Splice> &splices) { return spliced(bytes, splices); });
        // QVERIFY2 is used so that a failure names the chunk size that produced the wrong answer.
        QVERIFY2(answer == expected, qPrintable(QStringLiteral("chunk %1: %2").arg(chunk).arg(QString::fromLatin1(answer))));
    }
    // The document's plan is the reference that every scan result must match.
    const IniDocument doc(bytes);
    QCOMPARE(written([&] { return doc.planValue(section, key, value); },
                     [](const IniEdit &edit) { return edit.pieces(); }),
             expected);
}

QTEST_GUILESS_MAIN(tst_IniScan)
#include "tst_iniscan.moc"
