#include "IniDocument.h"
#include "IniError.h"
#include "IniScan.h"

#include <QTest>

// The scan reads without an index and must answer exactly as the document does: each case is
// checked against the expected answer and against the document.
class tst_IniScan : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void printsLatin1AsUtf8();
    void setWritesWhatTheDocumentWrites_data();
    void setWritesWhatTheDocumentWrites();
};

namespace {

enum class Query { Sections, HasSection, Keys, Value, KeyLines };

// One answer in one form: names and values as text, "yes" for a section found, and the key
// lines followed by "distinct" or "repeated".
QStringList scanAnswer(const IniScan &scan, Query query, const QString &section, const QString &key)
{
    QStringList out;
    switch (query) {
    case Query::Sections:
        for (QByteArrayView name : scan.sectionNames())
            out.append(scan.decoded(name));
        break;
    case Query::HasSection:
        if (scan.hasSection(section))
            out.append(QStringLiteral("yes"));
        break;
    case Query::Keys:
        for (QByteArrayView name : scan.keyNames(section))
            out.append(scan.decoded(name));
        break;
    case Query::Value: {
        const IniScan::Lookup lookup = scan.value(section, key);
        if (lookup.value)
            out.append(scan.decoded(*lookup.value));
        // A found key implies its section; a missing one must still tell whether the section is there.
        if (lookup.sectionFound != scan.hasSection(section))
            out.append(QStringLiteral("<section found wrongly>"));
        break;
    }
    case Query::KeyLines: {
        const bool distinct = scan.appendKeyLines(section, out);
        out.append(distinct ? QStringLiteral("distinct") : QStringLiteral("repeated"));
        break;
    }
    }
    return out;
}

QStringList documentAnswer(const IniDocument &doc, Query query, const QString &section, const QString &key)
{
    QStringList out;
    switch (query) {
    case Query::Sections:
        return doc.sectionNames();
    case Query::HasSection:
        if (doc.hasSection(section))
            out.append(QStringLiteral("yes"));
        break;
    case Query::Keys:
        return doc.keyNames(section);
    case Query::Value:
        if (const std::optional<QString> value = doc.value(section, key))
            out.append(*value);
        break;
    case Query::KeyLines: {
        const bool distinct = doc.appendKeyLines(section, out);
        out.append(distinct ? QStringLiteral("distinct") : QStringLiteral("repeated"));
        break;
    }
    }
    return out;
}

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
    try {
        const auto edit = plan();
        return edit ? joined(pieces(*edit)) : QByteArray("unchanged");
    } catch (const RefusedWrite &refused) {
        return QByteArray("refused: ") + refused.what();
    }
}

} // namespace

void tst_IniScan::answers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("query");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expected");

    const auto S = int(Query::Sections);
    const auto H = int(Query::HasSection);
    const auto K = int(Query::Keys);
    const auto V = int(Query::Value);
    const auto L = int(Query::KeyLines);
    const QByteArray repeated("[a]\nk=1\n[b]\nx=2\n[A]\nK=3\nm=4\n");
    QTest::newRow("repeated: listed once") << repeated << S << "" << "" << QStringList{ "a", "b" };
    QTest::newRow("repeated: keys of all blocks") << repeated << K << "a" << "" << QStringList{ "k", "K", "m" };
    QTest::newRow("repeated: key of a later block") << repeated << V << "a" << "m" << QStringList{ "4" };
    QTest::newRow("repeated: first occurrence wins") << repeated << V << "A" << "k" << QStringList{ "1" };
    QTest::newRow("repeated: key lines") << repeated << L << "a" << ""
                                         << QStringList{ "k=1", "K=1", "m=4", "repeated" };
    QTest::newRow("missing key, section there") << repeated << V << "b" << "k" << QStringList{};
    QTest::newRow("missing section") << repeated << H << "c" << "" << QStringList{};

    const QByteArray breaks("[s]\rk=v\r\r\n[t]\r\nj=w\n\n[u]\rz=\"q\"");
    QTest::newRow("lone CR, CR LF, LF") << breaks << S << "" << "" << QStringList{ "s", "t", "u" };
    QTest::newRow("lone CR before CR LF") << breaks << K << "s" << "" << QStringList{ "k" };
    QTest::newRow("no final line break") << breaks << V << "u" << "z" << QStringList{ "q" };

    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[s]\nk=v\n") << S << "" << ""
                                     << QStringList{ "s" };
    QTest::newRow("mark then blanks") << QByteArray("\xEF\xBB\xBF \t[s]\nk=v\n") << V << "s" << "k"
                                      << QStringList{ "v" };
    QTest::newRow("two marks: no header") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[s]\n") << S << "" << ""
                                          << QStringList{};

    QTest::newRow("utf-8: folded") << QByteArray("[\xC3\x84]\nk=v\n") << H << "\u00E4" << "" << QStringList{ "yes" };
    QTest::newRow("utf-8: Kelvin sign folds to k")
        << QByteArray("[\xE2\x84\xAA]\nx=1\n") << V << "k" << "x" << QStringList{ "1" };
    const QByteArray latin1Later("[\xC3\x84]\nk=v\n[z]\nx=\xFF\n");
    QTest::newRow("latin-1 decided by a later byte")
        << latin1Later << S << "" << "" << QStringList{ "\u00C3\u0084", "z" };
    QTest::newRow("latin-1: no Unicode folding") << latin1Later << H << "\u00E4" << "" << QStringList{};
    QTest::newRow("latin-1 value") << latin1Later << V << "z" << "x" << QStringList{ "\u00FF" };
    QTest::newRow("latin-1: ASCII folding only") << QByteArray("[\xC4]\n") << H << "\u00E4" << ""
                                                 << QStringList{};
    QTest::newRow("latin-1: unstorable name") << QByteArray("[\xC4]\n") << H << "\u0100" << "" << QStringList{};

    const QByteArray lines("; [c]\n# k=v\n[s] ; note\n  k = \"  v  \" \n;k=x\nq='x'\nh=\"x'\nj=\"\ne=a=\n=v\n"
                           "[t=2\nw=1\n  [ u ]]\n[]\nn=1\nx [s]\ny=1\n");
    QTest::newRow("comments and trailing text") << lines << S << "" << "" << QStringList{ "s", "u ]" };
    QTest::newRow("keys: comment, empty name, open bracket")
        << lines << K << "s" << "" << QStringList{ "k", "q", "h", "j", "e", "[t", "w" };
    QTest::newRow("quoted blanks kept") << lines << V << "s" << "k" << QStringList{ "  v  " };
    QTest::newRow("single quotes") << lines << V << "s" << "q" << QStringList{ "x" };
    QTest::newRow("unpaired quotes") << lines << V << "s" << "h" << QStringList{ "\"x'" };
    QTest::newRow("a lone quote") << lines << V << "s" << "j" << QStringList{ "\"" };
    QTest::newRow("value ending in =") << lines << V << "s" << "e" << QStringList{ "a=" };
    QTest::newRow("nameless block ends a section") << lines << K << "u ]" << "" << QStringList{};
    QTest::newRow("key of a nameless block") << lines << V << "u ]" << "n" << QStringList{};
    QTest::newRow("header inside a line is text") << lines << V << "s" << "y" << QStringList{};
    QTest::newRow("trimmed name asked") << lines << V << " s\t" << " e " << QStringList{ "a=" };
    QTest::newRow("empty section asked") << QByteArray("[]\nk=v\n") << V << "" << "k" << QStringList{};
    QTest::newRow("empty key asked") << lines << V << "s" << "" << QStringList{};
    QTest::newRow("key lines: empty values kept")
        << QByteArray("[s]\na=\nb=\"\"\n") << L << "s" << "" << QStringList{ "a=", "b=", "distinct" };
}

void tst_IniScan::answers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, query);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QStringList, expected);

    QCOMPARE(scanAnswer(IniScan(bytes), Query(query), section, key), expected);
    QCOMPARE(documentAnswer(IniDocument(bytes), Query(query), section, key), expected);
}

void tst_IniScan::printsLatin1AsUtf8()
{
    const QByteArray latin1("[s]\nk=\xE9\nj=e\n");
    const IniScan scan(latin1);
    QVERIFY(!scan.isUtf8Already(*scan.value(QStringLiteral("s"), QStringLiteral("k")).value));
    QVERIFY(scan.isUtf8Already(*scan.value(QStringLiteral("s"), QStringLiteral("j")).value));
    const QByteArray utf8("[s]\nk=\xC3\xA9\n");
    const IniScan utf8Scan(utf8);
    QVERIFY(utf8Scan.isUtf8Already(*utf8Scan.value(QStringLiteral("s"), QStringLiteral("k")).value));
}

void tst_IniScan::setWritesWhatTheDocumentWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray repeated("[a]\nk=1\n[b]\nx=2\n[A]\nm=4\n");
    QTest::newRow("key of a later block") << repeated << "a" << "m" << "5"
                                          << QByteArray("[a]\nk=1\n[b]\nx=2\n[A]\nm=5\n");
    QTest::newRow("new key into the first block") << repeated << "A" << "n" << "6"
                                                  << QByteArray("[a]\nk=1\nn=6\n[b]\nx=2\n[A]\nm=4\n");
    QTest::newRow("unchanged") << repeated << "a" << "K" << "1" << QByteArray("unchanged");
    QTest::newRow("quoted as needed") << repeated << "b" << "x" << " y "
                                      << QByteArray("[a]\nk=1\n[b]\nx=\" y \"\n[A]\nm=4\n");
    QTest::newRow("last line without a line break") << QByteArray("[a]\nk=1") << "a" << "n" << "6"
                                                    << QByteArray("[a]\nk=1\nn=6\n");
    QTest::newRow("new section after the last line")
        << QByteArray("[a]\r\nk=1\r\n") << "c" << "x" << "1" << QByteArray("[a]\r\nk=1\r\n\r\n[c]\r\nx=1\r\n");
    QTest::newRow("new section after an unended line")
        << QByteArray("k=v") << "c" << "x" << "1" << QByteArray("k=v\r\n\r\n[c]\r\nx=1\r\n");
    QTest::newRow("new section after a blank line") << QByteArray("[a]\n\n") << "c" << "x" << "1"
                                                    << QByteArray("[a]\n\n[c]\nx=1\n");
    QTest::newRow("lone CR first, LF in the section") << QByteArray("[a]\rk=1\n[b]\ny=2\n") << "a" << "n" << "6"
                                                      << QByteArray("[a]\rk=1\nn=6\r\n[b]\ny=2\n");
    QTest::newRow("lone CR first, LF only elsewhere") << QByteArray("[a]\rk=1\r[b]\ny=2\n") << "a" << "n" << "6"
                                                      << QByteArray("[a]\rk=1\rn=6\r\n[b]\ny=2\n");
    QTest::newRow("CR of the first line, LF of the last")
        << QByteArray("k=1\r[t]\n\n") << "c" << "x" << "1" << QByteArray("k=1\r[t]\n\n[c]\r\nx=1\r\n");
    QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << "s" << "k" << "v"
                                          << QByteArray("\xEF\xBB\xBF[s]\r\nk=v\r\n");
    QTest::newRow("latin-1 turned UTF-8 is refused")
        << QByteArray("[a]\nk=\xE9\nj=\xC3\xA9\n") << "a" << "k" << "x"
        << QByteArray("refused: This change would make the rest of this Latin-1 file read as UTF-8 text.");
    QTest::newRow("latin-1 kept") << QByteArray("[a]\nk=1\nj=\xE9\n") << "a" << "k" << "\u00E4"
                                  << QByteArray("[a]\nk=\xE4\nj=\xE9\n");
    QTest::newRow("empty key refused") << repeated << "a" << "" << "v"
                                       << QByteArray("refused: A key name cannot be empty.");
}

void tst_IniScan::setWritesWhatTheDocumentWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    const IniScan scan(bytes);
    QCOMPARE(written([&] { return scan.planValue(section, key, value); },
                     [&](const std::vector<IniScan::Splice> &splices) { return scan.pieces(splices); }),
             expected);
    const IniDocument doc(bytes);
    QCOMPARE(written([&] { return doc.planValue(section, key, value); },
                     [](const IniEdit &edit) { return edit.pieces(); }),
             expected);
}

QTEST_GUILESS_MAIN(tst_IniScan)
#include "tst_iniscan.moc"
