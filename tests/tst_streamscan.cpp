/*
 * Checks that a streaming INI scan gives the same answer as a fully parsed IniDocument for every
 * query. Each table row holds raw bytes, a query, the section and key asked, and the expected
 * answer. checkAnswers runs the row three ways: through the document, through a scan of the bytes
 * in memory, and through scans of a file read in chunks of 1 to 4096 bytes. The chunked scans cut
 * headers, line breaks and multi-byte characters at every position. topKeys runs its rows under
 * both EmptyName modes. Further tests compare the case-folding table with Qt's folding over all
 * code points, and check read errors and a file truncated in the middle of a scan.
 */
#include "CaseFolding.h"
#include "IniDocument.h"
#include "IniText.h"
#include "MemoryFile.h"
#include "StreamScan.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

// The streaming scan must answer exactly as the document does, whatever the chunk size: each
// case runs over bytes in memory
// and over a file read in chunks from one byte up, and is checked against the expected answer
// and against the document.
class tst_StreamScan : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void topKeys_data();
    void topKeys();
    void foldsAsQtFolds();
    void readFailureThrowsItsErrno();
    void fileCutShortWhileReadEndsTheScan();
};

namespace {

// The kinds of question a row can ask. The tables store them as int so that they fit a plain QTest
// column.
enum class Query { Sections, HasSection, Keys, Value, KeyLines };
// The queries as the tables' rows name them.
constexpr int S = int(Query::Sections);
constexpr int H = int(Query::HasSection);
constexpr int K = int(Query::Keys);
constexpr int V = int(Query::Value);
constexpr int L = int(Query::KeyLines);

// The columns of a table of answers: the text, the query and its names, the answer.
void addAnswerColumns()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("query");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // An empty list means nothing was found. For KeyLines the list ends with "distinct" or
    // "repeated", after the lines themselves.
    QTest::addColumn<QStringList>("expected");
}

// Stored text as the document would give it, through the scan's own UTF-8 view.
QString text(StreamScan &scan, std::string_view stored)
{
    // The returned view may refer to scratch, so the text is decoded while scratch is still alive.
    std::string scratch;
    const std::string_view utf8 = scan.utf8(stored, scratch);
    return IniText::decode(utf8, true);
}

// One answer in one form: names and values as text, "yes" for a section found, and the key
// lines followed by "distinct" or "repeated".
QStringList scanAnswer(StreamScan &scan, Query query, const QString &section, const QString &key,
                       EmptyName emptyName = EmptyName::Nothing)
{
    // The scan takes UTF-8 views, and toStdString converts to UTF-8. Both strings live until the
    // function returns, so every view passed to the scan stays valid for the whole call.
    const std::string sectionUtf8 = section.toStdString();
    const std::string keyUtf8 = key.toStdString();
    QStringList out;
    switch (query) {
    case Query::Sections:
        // Names are appended in the order the scan reports them. That order must match the
        // document's order of first appearance.
        scan.sectionNames([&](std::string_view name) { out.append(text(scan, name)); });
        break;
    case Query::HasSection:
        if (scan.hasSection(sectionUtf8, emptyName))
            out.append(QStringLiteral("yes"));
        break;
    case Query::Keys:
        scan.keyNames(sectionUtf8, [&](std::string_view name) { out.append(text(scan, name)); }, emptyName);
        break;
    case Query::Value: {
        const StreamScan::Lookup lookup = scan.value(sectionUtf8, keyUtf8, emptyName);
        // A missing value adds nothing, which matches the document's empty answer for a missing
        // key or section.
        if (lookup.value)
            out.append(text(scan, *lookup.value));
        // A found key implies its section; a missing one must still tell whether the section is there.
        if (lookup.sectionFound != scan.hasSection(sectionUtf8, emptyName))
            out.append(QStringLiteral("<section found wrongly>"));
        break;
    }
    case Query::KeyLines: {
        // keyLines reports every key line of the section, repeats included, and returns whether
        // all the names differed. In the "repeated" row the answer is k=1 and then K=1.
        const bool distinct = scan.keyLines(
            sectionUtf8, [&](std::string_view name, std::string_view value) { out.append(text(scan, name) + u'=' + text(scan, value)); },
            emptyName);
        out.append(distinct ? QStringLiteral("distinct") : QStringLiteral("repeated"));
        break;
    }
    }
    return out;
}

// The document's answer, in the same form scanAnswer builds, so that one expected list can check
// both.
QStringList documentAnswer(const IniDocument &doc, Query query, const QString &section, const QString &key,
                           EmptyName emptyName = EmptyName::Nothing)
{
    QStringList out;
    switch (query) {
    case Query::Sections:
        return doc.sectionNames();
    case Query::HasSection:
        if (doc.hasSection(section, emptyName))
            out.append(QStringLiteral("yes"));
        break;
    case Query::Keys:
        return doc.keyNames(section, emptyName);
    case Query::Value:
        if (const std::optional<QString> value = doc.value(section, key, emptyName))
            out.append(*value);
        break;
    case Query::KeyLines: {
        // appendKeyLines writes "name=value" entries into out and returns the distinct flag. The
        // marker is appended afterwards so that it comes last, as it does in scanAnswer.
        const bool distinct = doc.appendKeyLines(section, out, emptyName);
        out.append(distinct ? QStringLiteral("distinct") : QStringLiteral("repeated"));
        break;
    }
    }
    return out;
}

// The answer, from the document, the scan in memory and the scan of a file in chunks of every size.
void checkAnswers(const QByteArray &bytes, Query query, const QString &section, const QString &key,
                  const QStringList &expected, EmptyName emptyName)
{
    // The document is built fresh from the bytes and checked first, so a failure here points at
    // the expectation rather than at the scan.
    QCOMPARE(documentAnswer(IniDocument(bytes), query, section, key, emptyName), expected);
    // The view borrows the caller's bytes, which outlive inMemory.
    StreamScan inMemory = StreamScan::ofBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
    QCOMPARE(scanAnswer(inMemory, query, section, key, emptyName), expected);
    // The same descriptor serves all six chunked scans. The loop therefore also requires that one
    // scan's reads leave the next scan's answer unchanged.
    const MemoryFile file(bytes);
    QVERIFY(file.fd() >= 0);
    // Chunks of a few bytes cut the text at every kind of place.
    for (const std::size_t chunk : { 1, 2, 3, 5, 16, 4096 }) {
        StreamScan chunked = StreamScan::ofFile(file.fd(), chunk);
        const QStringList answer = scanAnswer(chunked, query, section, key, emptyName);
        // QVERIFY2 is used instead of QCOMPARE so that a failure names the chunk size and shows
        // the answer joined with '|'.
        QVERIFY2(answer == expected, qPrintable(QStringLiteral("chunk %1: %2").arg(chunk).arg(answer.join(u'|'))));
    }
}

// One code point encoded as UTF-8 through QString. The caller never passes a surrogate, since a
// lone surrogate has no UTF-8 form.
std::string utf8Of(char32_t c)
{
    return QString::fromUcs4(&c, 1).toStdString();
}

} // namespace

void tst_StreamScan::answers_data()
{
    addAnswerColumns();
    // This text has a key above any header, the sections a, b and A, and a nameless block. A folds
    // into a: the first spelling is listed, and the [] block is never listed.
    const QByteArray repeated("k=0\n[a]\nk=1\n[b]\nx=2\n[A]\nK=3\nm=\"4\"\n[]\nm=5\n");
    QTest::newRow("repeated: listed once, nameless never") << repeated << S << "" << "" << QStringList{ "a", "b" };
    // Keys are listed once per key line across every block of the folded section. So k and K both
    // appear, and m comes from the [A] block with its quotes stripped.
    QTest::newRow("repeated: keys of all blocks") << repeated << K << "a" << "" << QStringList{ "k", "K", "m" };
    // [b]/[B], [a]/[A] and [c]/[c] each meet again after other headers. Each name is listed once,
    // at its first position.
    QTest::newRow("repeated far apart") << QByteArray("[b]\n[a]\nk=v\n[B]\n[c]\nj=w\n[A]\n[c]\n") << S << "" << ""
                                        << QStringList{ "b", "a", "c" };
    // In small chunks the Kelvin sign arrives only after several other sections. It must still
    // fold onto the earlier [k].
    QTest::newRow("utf-8: Kelvin sign late is k") << QByteArray("[k]\n[a]\nx=1\n[b]\ny=2\n[\u212A]\n") << S << ""
                                                  << "" << QStringList{ "k", "a", "b" };
    // The two headers sit next to each other at the start, followed by 200 bytes of key lines (50
    // × "x=1\n").
    QTest::newRow("utf-8: Kelvin sign beside k in one part")
        << QByteArray("[k]\n[\u212A]\n").append(QByteArray("x=1\n").repeated(50)) << S << "" << ""
        << QStringList{ "k" };
    QTest::newRow("repeated: key of a later block") << repeated << V << "a" << "m" << QStringList{ "4" };
    QTest::newRow("repeated: first occurrence wins") << repeated << V << "A" << "k" << QStringList{ "1" };
    // Each line's value is the one found for its name with the first occurrence winning. So K,
    // from the [A] block, shows 1 rather than its own 3.
    QTest::newRow("repeated: key lines") << repeated << L << "a" << ""
                                         << QStringList{ "k=1", "K=1", "m=4", "repeated" };
    // Both rows expect nothing. scanAnswer still checks internally that sectionFound is true for b
    // and false for c.
    QTest::newRow("missing key, section there") << repeated << V << "b" << "k" << QStringList{};
    QTest::newRow("missing section") << repeated << V << "c" << "k" << QStringList{};

    // The line breaks here are a lone CR, CR CR LF, CR LF and LF LF. Blanks come before [u], and
    // the text has no final line break.
    const QByteArray breaks("[s]\rk=v\r\r\n[t]\r\nj=w\n\n  [u]\rz=\"q\"");
    QTest::newRow("lone CR, CR LF, LF") << breaks << S << "" << "" << QStringList{ "s", "t", "u" };
    QTest::newRow("lone CR before CR LF") << breaks << K << "s" << "" << QStringList{ "k" };
    QTest::newRow("no final line break") << breaks << V << "u" << "z" << QStringList{ "q" };

    // "x=[a]" is a key line, and "x [b]" has text before its bracket, so neither is a header. "[c]
    // after" names c and ignores the text after it. "[d" is unclosed. "[e]]" gives the name "e]"
    // because the name runs to the last ']'.
    const QByteArray brackets("x=[a]\n  x [b]\n\t [c] after\n[d\n[e]]\n");
    QTest::newRow("brackets inside lines") << brackets << S << "" << "" << QStringList{ "c", "e]" };
    // The 40-byte value and the 30-byte header are longer than chunks of 1 to 16 bytes, but fit in
    // one 4096-byte chunk.
    const QByteArray longLine("[s]\nk=" + QByteArray(40, 'v') + "\n[" + QByteArray(30, 't') + "]\nk=1\n");
    QTest::newRow("lines longer than a chunk") << longLine << L << "s" << "" << QStringList{ "k=" + QString(40, u'v'), "distinct" };
    // The header is asked in upper case and the key as K. Both match their stored lower-case forms
    // by folding.
    QTest::newRow("long header") << longLine << V << QString(30, u'T') << "K" << QStringList{ "1" };

    // A UTF-8 byte-order mark at the very start is skipped. Blanks after it are skipped as for any
    // line. A second mark is ordinary text, so "[s]" no longer begins its line.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[s]\nk=v\n") << S << "" << "" << QStringList{ "s" };
    QTest::newRow("mark then blanks") << QByteArray("\xEF\xBB\xBF \t[s]\nk=v\n") << V << "s" << "k" << QStringList{ "v" };
    QTest::newRow("two marks: no header") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[s]\n") << S << "" << ""
                                          << QStringList{};

    // The header is stored in upper case and the key in lower case. Matching goes through full
    // Unicode folding because the text is valid UTF-8.
    const QByteArray summer("[\xC3\x89T\xC3\x89]\n\xC3\xA9t\xC3\xA9=1\n");
    QTest::newRow("utf-8: ÉTÉ is été") << summer << H << "\u00E9t\u00E9" << "" << QStringList{ "yes" };
    QTest::newRow("utf-8: ÉTÉ is not ete") << summer << H << "ete" << "" << QStringList{};
    QTest::newRow("utf-8: folded key") << summer << V << "\u00C9t\u00E9" << "\u00C9T\u00C9" << QStringList{ "1" };
    // Σ, σ and ς all fold together. The list keeps the first spelling. A final-sigma question
    // reaches both blocks, and each line's value comes from the first k.
    const QByteArray sigma("[\xCE\xA3\xCE\x91\xCE\xA3]\nk=1\n[\xCF\x83\xCE\xB1\xCF\x82]\nk=2\n");
    QTest::newRow("utf-8: Σ, σ and ς are one") << sigma << S << "" << "" << QStringList{ "\u03A3\u0391\u03A3" };
    QTest::newRow("utf-8: final sigma asked") << sigma << L << "\u03C3\u03B1\u03C2" << ""
                                              << QStringList{ "k=1", "k=1", "repeated" };
    QTest::newRow("utf-8: Kelvin sign folds to k") << QByteArray("[\xE2\x84\xAA]\nx=1\n") << V << "k" << "x"
                                                   << QStringList{ "1" };

    // The lone high bytes are not valid UTF-8, so the text is read as Latin-1 and only ASCII
    // letters fold. ÉTÉ and été are then two sections.
    const QByteArray latin1("[\xC9T\xC9]\nk=\xE9\n[\xE9t\xE9]\n");
    QTest::newRow("latin-1: names") << latin1 << S << "" << "" << QStringList{ "\u00C9T\u00C9", "\u00E9t\u00E9" };
    // Asked éTé matches only été, because T folds to t but é never folds to É. The section été has
    // no keys after it, so only "distinct" remains.
    QTest::newRow("latin-1: ASCII folding only") << latin1 << L << "\u00E9T\u00E9" << "" << QStringList{ "distinct" };
    QTest::newRow("latin-1: value") << latin1 << V << "\u00C9T\u00C9" << "K" << QStringList{ "\u00E9" };
    // Σ has no Latin-1 form, so no stored name can match it.
    QTest::newRow("latin-1: unstorable name") << latin1 << H << "\u03A3" << "" << QStringList{};
    // The last byte, 0xFF, makes the whole text Latin-1. The earlier UTF-8 pairs are then read as
    // two characters each. A chunked scan meets that byte only after the headers.
    QTest::newRow("latin-1 by a later byte: ASCII folding only")
        << QByteArray("[\xC3\x89T\xC3\x89]\n[\xC3\xA9t\xC3\xA9]\nk=v\n[z]\nx=\xFF\n") << S << "" << ""
        << QStringList{ "\u00C3\u0089T\u00C3\u0089", "\u00C3\u00A9t\u00C3\u00A9", "z" };
    QTest::newRow("latin-1 decided by a later byte") << QByteArray("[\xC3\x84]\nk=v\n[z]\nx=\xFF\n") << H << "\u00E4"
                                                     << "" << QStringList{};

    // This text packs edge cases together. It has comment lines starting with ';' or '#', a header
    // with a trailing comment, quoted and unpaired values, a key with an empty name, a line "[t=2"
    // that is a key, the header "[ u ]]", a nameless block, and "x [s]" as plain text.
    const QByteArray lines("; [c]\n# k=v\n[s] ; note\n  k = \"  v  \" \n;k=x\nq='x'\nh=\"x'\nj=\"\ne=a=\n=v\n"
                           "[t=2\nw=1\n  [ u ]]\n[]\nn=1\nx [s]\ny=1\n");
    QTest::newRow("comments and trailing text") << lines << S << "" << "" << QStringList{ "s", "u ]" };
    // "=v" has an empty name and ";k=x" is a comment, so neither is listed. "[t" is a key, so w
    // after it still belongs to s.
    QTest::newRow("keys: comment, empty name, open bracket")
        << lines << K << "s" << "" << QStringList{ "k", "q", "h", "j", "e", "[t", "w" };
    QTest::newRow("quoted blanks kept") << lines << V << "s" << "k" << QStringList{ "  v  " };
    QTest::newRow("single quotes") << lines << V << "s" << "q" << QStringList{ "x" };
    QTest::newRow("unpaired quotes") << lines << V << "s" << "h" << QStringList{ "\"x'" };
    QTest::newRow("a lone quote") << lines << V << "s" << "j" << QStringList{ "\"" };
    QTest::newRow("value ending in =") << lines << V << "s" << "e" << QStringList{ "a=" };
    // [] comes straight after "[ u ]]", so u ] has no keys and n belongs to the nameless block.
    QTest::newRow("nameless block ends a section") << lines << K << "u ]" << "" << QStringList{};
    QTest::newRow("key of a nameless block") << lines << V << "u ]" << "n" << QStringList{};
    // "x [s]" does not reopen s. So y belongs to the nameless block, not to s.
    QTest::newRow("header inside a line is text") << lines << V << "s" << "y" << QStringList{};
    // Asked names are trimmed before matching, so " s\t" and " e " find s and e.
    QTest::newRow("trimmed name asked") << lines << V << " s\t" << " e " << QStringList{ "a=" };
    // With EmptyName::Nothing an empty section name finds nothing, even when a [] header exists.
    QTest::newRow("empty section asked") << QByteArray("[]\nk=v\n") << V << "" << "k" << QStringList{};
    QTest::newRow("empty key asked") << lines << V << "s" << "" << QStringList{};
    // An empty value and an empty pair of quotes both give an empty value, and both lines are
    // still reported.
    QTest::newRow("key lines: empty values kept")
        << QByteArray("[s]\na=\nb=\"\"\n") << L << "s" << "" << QStringList{ "a=", "b=", "distinct" };
}

void tst_StreamScan::answers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, query);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QStringList, expected);
    // The main table always asks with EmptyName::Nothing. topKeys covers the other mode.
    checkAnswers(bytes, Query(query), section, key, expected, EmptyName::Nothing);
}

void tst_StreamScan::topKeys_data()
{
    addAnswerColumns();
    // A comment line, then a key above any header. Under TopKeys the empty section name reaches
    // that key.
    const QByteArray php("; priority=20\nextension=ffi.so\n");
    const QByteArray editorconfig("root = true\n\n[*]\nindent_style = space\n");
    QTest::newRow("module file: keys") << php << K << "" << "" << QStringList{ "extension" };
    // The section " " trims to the empty name, and EXTENSION folds to extension.
    QTest::newRow("module file: value") << php << V << " " << "EXTENSION" << QStringList{ "ffi.so" };
    QTest::newRow("module file: key lines") << php << L << "" << "" << QStringList{ "extension=ffi.so", "distinct" };
    QTest::newRow("keys above a section: value") << editorconfig << V << "" << "root" << QStringList{ "true" };
    // indent_style sits under [*], so it is not among the keys above the first header.
    QTest::newRow("keys above a section: not a section's") << editorconfig << V << "" << "indent_style" << QStringList{};
    QTest::newRow("keys above a section: sections") << editorconfig << S << "" << "" << QStringList{ "*" };
    // Under TopKeys the empty section is reported as present even with no lines above the first
    // header. The editor mode expects nothing here.
    QTest::newRow("always there") << QByteArray("[s]\nk=1\n") << H << "" << "" << QStringList{ "yes" };
    // The mark is skipped, k and K sit above the first header, and [] ends that region, so j is
    // left out. K's line shows 1, the first occurrence's value.
    QTest::newRow("ends at a nameless header") << QByteArray("\xEF\xBB\xBFk=1\r\nK=\"2\"\r[]\nj=3\n") << L << "" << ""
                                               << QStringList{ "k=1", "K=1", "repeated" };
    QTest::newRow("empty text") << QByteArray() << K << "" << "" << QStringList{};
}

// The tool's empty name reads the lines above the first header; the editor's reads nothing.
void tst_StreamScan::topKeys()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, query);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QStringList, expected);
    checkAnswers(bytes, Query(query), section, key, expected, EmptyName::TopKeys);
    // The editor mode reads nothing for the empty name. Sections answer as before, KeyLines gives
    // only "distinct", and every other query gives an empty list.
    const QStringList editors = Query(query) == Query::Sections ? expected
        : Query(query) == Query::KeyLines                        ? QStringList{ "distinct" }
                                                                 : QStringList();
    checkAnswers(bytes, Query(query), section, key, editors, EmptyName::Nothing);
}

// Qt's folding decides which names are one; the table made from it must agree for every code
// point, in what it folds to, in what it calls equal and in the hash of equal names.
void tst_StreamScan::foldsAsQtFolds()
{
    QStringList differ;
    // The loop stops after ten differences, which keeps the failure message short. Surrogate code
    // points are skipped because they cannot stand alone in UTF-8.
    for (char32_t c = 1; c <= 0x10FFFF && differ.size() < 10; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string name = utf8Of(c);
        std::string folded;
        CaseFolding::appendFolded(name, true, folded);
        const QString original = QString::fromUcs4(&c, 1);
        // The table's folded bytes must equal Qt's toCaseFolded of the same character.
        if (QString::fromStdString(folded) != original.toCaseFolded()) {
            differ.append(QStringLiteral("U+%1 folds apart").arg(quint32(c), 4, 16, QChar(u'0')));
            continue;
        }
        // Comparing each character with its upper-case form checks that foldedEqual gives the same
        // answer as comparing Qt's folded strings.
        const QString upperText = original.toUpper();
        const std::string upper = upperText.toStdString();
        const bool equal = CaseFolding::foldedEqual(name, upper, true);
        if (equal != (original.toCaseFolded() == upperText.toCaseFolded()))
            differ.append(QStringLiteral("U+%1 compares apart").arg(quint32(c), 4, 16, QChar(u'0')));
        else if (equal && CaseFolding::foldedHash(name, true) != CaseFolding::foldedHash(upper, true))
            differ.append(QStringLiteral("U+%1 hashes apart").arg(quint32(c), 4, 16, QChar(u'0')));
    }
    QVERIFY2(differ.isEmpty(), qPrintable(differ.join(u", ")));
}

// A directory opened for reading cannot be read: the scan reports the system's error.
void tst_StreamScan::readFailureThrowsItsErrno()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // On POSIX, opening a directory read-only succeeds, but reading from it fails with EISDIR.
    const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    StreamScan scan = StreamScan::ofFile(fd);
    // error stays 0 if nothing is thrown, so the comparison below fails in that case.
    int error = 0;
    try {
        scan.sectionNames([](std::string_view) {});
    } catch (const std::system_error &failure) {
        error = failure.code().value();
    }
    ::close(fd);
    QCOMPARE(error, EISDIR);
}

// A file that another program truncates while it is read ends where the reads end: no crash,
// and only what was there is listed.
void tst_StreamScan::fileCutShortWhileReadEndsTheScan()
{
    // 100 sections, each followed by one key. s0 to s9 take 9 bytes each and s10 to s99 take 10
    // bytes each: 990 bytes in all.
    QByteArray bytes;
    for (int s = 0; s < 100; ++s)
        bytes += "[s" + QByteArray::number(s) + "]\nk=v\n";
    const MemoryFile file(bytes);
    QVERIFY(file.fd() >= 0);
    // The first 64-byte read already holds s0 to s6 (7 × 9 = 63 bytes), so more than one name is
    // expected even after the cut.
    StreamScan scan = StreamScan::ofFile(file.fd(), 64);
    QStringList names;
    scan.sectionNames([&](std::string_view name) {
        names.append(QString::fromStdString(std::string(name)));
        // The file is cut to 10 bytes as soon as the first name arrives. Later reads find the file
        // shorter than the scan's position.
        if (names.size() == 1)
            QVERIFY(::ftruncate(file.fd(), 10) == 0);
    });
    // The upper bound of 20 leaves room for whatever had been read before the cut, while staying
    // far short of all 100 names.
    QVERIFY2(names.size() > 1 && names.size() < 20, qPrintable(names.join(u' ')));
    QCOMPARE(names.first(), QStringLiteral("s0"));
}

QTEST_GUILESS_MAIN(tst_StreamScan)
#include "tst_streamscan.moc"
