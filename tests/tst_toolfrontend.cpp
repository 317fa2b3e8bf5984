/*
 * Runs a small front-end tool and the full tool it hands work to on the same INI file, arguments
 * and standard input, and requires equal standard error, exit code, standard output and resulting
 * file bytes. Each row also says whether the front end should answer by itself. A copy of the
 * front end placed alone in a temporary folder must then either match the full tool on those rows
 * or fail to start the full tool and exit with status 2. A last check reads the front end's
 * dynamic section to make sure no Qt library is among its dependencies.
 */
#include "FileBytes.h"
#include "ProcessRun.h"
#include "Utf16Fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a program in the folder; its standard output goes to a file when one is named.
Run runIn(const QString &program, const QStringList &arguments, const QString &folder, const QByteArray &input,
          const QString &outputFile)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The working folder is set so relative operands such as f.ini and "." resolve inside the
    // test's temporary folder.
    process.setWorkingDirectory(folder);
    // An empty name keeps standard output on a pipe; a named file receives it instead, which lets
    // a row point it at a device where writes fail.
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    return runToEnd(process, input);
}

} // namespace

// The front end answers the plain reads and makes the plain sets itself, and hands everything
// else to the full tool: either way a user must see, and find in the file, exactly what the full
// tool alone would give.
class tst_ToolFrontEnd : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheFullTool_data();
    void sameAsTheFullTool();
    void linksNoQt();
};

void tst_ToolFrontEnd::sameAsTheFullTool_data()
{
    QTest::addColumn<QByteArray>("file"); // as f.ini; null: none
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input"); // standard input
    QTest::addColumn<QString>("outputFile"); // standard output; empty: a pipe
    // True when the front end must handle the row alone; checked by running a copy with no full
    // tool beside it.
    QTest::addColumn<bool>("answeredByFrontEnd");

    // Covers a comment above the first header, a name and value with blanks around them, a quoted
    // value, an empty value, an empty section and a second section whose name differs in case.
    const QByteArray ascii("; top\n[net]\nHost = example.org \nport=80\nname=\"x y\"\ne=\n\n[empty]\n[Other]\nk=v\n");
    const QByteArray utf8("[Größe]\nÄpfel=1\nbirnen=zwei\n[Ключ]\nЗначение=да\n");
    const QByteArray latin1("[Gr\xf6\xdf" "e]\n\xc4pfel=1\n[plain]\nk=caf\xe9\n");
    // Section a comes twice, once as A, with b between, so reads and writes must span every block
    // of one name regardless of case.
    const QByteArray repeated("[a]\nx=1\n[b]\nz=3\n[A]\ny=2\n");
    // The same key in two blocks of one section, differing in case.
    const QByteArray repeatedKey("[a]\nx=1\n[A]\nX=2\n");
    const QByteArray crlf("[net]\r\nhost=h\r\nport=80\r\n[more]\r\nk=v\r\n");
    const QByteArray bom("\xef\xbb\xbf[first]\nk=v\n[second]\n");
    const QStringList none;
    // The arguments follow a different order than the table's columns: fast comes third here but
    // last in the row, and input and outputFile default to empty so most rows can leave them out.
    auto row = [](const char *name, const QByteArray &file, const QStringList &arguments, bool fast,
                  const QByteArray &input = QByteArray(), const QString &outputFile = QString()) {
        QTest::newRow(name) << file << arguments << input << outputFile << fast;
    };

    row("sections", ascii, { "sections", "f.ini" }, true);
    row("keys", ascii, { "keys", "f.ini", "NET" }, true);
    row("keys of a missing section", ascii, { "keys", "f.ini", "nets" }, true);
    row("get", ascii, { "get", "f.ini", "net", "HOST" }, true);
    row("get a quoted value", ascii, { "get", "f.ini", "net", "name" }, true);
    row("get an empty value", ascii, { "get", "f.ini", "net", "e" }, true);
    row("values", ascii, { "values", "f.ini", "net" }, true);
    row("values of a missing section", ascii, { "values", "f.ini", "nets" }, true);
    row("UTF-8 sections", utf8, { "sections", "f.ini" }, true);
    row("UTF-8 keys in other case", utf8, { "keys", "f.ini", "GRÖßE" }, true);
    row("UTF-8 get in other case", utf8, { "get", "f.ini", "ключ", "значение" }, true);
    row("UTF-8 values in other case", utf8, { "values", "f.ini", "größe" }, true);
    row("Latin-1 sections", latin1, { "sections", "f.ini" }, true);
    row("Latin-1 keys", latin1, { "keys", "f.ini", "Größe" }, true);
    row("Latin-1 get", latin1, { "get", "f.ini", "PLAIN", "K" }, true);
    row("Latin-1 values", latin1, { "values", "f.ini", "Größe" }, true);
    // In Latin-1 text a non-ASCII name matched in other case is handed over, while the exact-case
    // reads just above stay with the front end.
    row("Latin-1 get, non-ASCII name in other case", latin1, { "get", "f.ini", "GRÖßE", "äpfel" }, false);
    // A name the Latin-1 text cannot hold still gets the front end's own answer.
    row("Latin-1 keys of a name it cannot hold", latin1, { "keys", "f.ini", "Ключ" }, true);
    row("keys of an empty name", ascii, { "keys", "f.ini", "" }, true);
    // Built from the character: decoding UTF-8 text drops a leading mark.
    const QString markFirst = QChar(0xFEFF) + QStringLiteral("first");
    // The name is the mark followed by first, so it can only match if the mark is read as part of
    // the header; keys are answered by the front end but the same get below is handed over.
    row("keys of a name after a byte-order mark", bom, { "keys", "f.ini", markFirst }, true);
    row("get of a name after a byte-order mark", bom, { "get", "f.ini", markFirst, "k" }, false);
    // UTF-16 text, built from the UTF-8 sample in either byte order, is handed over in every row
    // that uses it, for reads and writes alike.
    row("UTF-16 sections", utf16(utf8, true), { "sections", "f.ini" }, false);
    row("UTF-16 big-endian get", utf16(utf8, false), { "get", "f.ini", "Größe", "Äpfel" }, false);
    row("repeated sections listed once", repeated, { "sections", "f.ini" }, true);
    row("keys of every block", repeated, { "keys", "f.ini", "a" }, true);
    row("values of every block", repeated, { "values", "f.ini", "a" }, true);
    row("get from a later block", repeated, { "get", "f.ini", "a", "y" }, true);
    // Values of a section where one key appears twice, in two blocks and in other case, go to the
    // full tool.
    row("values with a key twice", repeatedKey, { "values", "f.ini", "a" }, false);
    row("CR LF sections", crlf, { "sections", "f.ini" }, true);
    row("CR LF get", crlf, { "get", "f.ini", "more", "k" }, true);
    row("CR LF values", crlf, { "values", "f.ini", "net" }, true);
    row("byte-order mark sections", bom, { "sections", "f.ini" }, true);
    row("byte-order mark get", bom, { "get", "f.ini", "first", "k" }, true);
    row("empty file", QByteArray(""), { "sections", "f.ini" }, true);
    // A null file array means no f.ini exists; reading it is handed over, while the set and
    // delete-key rows below on a missing file are not.
    row("missing file", QByteArray(), { "sections", "f.ini" }, false);
    row("folder as the file", ascii, { "keys", ".", "net" }, false);
    row("missing section", ascii, { "get", "f.ini", "nets", "host" }, false);
    row("missing key", ascii, { "get", "f.ini", "net", "none" }, false);
    // "-" reads standard input, fed here with the ascii sample while no f.ini is written.
    row("standard input", QByteArray(), { "sections", "-" }, false, ascii);
    row("--quiet, found", ascii, { "--quiet", "get", "f.ini", "net", "port" }, true);
    row("--quiet after the command", ascii, { "get", "--quiet", "f.ini", "net", "port" }, true);
    // --quiet is the front end's in either place when the key is found, but a miss under --quiet
    // is left to the full tool.
    row("--quiet, missing key", ascii, { "--quiet", "get", "f.ini", "net", "none" }, false);
    row("--format=lines", ascii, { "--format=lines", "values", "f.ini", "net" }, true);
    row("--format=ini", ascii, { "--format=ini", "values", "f.ini", "net" }, false);
    row("--format=sh", ascii, { "sections", "--format=sh", "f.ini" }, false);
    // Only lines is a format the front end gives, and only for a command that takes formats.
    row("--format=lines on a command without formats", ascii, { "--format=lines", "keys", "f.ini", "net" }, false);
    // An operand starting with dashes after the command must be taken as an operand, so the row is
    // left to the full tool.
    row("an operand that looks like an option", ascii, { "get", "f.ini", "--quiet", "k" }, false);
    row("no command", ascii, none, false);
    row("unknown command", ascii, { "list", "f.ini" }, false);
    row("too few operands", ascii, { "get", "f.ini", "net" }, false);
    row("too many operands", ascii, { "sections", "f.ini", "net" }, false);
    row("unknown option", ascii, { "--verbose", "sections", "f.ini" }, false);
    row("end of options", ascii, { "--", "sections", "f.ini" }, false);
    // Usage errors and help all go to the full tool, so their messages come from one place.
    row("--help", QByteArray(), { "--help" }, false);
    row("set", ascii, { "set", "f.ini", "NET", "port", "81" }, true);
    row("set, unchanged", ascii, { "set", "f.ini", "net", "port", "80" }, true);
    // The value has blanks at both ends, so it must be written quoted as the full tool writes it.
    row("set a new key, a value with blanks", ascii, { "set", "f.ini", "empty", "k", " two words " }, true);
    row("set a new section", crlf, { "set", "f.ini", "new", "k", "v" }, true);
    row("set, UTF-8 names in other case", utf8, { "set", "f.ini", "GRÖSSE", "äpfel", "2" }, true);
    row("set a Latin-1 value", latin1, { "--quiet", "set", "f.ini", "plain", "k", "thé" }, true);
    row("set a value Latin-1 cannot hold", latin1, { "set", "f.ini", "plain", "k", "Ключ" }, false);
    row("set, refused key", ascii, { "set", "f.ini", "net", "a=b", "v" }, false);
    // Set and delete-key on a missing f.ini, and set with a folder as the file, are handled by the
    // front end and must leave the same file state and error as the full tool.
    row("set in a missing file", QByteArray(), { "set", "f.ini", "s", "k", "v" }, true);
    row("set in a folder", ascii, { "set", ".", "s", "k", "v" }, true);
    row("set above the first header", ascii, { "set", "f.ini", "", "k", "v" }, false);
    row("set in UTF-16", utf16(utf8, true), { "set", "f.ini", "Größe", "Äpfel", "2" }, false);
    row("set with --existing", ascii, { "--existing", "set", "f.ini", "net", "port", "81" }, false);
    row("delete-key", repeated, { "delete-key", "f.ini", "A", "X" }, true);
    row("delete-key, missing", ascii, { "delete-key", "f.ini", "net", "none" }, true);
    row("delete-key in a missing file", QByteArray(), { "delete-key", "f.ini", "s", "k" }, true);
    row("delete-key, Latin-1", latin1, { "delete-key", "f.ini", "größe", "ÄPFEL" }, true);
    // Bytes that are not UTF-8 mixed with valid UTF-8 sequences: the delete would change how the
    // rest reads, so the refusal is the full tool's.
    row("delete-key, refused", QByteArray("[a]\nk=\xe9\nj=\xc3\xa9\n"), { "delete-key", "f.ini", "a", "k" }, false);
    row("delete-key above the first header", ascii, { "delete-key", "f.ini", "", "top" }, false);
    row("delete-section", repeated, { "delete-section", "f.ini", "a" }, true);
    row("delete-section, CR LF", crlf, { "delete-section", "f.ini", "NET" }, true);
    row("delete-section, missing", ascii, { "delete-section", "f.ini", "nets" }, true);
    row("delete-section in UTF-16", utf16(utf8, true), { "delete-section", "f.ini", "Größe" }, false);
    row("delete-section with --existing", ascii, { "--existing=section", "delete-section", "f.ini", "net" }, false);
    // Several sets in one edit, including a new section and a second set into a section named in
    // other case, are answered by the front end.
    row("edit of sets", ascii, { "edit", "f.ini", "--set", "net", "port", "81", "--set", "new", "k", "v",
                                 "--set", "NET", "added", "1" }, true);
    row("edit of sets, UTF-8", utf8, { "edit", "f.ini", "--set", "ключ", "значение", "нет" }, true);
    row("edit of sets, unchanged", ascii, { "edit", "f.ini", "--set", "net", "port", "80" }, true);
    row("edit, a set refused", ascii, { "edit", "f.ini", "--set", "net", "port", "1", "--set", "net", "k", "a\nb" }, false);
    row("edit of Latin-1 text", latin1, { "edit", "f.ini", "--set", "plain", "k", "v" }, false);
    // Any edit holding something other than --set, a set refused or short of operands, or an edit
    // read from standard input goes to the full tool.
    row("edit with a delete", ascii, { "edit", "f.ini", "--set", "net", "port", "81", "--delete-key", "net", "e" }, false);
    row("edit, a set above the first header", ascii, { "edit", "f.ini", "--set", " ", "k", "v" }, false);
    row("edit, a set short of operands", ascii, { "edit", "f.ini", "--set", "net", "port" }, false);
    row("edit from standard input", ascii, { "edit", "f.ini" }, false, QByteArray("[net]\nport=82\n"));
    // Writing to /dev/full fails, so both tools' handling of a failed write to standard output
    // must agree, and the front end handles it alone.
    row("standard output full", ascii, { "sections", "f.ini" }, true, QByteArray(), "/dev/full");
}

void tst_ToolFrontEnd::sameAsTheFullTool()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, outputFile);
    QFETCH(bool, answeredByFrontEnd);

    QTemporaryDir dir;
    // A null file column means no f.ini; an empty but non-null array writes an empty file, which
    // the empty-file row relies on.
    if (!file.isNull())
        QVERIFY(writeBytes(dir.filePath("f.ini"), file));
    // Each run gets the file as it was: a write must not change what the next run reads.
    QByteArray written;
    auto run = [&](const QString &program) {
        // Removing first matters when file is null: a file made by an earlier run's set would
        // otherwise be read by the next tool.
        QFile::remove(dir.filePath("f.ini"));
        if (!file.isNull())
            writeBytes(dir.filePath("f.ini"), file);
        const Run result = runIn(program, arguments, dir.path(), input, outputFile);
        // After each run written holds what the tool left in f.ini, so writes are compared as well
        // as output.
        written = contentsOf(dir.filePath("f.ini"));
        return result;
    };
    const Run full = run(QStringLiteral(QUELMARK_INI_FULL_TOOL));
    // The full tool's file bytes are saved before the front end's run overwrites written.
    const QByteArray fullWrote = written;
    const Run frontEnd = run(QStringLiteral(QUELMARK_INI_TOOL));
    QCOMPARE(frontEnd.err, full.err);
    QCOMPARE(frontEnd.exitCode, full.exitCode);
    QCOMPARE(frontEnd.out, full.out);
    QCOMPARE(written, fullWrote);

    // Alone, the front end answers its own rows and has no full tool to hand the others to.
    QTemporaryDir lone;
    // The copy keeps the program name the expected error message starts with, in a folder that
    // holds no full tool, so any handoff fails to start.
    const QString loneFrontEnd = lone.filePath("quelmark-ini");
    QVERIFY(QFile::copy(QStringLiteral(QUELMARK_INI_TOOL), loneFrontEnd));
    const Run alone = run(loneFrontEnd);
    if (answeredByFrontEnd) {
        QCOMPARE(alone.err, full.err);
        QCOMPARE(alone.exitCode, full.exitCode);
        QCOMPARE(alone.out, full.out);
        QCOMPARE(written, fullWrote);
    } else {
        // Only the start and end of the message are checked: the lone folder, a slash, then the
        // full tool's file name and the system's reason, so the path between them may vary.
        const QByteArray cannotStart = "quelmark-ini: Unable to start " + QFile::encodeName(lone.path()) + '/';
        QVERIFY2(alone.err.startsWith(cannotStart), alone.err.constData());
        QVERIFY2(alone.err.endsWith("/quelmark-ini-full (No such file or directory)\n"), alone.err.constData());
        QCOMPARE(alone.exitCode, 2);
        QCOMPARE(alone.out, QByteArray());
    }
}

// Loading QtCore is most of a small read's time: the front end must not need it.
void tst_ToolFrontEnd::linksNoQt()
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), { QStringLiteral("-d"), QStringLiteral(QUELMARK_INI_TOOL) });
    // A readelf that is missing, runs past a minute or fails skips the test instead of failing it.
    if (!readelf.waitForFinished(60000) || readelf.exitCode() != 0)
        QSKIP("readelf did not run (Debian package binutils)");
    const QByteArray dynamic = readelf.readAllStandardOutput();
    // Requiring some NEEDED entry guards against output listing no dependencies at all, which
    // would pass the Qt check for nothing.
    QVERIFY(dynamic.contains("(NEEDED)"));
    // Any dependency whose name contains libQt fails the test, and the whole dynamic section is
    // printed with the failure.
    QVERIFY2(!dynamic.contains("libQt"), dynamic.constData());
}

QTEST_GUILESS_MAIN(tst_ToolFrontEnd)
#include "tst_toolfrontend.moc"
