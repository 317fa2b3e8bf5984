/*
 * Tests the INI command-line tool as a black box. Most tests write bytes into a QTemporaryDir, run
 * the tool through runTool, or through runToolWithBytes when an argument is not UTF-8, and compare
 * its exit code, standard output, standard error and the file's bytes afterwards. Data rows carry
 * a placeholder for the file's path, swapped for the real path before each run. The rows expect
 * exit 1 for a missing section or key and exit 2 for usage, encoding and I/O errors. Further tests
 * run the tool as user nobody, hold its lock with LockHolder, reach the file through a symbolic
 * link, and race two writer shells against an Appender, then read the result back through
 * IniFileOnDisk.
 */
#include "AsNobody.h"
#include "FileBytes.h"
#include "IniFileOnDisk.h"
#include "LockHolder.h"
#include "ProcessRun.h"
#include "TextFiles.h"
#include "Utf16Fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <exception>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the tool; as root, optionally as user nobody, so that permissions apply.
Run runTool(const QStringList &arguments, const QString &workingDirectory = QString(), bool unprivileged = false,
            const QByteArray &input = QByteArray())
{
    QProcess process;
    // QUELMARK_INI_TOOL is a macro fixed when the test is compiled, so every run starts the same
    // binary.
    process.setProgram(QStringLiteral(QUELMARK_INI_TOOL));
    process.setArguments(arguments);
    // An empty directory leaves the tool in the test's own working directory; usage and
    // wrongArguments pass an empty temporary one to show that nothing is written there.
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // The user is switched only when the effective user is root; otherwise the tool already runs
    // as an ordinary user and the permission bits bind it.
    if (unprivileged && ::geteuid() == 0) {
        // The modifier runs in the child after fork and before exec, so only the tool's process
        // changes user, never the test itself.
        process.setChildProcessModifier([] {
            // If becoming nobody fails, the child exits with 99 before exec, so a run can never
            // quietly go on as root; _exit skips the exit handlers inherited from the test
            // process.
            if (!becomeNobody())
                ::_exit(99);
        });
    }
    // The input bytes go to runToEnd, which the rows use as the tool's standard input; the
    // returned Run carries the exit code and both outputs.
    return runToEnd(process, input);
}

// Runs the tool with arguments as raw bytes, which a QStringList cannot carry when they are not
// UTF-8: a shell rebuilds each one from octal escapes.
Run runToolWithBytes(const QByteArrayList &arguments)
{
    // $0 is the tool's path, passed after the script; each argument is added as "$(printf '...')"
    // inside double quotes, so the shell keeps it as one word, spaces included.
    QByteArray script = "exec \"$0\"";
    for (const QByteArray &argument : arguments) {
        script += " \"$(printf '";
        for (const char c : argument)
            script += '\\' + QByteArray::number(quint8(c), 8).rightJustified(3, '0');
        script += "')\"";
    }
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    // With -c, the first argument after the script becomes $0, the path that exec runs.
    process.setArguments({ QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral(QUELMARK_INI_TOOL) });
    return runToEnd(process);
}

// A process that appends a section "[log<n>]" with "n=<n>" to the file, n counting from 0, every
// few milliseconds until told to stop; then it tells how many it appended.
class Appender
{
public:
    // Forks a child that appends until stop() closes the stop pipe, and reports its count back
    // through the second pipe. If a pipe cannot be made, it returns with every member still -1.
    explicit Appender(const QString &path)
    {
        int toChild[2];
        int fromChild[2];
        // O_CLOEXEC keeps these ends out of the tool processes the test starts later; a copy of
        // the stop pipe's write end left in one of them would keep that pipe open, and the child
        // would never see the stop.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // Never returns: the child leaves through _exit inside, so it never runs the parent's
            // code below.
            appendInChild(path, toChild[0], fromChild[1]);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // The parent keeps only the write end of the stop pipe and the read end of the report
        // pipe.
        m_stop = toChild[1];
        m_report = fromChild[0];
    }

    // The count of appends, each reported a success; -1 when one failed.
    int stop()
    {
        ::close(m_stop);
        // Preset to -1, so a short or failed read, as when the child died before writing, reports
        // -1.
        int count = -1;
        if (::read(m_report, &count, sizeof count) != sizeof count)
            count = -1;
        ::close(m_report);
        int status = 0;
        ::waitpid(m_child, &status, 0);
        // The count counts only when the child exited with status 0, which it does after writing
        // the whole int; a failed append exits with 1 and gives -1 here.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? count : -1;
    }

private:
    // Runs in the forked child: it appends one section per poll round until the stop pipe closes
    // or Most appends are done, then writes the count to report and leaves through _exit.
    [[noreturn]] static void appendInChild(const QString &path, int stop, int report)
    {
        // Caps the loop at 1000 appends, at least ten seconds at the 10 ms poll wait; after that
        // the child writes its count and exits without waiting for stop.
        constexpr int Most = 1000;
        int count = 0;
        struct pollfd stopped = { stop, POLLIN, 0 };
        try {
            // poll returns 0 when its 10 ms pass with nothing on the stop pipe; closing the write
            // end makes the read end report a hang-up, and a poll error gives -1, and either ends
            // the loop.
            while (count < Most && ::poll(&stopped, 1, 10) == 0) {
                const QByteArray n = QByteArray::number(count);
                // The header and its key go in one append with n counting from 0, so the sections
                // read back must be log0, log1 and so on, in order.
                appendToTextFile({ "[log" + n + "]", "n=" + n }, path);
                ++count;
            }
        } catch (const std::exception &) {
            ::_exit(1);
        }
        ::_exit(::write(report, &count, sizeof count) == sizeof count ? 0 : 1);
    }

    // -1 until fork succeeds; in the parent it then holds the child's pid, which stop() waits for.
    pid_t m_child = -1;
    int m_stop = -1;
    int m_report = -1;
};

} // namespace

// Each private slot is one QtTest test function, and a slot named X_data supplies the rows for
// slot X.
class tst_QuelmarkIni : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void usage();
    void wrongArguments_data();
    void wrongArguments();
    void errors_data();
    void errors();
    void textOfAnotherEncodingIsNeitherReadNorWritten_data();
    void textOfAnotherEncodingIsNeitherReadNorWritten();
    void permissions();
    void argumentNotUtf8IsRefused_data();
    void argumentNotUtf8IsRefused();
    void shellFormatEvaluatesToTheValues_data();
    void shellFormatEvaluatesToTheValues();
    void iniFormatMergesBackToTheSameValues();
    void outputToAnotherFile();
    void lockedFileIsRefused();
    void upFromALinkIsWhereTheLinkLeads();
    void readsWaitForARewriteInPlace_data();
    void readsWaitForARewriteInPlace();
    void concurrentWritersLoseNothing();
};

// Each row is one run of the tool: the file's bytes written first, the arguments, then the
// expected exit code, standard output, file bytes afterwards and standard error, plus the standard
// input to feed.
void tst_QuelmarkIni::commands_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QStringList>("arguments"); // FILE stands for the file's path
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("after"); // null: unchanged
    QTest::addColumn<QByteArray>("err"); // FILE stands for the file's path
    QTest::addColumn<QByteArray>("input"); // standard input

    // CRLF text with a comment line, a key spelt both port and PORT, an empty section, and a
    // second header [Net] whose keys the rows treat as part of net; the spaces around Host's value
    // test trimming.
    const QByteArray ini("; top\r\n[net]\r\nHost = example.org \r\nport=80\r\nPORT=81\r\n\r\n[empty]\r\n[Net]\r\nname=\"x y\"\r\ne=\r\n");
    // Sections are listed once each, in file order, net covering both headers, and output lines
    // end in LF although the file uses CRLF.
    QTest::newRow("sections") << ini << QStringList{ "sections", "FILE" } << 0 << QByteArray("net\nempty\n")
                              << QByteArray() << QByteArray() << QByteArray();
    // Section names match without regard to case; keys lists every key line, repeats and both
    // headers' keys included, spelt as in the file.
    QTest::newRow("keys, repeats included") << ini << QStringList{ "keys", "FILE", "NET" } << 0
                                            << QByteArray("Host\nport\nPORT\nname\ne\n") << QByteArray() << QByteArray() << QByteArray();
    // An empty section lists nothing and still exits 0, unlike a missing section.
    QTest::newRow("keys of an empty section") << ini << QStringList{ "keys", "FILE", "empty" } << 0 << QByteArray()
                                              << QByteArray() << QByteArray() << QByteArray();
    // host finds Host without regard to case, and the spaces around the value are trimmed.
    QTest::newRow("get") << ini << QStringList{ "get", "FILE", "net", "host" } << 0 << QByteArray("example.org\n")
                         << QByteArray() << QByteArray() << QByteArray();
    // Double quotes around a value are removed on reading.
    QTest::newRow("get a quoted value") << ini << QStringList{ "get", "FILE", "net", "name" } << 0
                                        << QByteArray("x y\n") << QByteArray() << QByteArray() << QByteArray();
    // An empty value prints a bare newline with exit 0, which tells it apart from a missing key.
    QTest::newRow("get an empty value") << ini << QStringList{ "get", "FILE", "net", "e" } << 0 << QByteArray("\n")
                                        << QByteArray() << QByteArray() << QByteArray();
    // The dialect's reading rules, as the manual page shows them.
    const QByteArray dialect("[s]\nk=1\nK=2\nv=a ; note\nq='x'\nport: 80\njust text\n");
    // With k=1 then K=2, get of k gives 1: the first key whose name matches without case wins, and
    // S finds section s.
    QTest::newRow("the first of a repeated key wins") << dialect << QStringList{ "get", "FILE", "S", "k" } << 0
                                                      << QByteArray("1\n") << QByteArray() << QByteArray() << QByteArray();
    // A semicolon after the value starts no comment; the whole "a ; note" is the value.
    QTest::newRow("inline ; text is part of the value") << dialect << QStringList{ "get", "FILE", "s", "v" } << 0
                                                        << QByteArray("a ; note\n") << QByteArray() << QByteArray()
                                                        << QByteArray();
    // Single quotes around a value are removed like double quotes.
    QTest::newRow("single quotes around a value go") << dialect << QStringList{ "get", "FILE", "s", "q" } << 0
                                                     << QByteArray("x\n") << QByteArray() << QByteArray() << QByteArray();
    // "port: 80" is no key line, so port is a missing key: exit 1, with the message on standard
    // error.
    QTest::newRow("a colon is no separator") << dialect << QStringList{ "get", "FILE", "s", "port" } << 1 << QByteArray()
                                             << QByteArray() << QByteArray("quelmark-ini: no key port in section s\n")
                                             << QByteArray();
    // Lines with neither = nor a header, here "port: 80" and "just text", are left out of keys.
    QTest::newRow("lines without = are no keys") << dialect << QStringList{ "keys", "FILE", "s" } << 0
                                                 << QByteArray("k\nK\nv\nq\n") << QByteArray() << QByteArray()
                                                 << QByteArray();
    // A missing key and a missing section give different messages, both with exit 1 and nothing on
    // standard output.
    QTest::newRow("get a missing key") << ini << QStringList{ "get", "FILE", "net", "none" } << 1 << QByteArray()
                                       << QByteArray() << QByteArray("quelmark-ini: no key none in section net\n")
                                       << QByteArray();
    QTest::newRow("get in a missing section") << ini << QStringList{ "get", "FILE", "nets", "host" } << 1
                                              << QByteArray() << QByteArray()
                                              << QByteArray("quelmark-ini: no section nets\n") << QByteArray();
    // --quiet drops the message but keeps exit 1, so a script can still test whether the key is
    // there.
    QTest::newRow("get, --quiet") << ini << QStringList{ "--quiet", "get", "FILE", "net", "none" } << 1 << QByteArray()
                                  << QByteArray() << QByteArray() << QByteArray();
    // Options are also read after the command; here the section is missing too, and still nothing
    // is printed.
    QTest::newRow("get, --quiet after the command") << ini << QStringList{ "get", "--quiet", "FILE", "x", "none" } << 1
                                                    << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    // A missing file is exit 2 for reading commands, with the system's reason in parentheses;
    // commands() puts the path in place of FILE.
    const QByteArray noFile("quelmark-ini: Unable to read FILE (No such file or directory)\n");
    QTest::newRow("get from a missing file") << QByteArray() << QStringList{ "get", "FILE", "net", "host" } << 2
                                             << QByteArray() << QByteArray() << noFile << QByteArray();
    QTest::newRow("sections of a missing file") << QByteArray() << QStringList{ "sections", "FILE" } << 2
                                                << QByteArray() << QByteArray() << noFile << QByteArray();
    QTest::newRow("keys of a missing file") << QByteArray() << QStringList{ "keys", "FILE", "a" } << 2
                                            << QByteArray() << QByteArray() << noFile << QByteArray();
    // A delete of what is not there is no error, whichever way it is asked for, and creates nothing.
    const QByteArray unchanged("quelmark-ini: FILE: unchanged\n");
    // Five ways to delete, each with the arguments of that way; the loop below makes three rows
    // from each.
    const std::pair<const char *, QStringList> deletes[] = {
        { "delete-key", { "delete-key", "FILE", "a", "k" } },
        { "delete-section", { "delete-section", "FILE", "a" } },
        { "edit --delete-key", { "edit", "FILE", "--delete-key", "a", "k" } },
        { "edit --delete-section", { "edit", "FILE", "--delete-section", "a" } },
        { "remove-from-list", { "remove-from-list", "FILE", "a", "k", "x" } },
    };
    for (const auto &[route, arguments] : deletes) {
        // Without --verbose, a delete in a missing file prints nothing, exits 0 and, as the null
        // file and after columns make commands() check, leaves no file behind.
        QTest::addRow("%s in a missing file", route) << QByteArray() << arguments << 0 << QByteArray() << QByteArray()
                                                     << QByteArray() << QByteArray();
        // The option goes in front of the command's own arguments; --verbose then reports
        // unchanged even for a file that does not exist.
        QTest::addRow("--verbose %s in a missing file", route) << QByteArray() << QStringList{ "--verbose" } + arguments
                                                               << 0 << QByteArray() << QByteArray() << unchanged
                                                               << QByteArray();
        // A file that exists but lacks section a keeps every byte and is reported unchanged.
        QTest::addRow("--verbose %s in a missing section", route) << QByteArray("[b]\nk=1\n")
                                                                  << QStringList{ "--verbose" } + arguments << 0
                                                                  << QByteArray() << QByteArray() << unchanged
                                                                  << QByteArray();
    }
    // --existing=file turns the same delete into the read error with exit 2.
    QTest::newRow("--existing=file delete-key in a missing file")
        << QByteArray() << QStringList{ "--existing=file", "delete-key", "FILE", "a", "k" } << 2 << QByteArray()
        << QByteArray() << noFile << QByteArray();
    // The FILE operand - reads standard input, here the ini text from the input column.
    QTest::newRow("sections of standard input") << QByteArray() << QStringList{ "sections", "-" } << 0
                                                << QByteArray("net\nempty\n") << QByteArray() << QByteArray() << ini;
    QTest::newRow("get from standard input") << QByteArray() << QStringList{ "get", "-", "NET", "PORT" } << 0
                                             << QByteArray("80\n") << QByteArray() << QByteArray() << ini;
    // Empty standard input reads as a file with no sections: no output, exit 0.
    QTest::newRow("values of empty standard input") << QByteArray() << QStringList{ "values", "-", "net" } << 0
                                                    << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    // A writing command on - is a usage error, exit 2, with the hint line, and nothing is written
    // anywhere.
    QTest::newRow("set into standard input") << QByteArray() << QStringList{ "set", "-", "a", "k", "v" } << 2
                                             << QByteArray() << QByteArray()
                                             << QByteArray("quelmark-ini: set cannot write to standard input: give a file, or --output=TARGET\n"
                                                           "Try 'quelmark-ini --help' for more information.\n")
                                             << ini;
    // The default lines format shows each name once: port and PORT come out as one line spelt PORT
    // with the first value 80, and e is hidden because its value is empty.
    QTest::newRow("values") << ini << QStringList{ "values", "FILE", "net" } << 0
                            << QByteArray("Host=example.org\nPORT=80\nname=x y\n") << QByteArray() << QByteArray() << QByteArray();
    // Scripts get every key, empty values included, each name as the file spells it; the lines
    // hide empty values as the editor's key list does.
    QTest::newRow("values --format=sh lists empty values")
        << ini << QStringList{ "--format=sh", "values", "FILE", "net" } << 0
        << QByteArray("Host='example.org'\nport='80'\nPORT='80'\nname='x y'\ne=''\n") << QByteArray() << QByteArray()
        << QByteArray();
    // The ini format, like sh above, lists both spellings port and PORT, each with the first value
    // 80, and keeps e with its empty value.
    QTest::newRow("values --format=ini lists empty values")
        << ini << QStringList{ "--format=ini", "values", "FILE", "net" } << 0
        << QByteArray("[net]\nHost=example.org\nport=80\nPORT=80\nname=x y\ne=\n") << QByteArray() << QByteArray()
        << QByteArray();
    // sections in ini format prints every section with its values in file order, [empty] as a bare
    // header.
    QTest::newRow("sections --format=ini lists empty values")
        << ini << QStringList{ "--format=ini", "sections", "FILE" } << 0
        << QByteArray("[net]\nHost=example.org\nport=80\nPORT=80\nname=x y\ne=\n[empty]\n") << QByteArray()
        << QByteArray() << QByteArray();
    // Section s repeats k and e; the later values 2 and 3 lose to the first ones, so each name is
    // printed once, as k=1 and e=.
    const QByteArray twice("[s]\nk=1\ne=\nk=2\ne=3\n[t]\nonly=\n");
    QTest::newRow("values --format=sh: a name twice, once") << twice << QStringList{ "--format=sh", "values", "FILE", "s" }
                                                            << 0 << QByteArray("k='1'\ne=''\n") << QByteArray()
                                                            << QByteArray() << QByteArray();
    QTest::newRow("sections --format=ini: a name twice, once")
        << twice << QStringList{ "--format=ini", "sections", "FILE" } << 0 << QByteArray("[s]\nk=1\ne=\n[t]\nonly=\n")
        << QByteArray() << QByteArray() << QByteArray();
    // The lines format hides e because its first value is empty, even though a later e holds 3.
    QTest::newRow("values --format=lines hides empty values") << twice << QStringList{ "values", "FILE", "s" } << 0
                                                              << QByteArray("k=1\n") << QByteArray() << QByteArray()
                                                              << QByteArray();
    const QByteArray equalsEnd("[s]\nk=abc==\nq=\"abc=\"\nm=1\n");
    // Only the first = splits key from value, so k keeps its trailing ==, and q loses its quotes
    // but keeps its =.
    QTest::newRow("values ending in equals are listed") << equalsEnd << QStringList{ "values", "FILE", "s" } << 0
                                                        << QByteArray("k=abc==\nq=abc=\nm=1\n") << QByteArray() << QByteArray() << QByteArray();
    // Latin-1 text tells É from é: keys, get and values agree on that.
    const QByteArray latin1Cases("[s]\n\xC9t\xE9=1\n\xE9t\xE9=2\n");
    // Bytes that are not UTF-8 are read as Latin-1 and printed as UTF-8; the two keys, which
    // differ only in the case of a non-ASCII letter, are both listed.
    QTest::newRow("latin-1 case: keys") << latin1Cases << QStringList{ "keys", "FILE", "s" } << 0
                                        << QByteArray("\xC3\x89t\xC3\xA9\n\xC3\xA9t\xC3\xA9\n") << QByteArray() << QByteArray() << QByteArray();
    // The argument finds only the second key, value 2, though a match without case would have
    // taken the first: as these rows expect, case is ignored for ASCII letters only.
    QTest::newRow("latin-1 case: get") << latin1Cases << QStringList{ "get", "FILE", "s", "été" } << 0
                                       << QByteArray("2\n") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("latin-1 case: values") << latin1Cases << QStringList{ "values", "FILE", "s" } << 0
                                          << QByteArray("\xC3\x89t\xC3\xA9=1\n\xC3\xA9t\xC3\xA9=2\n") << QByteArray() << QByteArray() << QByteArray();
    // A section name stored as Latin-1 bytes is found by the same name given as a UTF-8 argument,
    // and the value is printed as UTF-8.
    QTest::newRow("latin-1 text comes out as utf-8") << QByteArray("[caf\xE9]\nk=\xE9t\xE9\n")
                                                     << QStringList{ "values", "FILE", "café" } << 0
                                                     << QByteArray("k=\xC3\xA9t\xC3\xA9\n") << QByteArray() << QByteArray() << QByteArray();
    // set changes only the value of the first port line, keeping its CRLF, and leaves PORT and
    // every other byte as it was.
    QTest::newRow("set a value") << ini << QStringList{ "set", "FILE", "net", "port", "8080" } << 0 << QByteArray()
                                 << QByteArray(ini).replace("port=80\r", "port=8080\r") << QByteArray() << QByteArray();
    // The indented pytest line continues the value of commands, so the new key goes after it and
    // before the blank line.
    QTest::newRow("set after a continued value") << QByteArray("[testenv]\ncommands =\n    pytest\n\n[x]\n")
                                                 << QStringList{ "set", "FILE", "testenv", "setenv", "X" } << 0 << QByteArray()
                                                 << QByteArray("[testenv]\ncommands =\n    pytest\nsetenv=X\n\n[x]\n")
                                                 << QByteArray() << QByteArray();
    // QByteArray("") is empty but not null, so commands() writes an empty file here, which then
    // gets a header and the key.
    QTest::newRow("set into an empty file") << QByteArray("") << QStringList{ "set", "FILE", "s", "k", "v" } << 0
                                            << QByteArray() << QByteArray("[s]\nk=v\n") << QByteArray() << QByteArray();
    // A file that does not exist is created; a value with leading or trailing spaces is written in
    // double quotes so that reading it back keeps them.
    QTest::newRow("set into a new file") << QByteArray() << QStringList{ "set", "FILE", "s", "k", " v " } << 0
                                         << QByteArray() << QByteArray("[s]\nk=\" v \"\n") << QByteArray() << QByteArray();
    // The new value is written in the file's own Latin-1, as one byte, not as UTF-8.
    QTest::newRow("set non-ascii into latin-1") << QByteArray("[a]\nk=\xE9\n") << QStringList{ "set", "FILE", "a", "k", "ü" }
                                                << 0 << QByteArray() << QByteArray("[a]\nk=\xFC\n") << QByteArray() << QByteArray();
    // delete-key removes every line of the key without regard to case, here both port=80 and
    // PORT=81, and keeps all other bytes.
    QTest::newRow("delete-key") << ini << QStringList{ "delete-key", "FILE", "net", "port" } << 0 << QByteArray()
                                << QByteArray("; top\r\n[net]\r\nHost = example.org \r\n\r\n[empty]\r\n[Net]\r\nname=\"x y\"\r\ne=\r\n")
                                << QByteArray() << QByteArray();
    // delete-section removes both [net] and [Net] with their keys, but keeps the comment, the
    // blank line and [empty].
    QTest::newRow("delete-section") << ini << QStringList{ "delete-section", "FILE", "net" } << 0 << QByteArray()
                                    << QByteArray("; top\r\n\r\n[empty]\r\n") << QByteArray()
                                    << QByteArray();
    // Small LF text used by many rows below: section a with k and j, section b with m.
    const QByteArray small("[a]\nk=1\nj=2\n[b]\nm=3\n");
    // The empty section name names the keys above the first header.
    const QByteArray php("; priority=20\nextension=ffi.so\n");
    // Keys above any header, as in these two texts, belong to the section named by the empty
    // string.
    const QByteArray editorconfig("root = true\n\n[*]\nindent_style = space\n");
    // The empty section name reaches extension, matched without regard to case; the line starting
    // with ; is no key.
    QTest::newRow("top: get") << php << QStringList{ "get", "FILE", "", "Extension" } << 0 << QByteArray("ffi.so\n")
                              << QByteArray() << QByteArray() << QByteArray();
    // For the empty name, the message speaks of the keys above the first section rather than of a
    // section.
    QTest::newRow("top: get a missing key") << editorconfig << QStringList{ "get", "FILE", "", "indent_style" } << 1
                                            << QByteArray() << QByteArray()
                                            << QByteArray("quelmark-ini: no key indent_style above the first section\n") << QByteArray();
    QTest::newRow("top: keys") << editorconfig << QStringList{ "keys", "FILE", "" } << 0 << QByteArray("root\n") << QByteArray()
                               << QByteArray() << QByteArray();
    QTest::newRow("top: values") << editorconfig << QStringList{ "values", "FILE", "" } << 0 << QByteArray("root=true\n")
                                 << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("top: values --format=sh") << php << QStringList{ "--format=sh", "values", "FILE", "" } << 0
                                             << QByteArray("extension='ffi.so'\n") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("top: values --format=ini, no header") << editorconfig << QStringList{ "--format=ini", "values", "FILE", "" } << 0
                                                         << QByteArray("root=true\n") << QByteArray() << QByteArray() << QByteArray();
    // A new key above the headers goes after the last key there; this text has no header, so the
    // key is appended.
    QTest::newRow("top: set a new key after the last one") << php << QStringList{ "set", "FILE", "", "zend", "1" } << 0 << QByteArray()
                                                           << QByteArray("; priority=20\nextension=ffi.so\nzend=1\n") << QByteArray()
                                                           << QByteArray();
    // With a header below, the new key goes before the blank line that precedes the header.
    QTest::newRow("top: set before the blank line above the header")
        << editorconfig << QStringList{ "set", "FILE", "", "charset", "utf-8" } << 0 << QByteArray()
        << QByteArray("root = true\ncharset=utf-8\n\n[*]\nindent_style = space\n") << QByteArray() << QByteArray();
    // A new file given only keys above the headers gets no header at all.
    QTest::newRow("top: set into a new file") << QByteArray() << QStringList{ "set", "FILE", "", "k", "v" } << 0 << QByteArray()
                                              << QByteArray("k=v\n") << QByteArray() << QByteArray();
    // --existing=key refuses a missing key above the headers too: exit 1, nothing written.
    QTest::newRow("top: set --existing=key of a missing key") << php << QStringList{ "--existing=key", "set", "FILE", "", "zend", "1" }
                                                              << 1 << QByteArray() << QByteArray()
                                                              << QByteArray("quelmark-ini: no key zend above the first section\n")
                                                              << QByteArray();
    // EXTENSION deletes extension without regard to case; the comment line stays.
    QTest::newRow("top: delete-key") << php << QStringList{ "delete-key", "FILE", "", "EXTENSION" } << 0 << QByteArray()
                                     << QByteArray("; priority=20\n") << QByteArray() << QByteArray();
    // Setting a key that is there replaces only its value, so the spaces around = in "root = true"
    // stay.
    QTest::newRow("top: edit --set") << editorconfig << QStringList{ "edit", "FILE", "--set", "", "root", "false" } << 0 << QByteArray()
                                     << QByteArray("root = false\n\n[*]\nindent_style = space\n") << QByteArray() << QByteArray();
    // The keys above the headers come first, with no header, then each section as usual.
    QTest::newRow("top: sections --format=ini prints them first, without a header")
        << editorconfig << QStringList{ "--format=ini", "sections", "FILE" } << 0 << QByteArray("root=true\n[*]\nindent_style=space\n")
        << QByteArray() << QByteArray() << QByteArray();
    // The merged text's top key a=1 goes above the first header, and its new section s is appended
    // after a blank line.
    QTest::newRow("top: edit --merge keeps the keys above the first header")
        << small << QStringList{ "edit", "FILE", "--merge" } << 0 << QByteArray() << QByteArray("a=1\n[a]\nk=1\nj=2\n[b]\nm=3\n\n[s]\nb=2\n")
        << QByteArray() << QByteArray("a=1\n[s]\nb=2\n");
    // Merging the module text adds its top key after the existing one and before the blank line
    // above [*]; its comment line is not copied.
    QTest::newRow("top: edit --merge of a module file") << editorconfig << QStringList{ "edit", "FILE", "--merge" } << 0 << QByteArray()
                                                        << QByteArray("root = true\nextension=ffi.so\n\n[*]\nindent_style = space\n")
                                                        << QByteArray() << php;
    // An empty header names no section, so a key under it would be lost; the whole merge is
    // refused with exit 2, naming the line, and the file keeps its bytes.
    QTest::newRow("edit --merge of a key below [] is refused")
        << small << QStringList{ "edit", "FILE", "--merge" } << 2 << QByteArray() << QByteArray()
        << QByteArray("quelmark-ini: line 4 (m=5): a key below \"[]\", which names no section: the merge would drop it. "
                      "Nothing was written.\n")
        << QByteArray("[s]\nb=2\n[]\nm=5\n");
    // Changes apply left to right: k becomes 5, j and then all of b go, and the last --set makes a
    // new b at the end with n; -4 is taken as a value, not an option.
    QTest::newRow("edit: changes as arguments, in order")
        << small
        << QStringList{ "edit", "FILE", "--set", "a", "k", "5", "--delete-key", "a", "j", "--delete-section", "b",
                        "--set", "b", "n", "-4" }
        << 0 << QByteArray() << QByteArray("[a]\nk=5\n\n[b]\nn=-4\n") << QByteArray() << QByteArray();
    // Change lines: the comment and the blank line are skipped, k=x=y splits at the first =, -j
    // deletes j, the CR after [c] is dropped, and q= sets an empty value in the new section c.
    QTest::newRow("edit: change lines from standard input")
        << small << QStringList{ "edit", "FILE" } << 0 << QByteArray() << QByteArray("[a]\nk=x=y\n[b]\nm=3\n\n[c]\nq=\n")
        << QByteArray() << QByteArray("; a comment\n[a]\nk=x=y\n-j\n\n[c]\r\nq=\n");
    // A minus before a header deletes that whole section.
    QTest::newRow("edit: -[section] deletes it")
        << small << QStringList{ "edit", "FILE" } << 0 << QByteArray() << QByteArray("[b]\nm=3\n") << QByteArray()
        << QByteArray("-[a]\n");
    // --merge sets each key of the text: [A] and J match a and j, so j becomes 7 in place; the
    // line without = is skipped, CRLF input is accepted, and section new is appended.
    QTest::newRow("edit: --merge sets every key of the text")
        << small << QStringList{ "edit", "FILE", "--merge" } << 0 << QByteArray()
        << QByteArray("[a]\nk=1\nj=7\n[b]\nm=3\n\n[new]\nx=1\n") << QByteArray()
        << QByteArray("; from another file\r\n[A]\r\nJ=7\r\nnot a key line\r\n[new]\r\nx=1\r\n");
    // With --merge=B, the keys above the text's first header go into b: m is changed and n added
    // after it, and [c] follows as a new section.
    QTest::newRow("edit: --merge=SECTION takes the keys above the first header")
        << small << QStringList{ "edit", "FILE", "--merge=B" } << 0 << QByteArray()
        << QByteArray("[a]\nk=1\nj=2\n[b]\nm=4\nn=5\n\n[c]\nx=1\n") << QByteArray() << QByteArray("m=4\nn=5\n[c]\nx=1\n");
    // A blank section name after --merge= is refused as a usage error, exit 2, and the file is
    // left as it was.
    QTest::newRow("edit: --merge=SECTION that no header can name")
        << small << QStringList{ "edit", "FILE", "--merge= " } << 2 << QByteArray() << QByteArray()
        << QByteArray("quelmark-ini: edit: --merge= : no header can name that section\n"
                      "Try 'quelmark-ini --help' for more information.\n")
        << QByteArray("m=4\n");
    // edit creates a file that does not exist.
    QTest::newRow("edit: creates a missing file") << QByteArray() << QStringList{ "edit", "FILE", "--set", "s", "k", "v" }
                                                  << 0 << QByteArray() << QByteArray("[s]\nk=v\n") << QByteArray()
                                                  << QByteArray();
    // The first --set is valid, but the second's key holds =; the whole edit is refused, so k
    // keeps its 1.
    QTest::newRow("edit: a refused change writes nothing")
        << small << QStringList{ "edit", "FILE", "--set", "a", "k", "9", "--set", "a", "x=y", "1" } << 2 << QByteArray()
        << QByteArray() << QByteArray("quelmark-ini: --set a x=y 1: A key name cannot contain \"=\". Nothing was written.\n")
        << QByteArray();
    // A refused change line is named by its number and text; here the key before = is empty.
    QTest::newRow("edit: a refused line writes nothing")
        << small << QStringList{ "edit", "FILE" } << 2 << QByteArray() << QByteArray()
        << QByteArray("quelmark-ini: line 3 (=2): A key name cannot be empty. Nothing was written.\n")
        << QByteArray("[a]\nk=9\n=2\n");
    // A line that is none of key=value, -key, [section] or -[section] is refused the same way.
    QTest::newRow("edit: a line that is no change")
        << small << QStringList{ "edit", "FILE" } << 2 << QByteArray() << QByteArray()
        << QByteArray("quelmark-ini: line 2 (k): not a change: write key=value, -key, [section] or -[section]. "
                      "Nothing was written.\n")
        << QByteArray("[a]\nk\n");
    // An option with too few operands is a usage error with the hint line.
    QTest::newRow("edit: an option missing its operands")
        << small << QStringList{ "edit", "FILE", "--delete-key", "a" } << 2 << QByteArray() << QByteArray()
        << QByteArray("quelmark-ini: edit: --delete-key takes 2 operands, not 1\n"
                      "Try 'quelmark-ini --help' for more information.\n")
        << QByteArray();
    // Large enough for the buffers laid out in huge pages.
    QByteArray large = "[a]\nk=1\n[b]\n";
    // Appends numbered key lines until the text reaches 2 << 20 bytes, that is 2,097,152.
    for (int i = 0; large.size() < (2 << 20); ++i)
        large += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n";
    // 100,000 bytes of L, so the changed file grows well past its old size.
    const QByteArray longer(100000, 'L');
    // The expected text replaces the only "k=1\n", the one under [a]; the numbered keys all start
    // with key and never contain it.
    QTest::newRow("set a longer value in a large file")
        << large << QStringList{ "set", "FILE", "a", "k", QString::fromLatin1(longer) } << 0 << QByteArray()
        << QByteArray(large).replace("k=1\n", "k=" + longer + "\n") << QByteArray() << QByteArray();
    // "key0=value 0\n" occurs once, so removing it from the expected text removes exactly that
    // key's line.
    QTest::newRow("delete-key in a large file") << large << QStringList{ "delete-key", "FILE", "b", "key0" } << 0
                                                << QByteArray() << QByteArray(large).replace("key0=value 0\n", "") << QByteArray() << QByteArray();
    // The second argument of utf16 picks the byte order, as the names windowsLe and windowsBe
    // show; the LE text uses CRLF and the BE text LF.
    const QByteArray windowsLe = utf16("[Général]\r\nName=Zoë\r\nSize=3\r\n", true);
    const QByteArray windowsBe = utf16("[Général]\nName=Zoë\nSize=3\n", false);
    // Section names from UTF-16 text are printed as UTF-8.
    QTest::newRow("utf-16le: sections") << windowsLe << QStringList{ "sections", "FILE" } << 0
                                        << QByteArray("Général\n") << QByteArray() << QByteArray() << QByteArray();
    // général finds Général, which differs only in the ASCII letter G.
    QTest::newRow("utf-16be: values") << windowsBe << QStringList{ "values", "FILE", "général" } << 0
                                      << QByteArray("Name=Zoë\nSize=3\n") << QByteArray() << QByteArray() << QByteArray();
    // UTF-16 is recognised on standard input as well as in files.
    QTest::newRow("utf-16le from standard input: get") << QByteArray() << QStringList{ "get", "-", "Général", "name" }
                                                       << 0 << QByteArray("Zoë\n") << QByteArray() << QByteArray()
                                                       << windowsLe;
    // The rewritten file keeps UTF-16LE and CRLF, with the new value encoded the same way.
    QTest::newRow("utf-16le: set") << windowsLe << QStringList{ "set", "FILE", "Général", "Size", "ünf" } << 0
                                   << QByteArray() << utf16("[Général]\r\nName=Zoë\r\nSize=ünf\r\n", true)
                                   << QByteArray() << QByteArray();
    // A new section in the BE file is written in BE with LF, after a blank line.
    QTest::newRow("utf-16be: set into a new section") << windowsBe << QStringList{ "set", "FILE", "b", "k", "v" } << 0
                                                      << QByteArray() << utf16("[Général]\nName=Zoë\nSize=3\n\n[b]\nk=v\n", false)
                                                      << QByteArray() << QByteArray();
    // Both changes apply, and the file stays in its own encoding.
    QTest::newRow("utf-16be: edit") << windowsBe
                                    << QStringList{ "edit", "FILE", "--delete-key", "Général", "Name", "--set", "Général",
                                                    "Size", "4" }
                                    << 0 << QByteArray() << utf16("[Général]\nSize=4\n", false) << QByteArray()
                                    << QByteArray();
    // The merge text is BE with LF, yet the result is written in the file's LE with CRLF.
    QTest::newRow("utf-16le: edit --merge of utf-16be text")
        << windowsLe << QStringList{ "edit", "FILE", "--merge" } << 0 << QByteArray()
        << utf16("[Général]\r\nName=Zoë\r\nSize=3\r\n\r\n[b]\r\nk=€\r\n", true) << QByteArray()
        << utf16("[b]\nk=€\n", false);
    // UTF-32 standard input is refused with exit 2, and the file is left as it was.
    QTest::newRow("edit --merge of utf-32 text is refused")
        << windowsLe << QStringList{ "edit", "FILE", "--merge" } << 2 << QByteArray() << QByteArray()
        << QByteArray("quelmark-ini: Unable to read standard input (UTF-32 text, which Quelmark does not read)\n")
        << utf32("[b]\nk=€\n", true);
    // With a two-byte mark and 29 UTF-16 code units the text is 60 bytes, so the appended unit
    // starts at byte 60, as the message says; the write is refused and the file keeps its bytes.
    QTest::newRow("utf-16le with a lone surrogate: set is refused")
        << windowsLe + QByteArray("\x00\xDC", 2) << QStringList{ "set", "FILE", "Général", "Size", "4" } << 2
        << QByteArray() << QByteArray()
        << QByteArray("quelmark-ini: Unable to write to FILE (not valid UTF-16 text: an unpaired surrogate at byte 60)\n")
        << QByteArray();
    // Keys $x and b-ad are no shell names, quote holds a single quote, _k and late hold text a
    // shell would expand, section t u has a space, and s appears twice.
    const QByteArray shell("[s]\nplain=1\nquote=it's\n$x=1\nb-ad=2\nspace = \" v \"\n[t u]\n_k=`id`\n[s]\nlate=$HOME\n");
    // --format=lines given explicitly prints the same plain lines, the backticks printed as they
    // are.
    QTest::newRow("--format=lines is the default") << shell << QStringList{ "--format=lines", "values", "FILE", "t u" }
                                                   << 0 << QByteArray("_k=`id`\n") << QByteArray() << QByteArray()
                                                   << QByteArray();
    // The ini output names the section as the argument spells it, S, takes the keys from both [s]
    // blocks, and puts the double quotes back around " v ".
    QTest::newRow("values --format=ini")
        << shell << QStringList{ "values", "--format=ini", "FILE", "S" } << 0
        << QByteArray("[S]\nplain=1\nquote=it's\n$x=1\nb-ad=2\nspace=\" v \"\nlate=$HOME\n") << QByteArray()
        << QByteArray() << QByteArray();
    // A value's leading U+FEFF is not taken for a byte-order mark and is printed again.
    QTest::newRow("values --format=ini keeps a value's leading U+FEFF")
        << QByteArray("[s]\nk=\xEF\xBB\xBFv\n") << QStringList{ "--format=ini", "values", "FILE", "s" } << 0
        << QByteArray("[s]\nk=\xEF\xBB\xBFv\n") << QByteArray() << QByteArray() << QByteArray();
    // A missing section gives no output and exit 0 here, unlike get.
    QTest::newRow("values --format=ini of a missing section") << shell << QStringList{ "--format=ini", "values", "FILE", "x" }
                                                              << 0 << QByteArray() << QByteArray() << QByteArray()
                                                              << QByteArray();
    QTest::newRow("sections --format=ini")
        << shell << QStringList{ "--format=ini", "sections", "FILE" } << 0
        << QByteArray("[s]\nplain=1\nquote=it's\n$x=1\nb-ad=2\nspace=\" v \"\nlate=$HOME\n[t u]\n_k=`id`\n")
        << QByteArray() << QByteArray() << QByteArray();
    // sh output puts each value in single quotes and writes a single quote as '\''; keys that are
    // no shell names are skipped, with a line each on standard error, and the exit code stays 0.
    QTest::newRow("values --format=sh skips keys that are no shell names")
        << shell << QStringList{ "--format=sh", "values", "FILE", "s" } << 0
        << QByteArray("plain='1'\nquote='it'\\''s'\nspace=' v '\nlate='$HOME'\n") << QByteArray()
        << QByteArray("quelmark-ini: skipped key $x: not a shell variable name\n"
                      "quelmark-ini: skipped key b-ad: not a shell variable name\n")
        << QByteArray();
    // --quiet drops the skip messages; the assignments stay the same.
    QTest::newRow("values --format=sh, --quiet") << shell << QStringList{ "--quiet", "--format=sh", "values", "FILE", "s" }
                                                 << 0 << QByteArray("plain='1'\nquote='it'\\''s'\nspace=' v '\nlate='$HOME'\n")
                                                 << QByteArray() << QByteArray() << QByteArray();
    // sections in sh format is one line of single-quoted words, so t u stays one word.
    QTest::newRow("sections --format=sh: one line of words") << shell << QStringList{ "--format=sh", "sections", "FILE" }
                                                             << 0 << QByteArray("'s' 't u'\n") << QByteArray()
                                                             << QByteArray() << QByteArray();
    QTest::newRow("--format=sh of a utf-16 file from standard input")
        << QByteArray() << QStringList{ "--format=sh", "values", "-", "Général" } << 0
        << QByteArray("Name='Zoë'\nSize='3'\n") << QByteArray() << QByteArray() << windowsLe;
    // A --format value other than lines, ini or sh is a usage error.
    QTest::newRow("an unknown format") << shell << QStringList{ "--format=json", "values", "FILE", "s" } << 2
                                       << QByteArray() << QByteArray()
                                       << QByteArray("quelmark-ini: unknown format \"json\": use lines, ini or sh\n"
                                                     "Try 'quelmark-ini --help' for more information.\n")
                                       << QByteArray();
    // get prints a single value and takes no --format at all.
    QTest::newRow("--format for a command without output") << shell << QStringList{ "--format=sh", "get", "FILE", "s", "plain" }
                                                           << 2 << QByteArray() << QByteArray()
                                                           << QByteArray("quelmark-ini: get takes no --format\n"
                                                                         "Try 'quelmark-ini --help' for more information.\n")
                                                           << QByteArray();
    // Deleting a missing section is no error and prints nothing.
    QTest::newRow("delete-section of a missing one") << ini << QStringList{ "delete-section", "FILE", "x" } << 0
                                                     << QByteArray() << QByteArray() << QByteArray() << QByteArray();

    // --existing: what the changes name must be there before the write, or nothing is written.
    QTest::newRow("--existing set of a key that is there") << small << QStringList{ "--existing", "set", "FILE", "A", "K", "2" }
                                                           << 0 << QByteArray() << QByteArray("[a]\nk=2\nj=2\n[b]\nm=3\n")
                                                           << QByteArray() << QByteArray();
    // --existing without a value checks down to the key, and may follow the command: the new key n
    // gives exit 1, with nothing written.
    QTest::newRow("--existing set of a new key") << small << QStringList{ "set", "--existing", "FILE", "a", "n", "2" } << 1
                                                 << QByteArray() << QByteArray() << QByteArray("quelmark-ini: no key n in section a\n")
                                                 << QByteArray();
    // --existing=section needs only the section; b is there, so n is added.
    QTest::newRow("--existing=section set of a new key") << small << QStringList{ "--existing=section", "set", "FILE", "b", "n", "4" }
                                                         << 0 << QByteArray() << QByteArray("[a]\nk=1\nj=2\n[b]\nm=3\nn=4\n")
                                                         << QByteArray() << QByteArray();
    // A section that is missing fails --existing=section with exit 1.
    QTest::newRow("--existing=section set into a new section")
        << small << QStringList{ "--existing=section", "set", "FILE", "c", "k", "1" } << 1 << QByteArray() << QByteArray()
        << QByteArray("quelmark-ini: no section c\n") << QByteArray();
    // --quiet also silences the exit-1 message of --existing=key.
    QTest::newRow("--existing=key, --quiet, delete-key of a missing key")
        << small << QStringList{ "--existing=key", "--quiet", "delete-key", "FILE", "a", "x" } << 1 << QByteArray()
        << QByteArray() << QByteArray() << QByteArray();
    // Under --existing, the silent no-op of deleting a missing section becomes exit 1.
    QTest::newRow("--existing delete-section of a missing one") << small << QStringList{ "--existing", "delete-section", "FILE", "x" }
                                                                << 1 << QByteArray() << QByteArray()
                                                                << QByteArray("quelmark-ini: no section x\n") << QByteArray();
    // --existing=file needs the file to exist: a missing one is exit 2 with the read error, and it
    // is not created.
    QTest::newRow("--existing=file set into a missing file") << QByteArray() << QStringList{ "--existing=file", "set", "FILE", "s", "k", "v" }
                                                             << 2 << QByteArray() << QByteArray()
                                                             << QByteArray("quelmark-ini: Unable to read FILE (No such file or directory)\n")
                                                             << QByteArray();
    // Once the file exists, any section or key may be new under --existing=file.
    QTest::newRow("--existing=file set of a new key") << small << QStringList{ "--existing=file", "set", "FILE", "c", "k", "v" }
                                                      << 0 << QByteArray() << QByteArray("[a]\nk=1\nj=2\n[b]\nm=3\n\n[c]\nk=v\n")
                                                      << QByteArray() << QByteArray();
    // The second --set fails the check and is named in the message; the valid first change is not
    // written either, exit 1.
    QTest::newRow("--existing edit: one missing key writes nothing")
        << small << QStringList{ "--existing", "edit", "FILE", "--set", "a", "k", "7", "--set", "c", "k", "1", "--set", "c", "k", "2" }
        << 1 << QByteArray() << QByteArray()
        << QByteArray("quelmark-ini: --set c k 1: no section c. Nothing was written.\n") << QByteArray();
    // Checked against the file as it was before the edit, not as the changes before leave it.
    QTest::newRow("--existing edit: a section deleted and set again")
        << small << QStringList{ "--existing=section", "edit", "FILE", "--delete-section", "b", "--set", "b", "n", "1" }
        << 0 << QByteArray() << QByteArray("[a]\nk=1\nj=2\n\n[b]\nn=1\n") << QByteArray() << QByteArray();
    // Change lines are checked the same way, and the failing line is named with its text.
    QTest::newRow("--existing edit of change lines") << small << QStringList{ "--existing", "edit", "FILE" } << 1 << QByteArray()
                                                     << QByteArray()
                                                     << QByteArray("quelmark-ini: line 4 (-q): no key q in section b. Nothing was written.\n")
                                                     << QByteArray("[a]\nk=3\n[b]\n-q\n");
    // Every name the merge text uses is there, matched without regard to case, so the values are
    // written.
    QTest::newRow("--existing edit when all are there") << small << QStringList{ "--existing", "edit", "FILE", "--merge" } << 0
                                                        << QByteArray() << QByteArray("[a]\nk=1\nj=8\n[b]\nm=9\n")
                                                        << QByteArray() << QByteArray("[a]\nj=8\n[B]\nM=9\n");
    // Lists: items joined by ", " or --list-sep; a list that already says so is not written.
    const QByteArray lists("[s]\nhosts=a,b , c\npath=/bin:/usr/bin\nwords=x  y\ntight = a,b\nwide=a , b , c\nsolo=z\n");
    // Builds a row on the lists text: line is the text expected to be replaced by changedTo, and a
    // null line means the file must stay unchanged.
    auto listRow = [&](const char *name, const QStringList &arguments, int exitCode, const char *line,
                       const char *changedTo, const QByteArray &err = QByteArray()) {
        const QByteArray after = line ? QByteArray(lists).replace(line, changedTo) : QByteArray();
        QTest::newRow(name) << lists << arguments << exitCode << QByteArray() << after << err << QByteArray();
    };
    // Items are trimmed, so " d " is added as d; hosts mixes "," and " , " as separators, so the
    // list is rewritten with the default ", ", giving a, b, c, d.
    listRow("add-to-list", { "add-to-list", "FILE", "s", "hosts", " d " }, 0, "hosts=a,b , c", "hosts=a, b, c, d");
    // A list with one separator throughout, here "," without spaces, keeps it for the new item.
    listRow("add-to-list keeps the list's own separator", { "add-to-list", "FILE", "s", "tight", "c" }, 0, "tight = a,b",
            "tight = a,b,c");
    // Removal keeps the " , " that wide uses throughout.
    listRow("remove-from-list keeps the list's own separator", { "remove-from-list", "FILE", "s", "wide", "b" }, 0,
            "wide=a , b , c", "wide=a , c");
    // --list-sep with comma and space replaces the list's own separator across the written list.
    listRow("--list-sep overrides the list's own", { "--list-sep=, ", "add-to-list", "FILE", "s", "tight", "c" }, 0,
            "tight = a,b", "tight = a, b, c");
    // b is already an item, and S and HOSTS find the key without regard to case, so nothing is
    // written.
    listRow("add-to-list of an item it holds", { "add-to-list", "FILE", "S", "HOSTS", "b" }, 0, nullptr, nullptr);
    // A missing key is created with the item as its whole value, in a new section at the end.
    listRow("add-to-list of a new key", { "add-to-list", "FILE", "t", "k", "a" }, 0, "solo=z\n", "solo=z\n\n[t]\nk=a\n");
    listRow("remove-from-list", { "remove-from-list", "FILE", "s", "hosts", "b" }, 0, "hosts=a,b , c", "hosts=a, c");
    // Lists above the first header are changed like any other list.
    QTest::newRow("add-to-list above the first header") << QByteArray("extension=a.so\n[s]\n")
                                                        << QStringList{ "add-to-list", "FILE", "", "extension", "b.so" } << 0
                                                        << QByteArray() << QByteArray("extension=a.so, b.so\n[s]\n")
                                                        << QByteArray() << QByteArray();
    // Only the top x loses a; the x under [s] is another key.
    QTest::newRow("remove-from-list above the first header") << QByteArray("x=a,b\n[s]\nx=c\n")
                                                             << QStringList{ "remove-from-list", "FILE", "", "x", "a" } << 0
                                                             << QByteArray() << QByteArray("x=b\n[s]\nx=c\n")
                                                             << QByteArray() << QByteArray();
    // Items are compared with case, so B is not b and nothing is removed.
    listRow("remove-from-list of an item it lacks", { "remove-from-list", "FILE", "s", "hosts", "B" }, 0, nullptr, nullptr);
    // A missing key has nothing to remove: no write, exit 0.
    listRow("remove-from-list of a missing key", { "remove-from-list", "FILE", "s", "none", "a" }, 0, nullptr, nullptr);
    // Removing the only item leaves the key with an empty value rather than deleting it.
    listRow("remove-from-list of the last item", { "remove-from-list", "FILE", "s", "solo", "z" }, 0, "solo=z", "solo=");
    // With ':' as separator, /sbin is appended after a ':'.
    listRow("--list-sep", { "--list-sep=:", "add-to-list", "FILE", "s", "path", "/sbin" }, 0, "path=/bin:/usr/bin",
            "path=/bin:/usr/bin:/sbin");
    // A blank separator splits on runs of spaces: "x  y" holds two items, and removing x leaves y.
    listRow("--list-sep of a blank", { "--list-sep= ", "remove-from-list", "FILE", "s", "words", "x" }, 0, "words=x  y",
            "words=y");
    // An item holding the separator would split in two on reading, so it is a usage error.
    listRow("an item holding the separator", { "add-to-list", "FILE", "s", "hosts", "d,e" }, 2, nullptr, nullptr,
            "quelmark-ini: add-to-list: the item holds the list separator \",\"\n"
            "Try 'quelmark-ini --help' for more information.\n");
    // An item of only spaces is empty once trimmed, and is refused too.
    listRow("an empty item", { "remove-from-list", "FILE", "s", "hosts", " " }, 2, nullptr, nullptr,
            "quelmark-ini: remove-from-list: the item is empty\nTry 'quelmark-ini --help' for more information.\n");
    // --output: the file is only read; the changed text goes to standard output here.
    QTest::newRow("--output=- prints the changed text") << small << QStringList{ "--output=-", "set", "FILE", "a", "k", "5" } << 0
                                                        << QByteArray("[a]\nk=5\nj=2\n[b]\nm=3\n") << QByteArray()
                                                        << QByteArray() << QByteArray();
    // With FILE and output both -, the tool filters standard input to standard output; the empty
    // last argument sets m to an empty value.
    QTest::newRow("--output=- of standard input: a filter") << QByteArray() << QStringList{ "set", "--output=-", "-", "b", "m", "" }
                                                            << 0 << QByteArray("[a]\nk=1\nj=2\n[b]\nm=\n") << QByteArray()
                                                            << QByteArray() << small;
    // --output=- prints the changed text and leaves FILE as it was; a missing file is read as
    // empty, and no file is created.
    QTest::newRow("--output=- of a missing file") << QByteArray() << QStringList{ "--output=-", "edit", "FILE", "--set", "s", "k", "v" }
                                                  << 0 << QByteArray("[s]\nk=v\n") << QByteArray() << QByteArray()
                                                  << QByteArray();
    // The printed text keeps the input's UTF-16LE and CRLF.
    QTest::newRow("--output=- of utf-16 text keeps its encoding")
        << QByteArray() << QStringList{ "--output=-", "set", "-", "général", "size", "9" } << 0
        << utf16("[Général]\r\nName=Zoë\r\nSize=9\r\n", true) << QByteArray() << QByteArray()
        << utf16("[Général]\r\nName=Zoë\r\nSize=3\r\n", true);
    // A refused change prints nothing on standard output.
    QTest::newRow("--output=- of a refused change prints nothing")
        << small << QStringList{ "--output=-", "edit", "FILE", "--set", "a", "x=y", "1" } << 2 << QByteArray() << QByteArray()
        << QByteArray("quelmark-ini: --set a x=y 1: A key name cannot contain \"=\". Nothing was written.\n") << QByteArray();
    // A failed --existing check with --output=- also prints no text.
    QTest::newRow("--output=- with --existing finding nothing") << small << QStringList{ "--output=-", "--existing", "set", "FILE", "a", "q", "1" }
                                                                << 1 << QByteArray() << QByteArray()
                                                                << QByteArray("quelmark-ini: no key q in section a\n") << QByteArray();
    // edit of - with --merge would read both the file and the changes from standard input, so it
    // is a usage error.
    QTest::newRow("edit of standard input with changes from it") << QByteArray() << QStringList{ "--output=-", "edit", "-", "--merge" }
                                                                 << 2 << QByteArray() << QByteArray()
                                                                 << QByteArray("quelmark-ini: edit: standard input is the file to edit already: "
                                                                               "give the changes as arguments\nTry 'quelmark-ini --help' for more "
                                                                               "information.\n")
                                                                 << small;
    // Reading commands take no --output.
    QTest::newRow("--output for a reading command") << small << QStringList{ "--output=-", "keys", "FILE", "a" } << 2 << QByteArray()
                                                    << QByteArray()
                                                    << QByteArray("quelmark-ini: keys takes no --output\n"
                                                                  "Try 'quelmark-ini --help' for more information.\n")
                                                    << QByteArray();
    // --verbose: whether a write changed the file.
    QTest::newRow("--verbose set that changes") << small << QStringList{ "--verbose", "set", "FILE", "a", "k", "2" } << 0
                                                << QByteArray() << QByteArray("[a]\nk=2\nj=2\n[b]\nm=3\n")
                                                << QByteArray("quelmark-ini: FILE: changed\n") << QByteArray();
    // Setting k to 1 again under other case changes no byte, so the message says unchanged and the
    // file is not touched; a real change reports changed on standard error.
    QTest::newRow("--verbose set of the value it has") << small << QStringList{ "--verbose", "set", "FILE", "A", "K", "1" } << 0
                                                       << QByteArray() << QByteArray() << QByteArray("quelmark-ini: FILE: unchanged\n")
                                                       << QByteArray();
    // A delete that finds nothing is also reported as unchanged.
    QTest::newRow("--verbose edit that changes nothing") << small << QStringList{ "--verbose", "edit", "FILE", "--delete-key", "b", "x" }
                                                         << 0 << QByteArray() << QByteArray()
                                                         << QByteArray("quelmark-ini: FILE: unchanged\n") << QByteArray();
    // add-to-list counts as a change when it appends, here with the default ", ".
    QTest::newRow("--verbose add-to-list") << small << QStringList{ "--verbose", "add-to-list", "FILE", "b", "m", "4" } << 0
                                           << QByteArray() << QByteArray("[a]\nk=1\nj=2\n[b]\nm=3, 4\n")
                                           << QByteArray("quelmark-ini: FILE: changed\n") << QByteArray();
    // For standard input the message names the file as -.
    QTest::newRow("--verbose --output=- of standard input") << QByteArray() << QStringList{ "--verbose", "--output=-", "delete-section", "-", "b" }
                                                            << 0 << QByteArray("[a]\nk=1\nj=2\n") << QByteArray()
                                                            << QByteArray("quelmark-ini: -: changed\n") << small;
    // Reading commands print nothing extra under --verbose.
    QTest::newRow("--verbose for a reading command says nothing") << small << QStringList{ "--verbose", "keys", "FILE", "b" } << 0
                                                                  << QByteArray("m\n") << QByteArray() << QByteArray() << QByteArray();
    // Reading commands take no --existing.
    QTest::newRow("--existing for a reading command") << small << QStringList{ "--existing", "get", "FILE", "a", "k" } << 2
                                                      << QByteArray() << QByteArray()
                                                      << QByteArray("quelmark-ini: get takes no --existing\n"
                                                                    "Try 'quelmark-ini --help' for more information.\n")
                                                      << QByteArray();
    // --existing takes file, section or key; anything else is a usage error.
    QTest::newRow("an unknown --existing") << small << QStringList{ "--existing=param", "set", "FILE", "a", "k", "2" } << 2
                                           << QByteArray() << QByteArray()
                                           << QByteArray("quelmark-ini: unknown --existing=\"param\": use file, section or key\n"
                                                         "Try 'quelmark-ini --help' for more information.\n")
                                           << QByteArray();
}

void tst_QuelmarkIni::commands()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, err);
    QFETCH(QByteArray, input);

    // Each row gets a fresh folder, so every file starts as the row says and is removed
    // afterwards.
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    // A null file column writes nothing, so the path does not exist for the run; an empty but
    // non-null one writes an empty file.
    if (!file.isNull())
        QVERIFY(writeBytes(path, file));
    // Only an argument that is exactly FILE becomes the path; the anchored pattern leaves
    // arguments that merely contain FILE as they are.
    arguments.replaceInStrings(QRegularExpression("^FILE$"), path);
    const Run run = runTool(arguments, QString(), false, input);
    // Messages show the path as its encoded file name, the bytes the tool prints.
    QCOMPARE(run.err, QByteArray(err).replace("FILE", QFile::encodeName(path)));
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    // A null after means no write may happen: the file must keep the bytes it was given, or still
    // not exist.
    if (after.isNull()) {
        QCOMPARE(QFile::exists(path), !file.isNull());
        if (!file.isNull())
            QCOMPARE(contentsOf(path), file);
    } else {
        QCOMPARE(contentsOf(path), after);
    }
}

void tst_QuelmarkIni::usage()
{
    QTemporaryDir dir;
    // Run in an empty folder, which must still be empty afterwards: --help creates nothing.
    const Run run = runTool({ "--help" }, dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith("Usage: "), run.out.constData());
    // The help must name each of the seven basic commands with its FILE operand.
    for (const char *command : { "sections", "keys", "get", "values", "set", "delete-key", "delete-section" })
        QVERIFY2(run.out.contains(QByteArray("quelmark-ini ") + command + " FILE"), command);
    QCOMPARE(run.err, QByteArray());
    const Run version = runTool({ "--version" });
    QCOMPARE(version.exitCode, 0);
    // QUELMARK_VERSION is a string-literal macro, joined to the expected line when the test is
    // compiled.
    QCOMPARE(version.out, QByteArray("quelmark-ini " QUELMARK_VERSION "\n"));
    QVERIFY(QDir(dir.path()).isEmpty());
}

void tst_QuelmarkIni::wrongArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("no arguments") << QStringList() << QByteArray("no command given");
    // Options alone, with no command, give the same message as no arguments.
    QTest::newRow("only options") << QStringList{ "--quiet" } << QByteArray("no command given");
    QTest::newRow("an unknown command") << QStringList{ "list", "f.ini" } << QByteArray("unknown command \"list\"");
    QTest::newRow("an unknown option") << QStringList{ "--loud", "get", "f.ini", "a", "k" }
                                       << QByteArray("unknown option \"--loud\"");
    // Operand counts are checked per command, and the message names the operands it takes.
    QTest::newRow("an operand missing") << QStringList{ "get", "f.ini", "a" }
                                        << QByteArray("get takes 3 operands (FILE SECTION KEY), not 2");
    QTest::newRow("an operand too many") << QStringList{ "sections", "f.ini", "a" }
                                         << QByteArray("sections takes 1 operands (FILE), not 2");
    // --help and --version stand alone only; followed by anything they are unknown options.
    QTest::newRow("help with more") << QStringList{ "--help", "sections" } << QByteArray("unknown option \"--help\"");
    QTest::newRow("version with more") << QStringList{ "--version", "x" }
                                       << QByteArray("unknown option \"--version\"");
}

// --output=TARGET replaces TARGET with the changed text, unless the change is refused; FILE
// stays as it was either way.
void tst_QuelmarkIni::outputToAnotherFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("f.ini");
    const QString target = dir.filePath("out.ini");
    const QByteArray text("[a]\r\nk=1\r\n");
    QVERIFY(writeBytes(file, text));
    // The target already holds text, to show it is replaced whole, not appended to.
    QVERIFY(writeBytes(target, "old"));

    // Both changes go to the target: k is changed in a and b is created, in FILE's CRLF.
    Run run = runTool({ "--output=" + target, "edit", file, "--set", "a", "k", "2", "--set", "b", "j", "3" });
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(contentsOf(target), QByteArray("[a]\r\nk=2\r\n\r\n[b]\r\nj=3\r\n"));
    // FILE is only read.
    QCOMPARE(contentsOf(file), text);

    // An empty key is refused with exit 2, and the target keeps the previous run's text.
    run = runTool({ "--output=" + target, "set", file, "a", "", "1" });
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(contentsOf(target), QByteArray("[a]\r\nk=2\r\n\r\n[b]\r\nj=3\r\n"));
    QCOMPARE(contentsOf(file), text);
}

// One line says what was wrong, the next where to look; nothing is read or written.
void tst_QuelmarkIni::wrongArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    // Runs in an empty working folder, so the check below sees any file created.
    const Run run = runTool(arguments, dir.path());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, "quelmark-ini: " + message + "\nTry 'quelmark-ini --help' for more information.\n");
    QCOMPARE(run.out, QByteArray());
    // Nothing may be created, not even the f.ini some rows name.
    QVERIFY(QDir(dir.path()).isEmpty());
}

void tst_QuelmarkIni::errors_data()
{
    QTest::addColumn<QStringList>("arguments"); // @FILE@: the file's path, @DIR@: its folder
    QTest::addColumn<QByteArray>("err");

    // A key holding = fails at the write, not as a usage error, yet also with exit 2.
    QTest::newRow("a refused write") << QStringList{ "set", "@FILE@", "a", "k=j", "v" }
                                     << QByteArray("quelmark-ini: A key name cannot contain \"=\".\n");
    QTest::newRow("an empty key") << QStringList{ "set", "@FILE@", "a", "", "v" }
                                  << QByteArray("quelmark-ini: A key name cannot be empty.\n");
    // A folder given as the file gives the system's reason, for reading and for writing alike.
    QTest::newRow("reading a folder") << QStringList{ "sections", "@DIR@" }
                                      << QByteArray("quelmark-ini: Unable to read @DIR@ (Is a directory)\n");
    QTest::newRow("writing a folder") << QStringList{ "set", "@DIR@", "a", "k", "v" }
                                      << QByteArray("quelmark-ini: Unable to write to @DIR@ (Is a directory)\n");
    // A path below a regular file cannot be created: Not a directory.
    QTest::newRow("writing below a file") << QStringList{ "set", "@FILE@/x.ini", "a", "k", "v" }
                                          << QByteArray("quelmark-ini: Unable to write to @FILE@/x.ini (Not a directory)\n");
}

void tst_QuelmarkIni::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, err);

    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    const QByteArray before("[a]\nk=1\n");
    QVERIFY(writeBytes(path, before));
    // The placeholders are replaced in the arguments and, below, in the expected message alike.
    arguments.replaceInStrings("@FILE@", path).replaceInStrings("@DIR@", dir.path());
    err.replace("@FILE@", QFile::encodeName(path)).replace("@DIR@", QFile::encodeName(dir.path()));
    const Run run = runTool(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(contentsOf(path), before);
    // Hidden files are listed too, so a temporary file left beside f.ini would show here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "f.ini" });
}

void tst_QuelmarkIni::textOfAnotherEncodingIsNeitherReadNorWritten_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("readReason");
    QTest::addColumn<QByteArray>("writeReason");

    const QByteArray text("[a]\r\nk=v\r\n");
    const QByteArray utf32Read("UTF-32 text, which Quelmark does not read");
    const QByteArray utf32Write("UTF-32 text, which Quelmark does not write");
    const QByteArray unmarkedRead("UTF-16 text without a byte-order mark, which Quelmark does not read");
    const QByteArray unmarkedWrite("UTF-16 text without a byte-order mark, which Quelmark does not write");
    // An odd number of bytes cannot be UTF-16, for reading or for writing.
    const QByteArray odd("not valid UTF-16 text: an odd number of bytes");
    QTest::newRow("UTF-32LE") << utf32(text, true) << utf32Read << utf32Write;
    QTest::newRow("UTF-32BE") << utf32(text, false) << utf32Read << utf32Write;
    QTest::newRow("UTF-16LE without a mark") << unmarkedUtf16(text, true) << unmarkedRead << unmarkedWrite;
    QTest::newRow("UTF-16BE without a mark") << unmarkedUtf16(text, false) << unmarkedRead << unmarkedWrite;
    // A marked UTF-16LE text with one byte added.
    QTest::newRow("UTF-16LE of an odd length") << utf16(text, true) + 'x' << odd << odd;
}

// Every read is an error, never an empty answer, and no write touches the file.
void tst_QuelmarkIni::textOfAnotherEncodingIsNeitherReadNorWritten()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, readReason);
    QFETCH(QByteArray, writeReason);

    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, file));
    const QByteArray shownPath = QFile::encodeName(path);
    // All four reading commands are tried; each must fail with exit 2 and print nothing.
    const QList<QStringList> reads{ { "sections", path }, { "keys", path, "a" }, { "get", path, "a", "k" },
                                    { "values", path, "a" } };
    for (const QStringList &read : reads) {
        const Run run = runTool(read);
        QCOMPARE(run.err, "quelmark-ini: Unable to read " + shownPath + " (" + readReason + ")\n");
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
    }
    // set must be refused with the writing reason and leave the bytes as they were, with no
    // temporary file beside them.
    const Run set = runTool({ "set", path, "a", "k", "w" });
    QCOMPARE(set.err, "quelmark-ini: Unable to write to " + shownPath + " (" + writeReason + ")\n");
    QCOMPARE(set.exitCode, 2);
    QCOMPARE(contentsOf(path), file);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "f.ini" });
}

void tst_QuelmarkIni::permissions()
{
    // As root the tool runs as nobody: permissions bind it as they bind any user.
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.ini");
    const QString shared = dir.filePath("shared.ini");
    QVERIFY(writeBytes(secret, "[a]\nk=1\n"));
    QVERIFY(writeBytes(shared, "[a]\nk=1\n"));
    // secret gets no permission bits at all, so the non-root user running the tool can neither
    // read nor write it.
    QVERIFY(QFile::setPermissions(secret, QFile::Permissions()));
    // shared can be read and written by its owner and by anyone else.
    QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    // The folder can be listed and entered but not written, by its owner or by anyone else.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));

    // As root, the third argument makes the tool run as nobody.
    const Run unreadable = runTool({ "get", secret, "a", "k" }, QString(), true);
    QCOMPARE(unreadable.exitCode, 2);
    QCOMPARE(unreadable.err, "quelmark-ini: Unable to read " + QFile::encodeName(secret) + " (Permission denied)\n");
    const Run notWritten = runTool({ "set", secret, "a", "k", "2" }, QString(), true);
    QCOMPARE(notWritten.exitCode, 2);
    QCOMPARE(notWritten.err, "quelmark-ini: Unable to write to " + QFile::encodeName(secret) + " (Permission denied)\n");
    // No temporary file can go into the read-only folder, so the file is rewritten in place.
    const Run inPlace = runTool({ "set", shared, "a", "j", "2" }, QString(), true);
    // The set into shared must succeed without creating any file in the folder.
    QCOMPARE(inPlace.err, QByteArray());
    QCOMPARE(inPlace.exitCode, 0);

    // Permissions are given back so the files can be read below and the temporary folder removed.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(contentsOf(secret), QByteArray("[a]\nk=1\n"));
    // shared gained j=2 in place, while secret is as it was.
    QCOMPARE(contentsOf(shared), QByteArray("[a]\nk=1\nj=2\n"));
}

void tst_QuelmarkIni::argumentNotUtf8IsRefused_data()
{
    QTest::addColumn<QByteArrayList>("arguments"); // FILE stands for the file's path
    QTest::addColumn<int>("position");

    // position counts arguments from 1, the command being 1.
    QTest::newRow("a value that is Latin-1") << QByteArrayList{ "set", "FILE", "a", "k", "caf\xE9" } << 5;
    QTest::newRow("a key with a cut sequence") << QByteArrayList{ "set", "FILE", "a", "\xC3", "v" } << 4;
    QTest::newRow("a section with a surrogate") << QByteArrayList{ "set", "FILE", "\xED\xA0\x80", "k", "v" } << 3;
    // Once FILE becomes the path, the stray byte follows it, in argument 2.
    QTest::newRow("a file name with a stray byte") << QByteArrayList{ "set", "FILE\xFF", "a", "k", "v" } << 2;
    QTest::newRow("an overlong form in a read") << QByteArrayList{ "get", "FILE", "a", "\xC1\x81" } << 4;
    QTest::newRow("the command itself") << QByteArrayList{ "s\xFFt", "FILE", "a", "k", "v" } << 1;
}

void tst_QuelmarkIni::argumentNotUtf8IsRefused()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(int, position);

    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    const QByteArray before("[a]\nk=1\n");
    QVERIFY(writeBytes(path, before));
    // Replacing inside the bytes keeps the stray byte that follows FILE.
    for (QByteArray &argument : arguments)
        argument.replace("FILE", QFile::encodeName(path));
    const Run run = runToolWithBytes(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, "quelmark-ini: Argument " + QByteArray::number(position) + " is not valid UTF-8 text.\n");
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(contentsOf(path), before);
    // Nothing is written, and no temporary file is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "f.ini" });
}

void tst_QuelmarkIni::shellFormatEvaluatesToTheValues_data()
{
    QTest::addColumn<QString>("value"); // as the file holds it; the shell must see it unchanged
    QTest::newRow("single quotes") << "it's 'quoted'";
    QTest::newRow("a lone quote at the end") << "end'";
    QTest::newRow("dollar and braces") << "$HOME ${PATH} $(id) $1";
    QTest::newRow("backticks") << "`touch pwned` ` ";
    QTest::newRow("backslashes and double quotes") << "a\\b \\' \"c\"";
    QTest::newRow("glob and separators") << "* ; | & > /tmp/x < #";
    QTest::newRow("non-ascii") << "Zoë €";
    // An empty value must come out as an empty assignment.
    QTest::newRow("empty") << "";
}

void tst_QuelmarkIni::shellFormatEvaluatesToTheValues()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[s]\nother=1\n"));
    // The value is set through the tool and read back, so the file surely holds it before the
    // shell part.
    QCOMPARE(runTool({ "set", path, "s", "v", value }).exitCode, 0);
    QCOMPARE(runTool({ "get", path, "s", "v" }).out, value.toUtf8() + '\n');

    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    // A value left from before must not survive the assignment.
    shell.start("/bin/sh", { "-c", "v=stale; eval \"$(\"$0\" --format=sh values \"$1\" s)\"; printf '%s|%s' \"$v\" \"$other\"",
                             QStringLiteral(QUELMARK_INI_TOOL), path });
    QVERIFY(shell.waitForFinished(60000));
    // Any error from the tool or from eval would show on standard error.
    QCOMPARE(shell.readAllStandardError(), QByteArray());
    QCOMPARE(shell.exitCode(), 0);
    // v must be exactly the value and other must be 1, proving every assignment ran and the stale
    // v was replaced; the | keeps the two apart even when v is empty.
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), value + "|1");
    // Nothing in the value ran.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{ "f.ini" });
}

void tst_QuelmarkIni::iniFormatMergesBackToTheSameValues()
{
    QTemporaryDir dir;
    const QString from = dir.filePath("from.ini");
    const QString to = dir.filePath("to.ini");
    // Values that need quoting again on the way out: spaces kept by double quotes, double quotes
    // inside single quotes, a non-ASCII character and an empty value.
    QVERIFY(writeBytes(from, "[a]\nk = \" v \"\nq='\"x\"'\n[b]\ne=€\nempty=\n"));
    // The ini output of every section becomes the merge input for a second file.
    const Run text = runTool({ "--format=ini", "sections", from });
    QCOMPARE(text.exitCode, 0);
    // to.ini does not exist yet, so the merge creates it.
    QCOMPARE(runTool({ "edit", to, "--merge" }, QString(), false, text.out).exitCode, 0);
    for (const auto &[section, key] : { std::pair{ "a", "k" }, std::pair{ "a", "q" }, std::pair{ "b", "e" }, std::pair{ "b", "empty" } }) {
        const Run copied = runTool({ "get", to, section, key });
        QCOMPARE(copied.exitCode, 0);
        // Each value read from the copy must equal the original's, proving the output quoted them
        // so that reading undoes the quoting.
        QCOMPARE(copied.out, runTool({ "get", from, section, key }).out);
    }
}

void tst_QuelmarkIni::lockedFileIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    const QByteArray before("[a]\nk=1\n");
    QVERIFY(writeBytes(path, before));
    // other takes the file's lock and keeps it while the test runs; holds() confirms the lock was
    // taken before the tool starts.
    LockHolder other(path, std::chrono::milliseconds(0));
    QVERIFY(other.holds());
    const Run run = runTool({ "set", path, "a", "k", "2" });
    QCOMPARE(run.exitCode, 2);
    // A write is refused with exit 2 while another program holds the lock, and the file keeps its
    // bytes; reads behave differently, as readsWaitForARewriteInPlace shows.
    QCOMPARE(run.err, "quelmark-ini: Unable to write to " + QFile::encodeName(path) + " (Locked by another program)\n");
    QCOMPARE(contentsOf(path), before);
}

// "link/../f.ini" names the f.ini beside the folder the link leads to, as every other program
// takes it: reads and writes of both programs find that one file, and never the f.ini beside
// the link.
void tst_QuelmarkIni::upFromALinkIsWhereTheLinkLeads()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("real/sub") && QDir(dir.path()).mkpath("work"));
    // work/link leads to real/sub, so the system resolves link/.. to real, while a textual
    // clean-up of the path would give work.
    QVERIFY(QFile::link(dir.filePath("real/sub"), dir.filePath("work/link")));
    const QString there = dir.filePath("real/f.ini");
    const QString beside = dir.filePath("work/f.ini");
    QVERIFY(writeBytes(there, "[s]\nk=there\n"));
    QVERIFY(writeBytes(beside, "[s]\nk=beside\n"));
    const QString work = dir.filePath("work");
    // A relative path, resolved from the work folder given to each run.
    const QString path = QStringLiteral("link/../f.ini");

    QCOMPARE(runTool({ "get", path, "s", "k" }, work).out, QByteArray("there\n"));
    QCOMPARE(runTool({ "--format=ini", "values", path, "s" }, work).out, QByteArray("[s]\nk=there\n"));
    QCOMPARE(runTool({ "set", path, "s", "a", "1" }, work).exitCode, 0);
    // --existing=file must find the same file that the first set wrote to.
    QCOMPARE(runTool({ "--existing=file", "set", path, "s", "b", "2" }, work).exitCode, 0);
    QCOMPARE(contentsOf(there), QByteArray("[s]\nk=there\na=1\nb=2\n"));
    // The f.ini beside the link is never read or written.
    QCOMPARE(contentsOf(beside), QByteArray("[s]\nk=beside\n"));
}

void tst_QuelmarkIni::readsWaitForARewriteInPlace_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("heldForever");

    // The first two rows differ only in output format, so both ways of reading are covered; the
    // third keeps the lock past the reader's wait.
    QTest::newRow("the front end's read, the lock let go") << "sections" << false;
    QTest::newRow("the full tool's read, the lock let go") << "--format=sh sections" << false;
    QTest::newRow("the lock kept") << "sections" << true;
}

// Another writer holds the lock while its rewrite in place is half done. A read waits for the
// rewrite and lists every section; where the lock stays held past a writer's patience, it reads
// anyway and says so.
void tst_QuelmarkIni::readsWaitForARewriteInPlace()
{
    QFETCH(QString, command);
    QFETCH(bool, heldForever);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QByteArray whole;
    // 2000 sections, [s0] to [s1999], each with one key k.
    for (int i = 0; i < 2000; ++i)
        whole += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
    QVERIFY(writeBytes(path, whole));
    // Everything before [s1000], which is exactly the first 1000 sections.
    const QByteArray half = whole.left(whole.indexOf("[s1000]"));
    // The writer holds the lock for 7000 or 300 ms as the row asks; its callback writes the whole
    // text back at offset 0 through the locked descriptor, and exits with 2 if the write is short.
    LockHolder writer(path, std::chrono::milliseconds(heldForever ? 7000 : 300), [whole](int fd) {
        if (::pwrite(fd, whole.constData(), size_t(whole.size()), 0) != whole.size())
            ::_exit(2);
    });
    QVERIFY(writer.holds());
    // Cutting the file to half.size() bytes while the lock is held leaves it as a rewrite in place
    // would leave it midway.
    QVERIFY(::truncate(QFile::encodeName(path).constData(), off_t(half.size())) == 0);
    // The rows expect that with 300 ms the whole text is back before the read, so 2000 sections
    // are listed; with 7000 ms the reader stops waiting, reads the half file and warns.
    writer.release();

    // The command's words followed by the path form the arguments, for example --format=sh,
    // sections and the path.
    const Run run = runTool(command.split(' ') << path);
    QCOMPARE(run.exitCode, 0);
    // sh prints the names as one line of words, so 2000 names have 1999 spaces and the count adds
    // 1; lines prints one name per line.
    const qsizetype listed = command.contains("sh") ? run.out.count(' ') + 1 : run.out.count('\n');
    QCOMPARE(listed, heldForever ? 1000 : 2000);
    QCOMPARE(run.err, heldForever ? "quelmark-ini: reading " + QFile::encodeName(path) + " while another program holds its lock\n"
                                  : QByteArray());
}

void tst_QuelmarkIni::concurrentWritersLoseNothing()
{
    // Two shells run the tool a few hundred times each, setting their own keys of one section,
    // while a third process appends sections to the same file. Every change must be there.
    constexpr int Sets = 250;
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.ini");
    // The file starts with the shared header only, in CRLF.
    QVERIFY(writeBytes(path, "[shared]\r\n"));

    // Starts appending at once, so the appends overlap the shells' writes.
    Appender appender(path);
    const QStringList writers{ "one", "two" };
    QProcess shells[2];
    for (int w = 0; w < 2; ++w) {
        // Each shell runs the tool 250 times, setting one0 to one249 (or two0 to two249) to v0 to
        // v249; "|| exit 1" stops at the first failed run so the exit code shows it.
        const QString loop = QStringLiteral("i=0; while [ $i -lt %1 ]; do \"$0\" set \"$1\" shared %2$i v$i || exit 1; "
                                            "i=$((i+1)); done")
                                 .arg(Sets)
                                 .arg(writers[w]);
        // $0 is the tool and $1 the file, both passed after the script.
        shells[w].start("sh", { "-c", loop, QStringLiteral(QUELMARK_INI_TOOL), path });
    }
    for (QProcess &shell : shells) {
        QVERIFY(shell.waitForFinished(240000));
        QCOMPARE(shell.readAllStandardError(), QByteArray());
        QCOMPARE(shell.exitCode(), 0);
    }
    // Stopped only after both shells finish, so the appender ran through all their writes unless
    // it reached its cap of 1000.
    const int appended = appender.stop();
    // -1 would mean the appender failed, and 0 that it never appended.
    QVERIFY(appended > 0);

    IniFileOnDisk ini(path);
    QStringList sections;
    ini.readSections(sections);
    // The log sections must follow shared in order from log0, none lost, repeated or out of place,
    // and as many as the appender reported.
    QStringList expectedSections{ "shared" };
    for (int n = 0; n < appended; ++n)
        expectedSections << "log" + QString::number(n);
    QCOMPARE(sections, expectedSections);
    for (int n = 0; n < appended; ++n)
        QCOMPARE(ini.readString("log" + QString::number(n), "n", ""), QString::number(n));

    QStringList keys;
    ini.readSection("shared", keys);
    // 500 keys in all, so no set was lost or written twice.
    QCOMPARE(keys.size(), 2 * Sets);
    for (const QString &writer : writers) {
        QStringList expected;
        for (int i = 0; i < Sets; ++i)
            expected << writer + QString::number(i);
        // The pattern keeps only this writer's keys, for example one0 to one249, in file order.
        const QStringList own = keys.filter(QRegularExpression("^" + writer + "\\d+$"));
        QCOMPARE(own, expected); // each writer's keys, in the order it set them
        for (int i = 0; i < Sets; ++i)
            QCOMPARE(ini.readString("shared", expected[i], ""), "v" + QString::number(i));
    }
    // Prints how many appends raced with the 500 sets in this run.
    qInfo("%d sets and %d appends, none lost", 2 * Sets, appended);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, since these tests use processes and files but no
// widgets.
QTEST_GUILESS_MAIN(tst_QuelmarkIni)
#include "tst_quelmarkini.moc"
