/*
 * Checks appendToTextFile, which adds lines to a text file with CR LF breaks. It cuts end-of-file
 * marks at the very end, writes a missing final line break first, and re-encodes the lines for
 * UTF-16 files. Data-driven slots feed it files built byte for byte, then compare the resulting
 * bytes, or the InOutError or WriteError it throws, with the file left as it was. The helpers make
 * failures real: a flock held on another descriptor, a read-only mode, a lowered file-size limit,
 * a 64 KiB tmpfs in a private mount namespace, and links in a sticky folder. The last slot checks
 * the errno-to-message table without touching any file.
 */
#include "LockHolder.h"
#include "TextFiles.h"
#include "Utf16Fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Choose how the data rows of refusedFileIsLeftAsItWas and failedWriteLeavesTargetAsItWas make the
// call fail.
enum class Refusal { LockedByAnotherWriter, ReadOnlyMode };
enum class Shortage { FileSizeLimit, FullDisk };

// Returns true only when the file opened, every byte was written and the buffer was flushed.
// Opening WriteOnly truncates the file, and QFile closes it when destroyed.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file yields a marker string, so a comparison fails with a readable message
    // instead of matching an empty expected value.
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable: " + file.errorString().toUtf8() + '>';
    return file.readAll();
}

// What a failed call left behind: every entry of the folder with its bytes.
QByteArray snapshot(const QString &folder)
{
    QByteArray all;
    // Entries are sorted by name, with system entries included and the dot entries left out, so
    // the same folder always gives the same bytes. Entries that are not files, such as a folder or
    // a dangling link, add only their names.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                             QDir::Name);
    for (const QFileInfo &entry : entries) {
        all += entry.fileName().toUtf8() + ':';
        if (entry.isFile())
            all += readBytes(entry.filePath());
        all += '\n';
    }
    return all;
}

// Caps the size of files this process may write; with SIGXFSZ ignored, a write past it fails with EFBIG.
class FileSizeCap
{
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // SIGXFSZ is ignored before the cap is set, so a write past the cap returns EFBIG instead
        // of ending the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = m_old;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise
        // the soft limit back.
        capped.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // The handler goes back only after the old limit is restored, so no write in between meets
        // the cap while the signal has its old action.
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old = {};
    // The SIGXFSZ handler in force before the cap, which the destructor puts back.
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_ok = false;
};

// A 64 KiB tmpfs in a mount namespace of this process alone, so that no mount outlives the test.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
        // Computed once per process. unshare moves the whole process into its own mount namespace,
        // and remounting / as recursively private keeps later mounts from propagating out of it.
        // Every later SmallDisk reuses that namespace, or the same error.
        static const QByteArray namespaceError =
            ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                ? QByteArray()
                : QByteArray("no private mount namespace: ") + std::strerror(errno);
        if (!namespaceError.isEmpty()) {
            m_why = namespaceError;
            return;
        }
        // A 64 KiB mount that honours no setuid bits or device nodes, placed over the given
        // folder, which must already exist.
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
            m_why = QByteArray("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const QByteArray &why() const { return m_why; }

private:
    QByteArray m_folder;
    // Why no disk was mounted; the caller uses it as the skip message.
    QByteArray m_why;
    bool m_mounted = false;
};

QByteArray repeated(char byte, int count)
{
    return QByteArray(count, byte);
}

} // namespace

// Lets these enums serve as QTest data columns.
Q_DECLARE_METATYPE(Refusal)
Q_DECLARE_METATYPE(Shortage)
Q_DECLARE_METATYPE(MissingPart)

class tst_TextFiles : public QObject
{
    Q_OBJECT

private slots:
    void appendPutsLinesAtTheEnd_data();
    void appendPutsLinesAtTheEnd();
    void appendingTwiceAddsTheLinesAgain();
    void textOfAnotherEncodingIsRefused_data();
    void textOfAnotherEncodingIsRefused();
    void createdFileFollowsTheUmask();
    void unusablePathFailsWithItsMessage_data();
    void unusablePathFailsWithItsMessage();
    void refusedFileIsLeftAsItWas_data();
    void refusedFileIsLeftAsItWas();
    void appendWaitsForAnotherWriter_data();
    void appendWaitsForAnotherWriter();
    void linkInStickyFolder_data();
    void linkInStickyFolder();
    void failedWriteLeavesTargetAsItWas_data();
    void failedWriteLeavesTargetAsItWas();
    void errnoMapsOntoTheMessageTable_data();
    void errnoMapsOntoTheMessageTable();
};

void tst_TextFiles::appendPutsLinesAtTheEnd_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("after");

    // Each appended line ends in CR LF, whatever line breaks the file already has.
    const QByteArrayList section{"[db]", "host=x", "port=1"};
    const QByteArray sectionBytes("[db]\r\nhost=x\r\nport=1\r\n");

    QTest::newRow("missing file is created with the lines") << false << QByteArray() << section << sectionBytes;
    QTest::newRow("missing file and no lines: created empty") << false << QByteArray() << QByteArrayList() << QByteArray();
    QTest::newRow("existing file gets the lines at its end")
        << true << QByteArray("[a]\r\nk=v\r\n") << section << QByteArray("[a]\r\nk=v\r\n") + sectionBytes;
    QTest::newRow("no lines leave a file unchanged") << true << QByteArray("[a]\r\nk=v\r\n") << QByteArrayList()
                                                     << QByteArray("[a]\r\nk=v\r\n");
    // A final end-of-file mark (byte 26) is cut even when no lines are added.
    QTest::newRow("no lines still cut the end-of-file mark")
        << true << QByteArray("[a]\r\n\x1A") << QByteArrayList() << QByteArray("[a]\r\n");
    QTest::newRow("final end-of-file mark is replaced by the lines")
        << true << QByteArray("[a]\r\n\x1A") << section << QByteArray("[a]\r\n") + sectionBytes;
    // Every mark in the final run is cut, and the lines take their place.
    QTest::newRow("a final run of marks is replaced by the lines")
        << true << QByteArray("[a]\r\n\x1A\x1A\x1A") << section << QByteArray("[a]\r\n") + sectionBytes;
    // Only marks at the very end mark it: a byte 26 with text after it is part of that text.
    QTest::newRow("a mark inside a value is kept with all after it")
        << true << QByteArray("[b]\r\nv=a\x1A" "b\r\nlast=important\r\n") << section
        << QByteArray("[b]\r\nv=a\x1A" "b\r\nlast=important\r\n") + sectionBytes;
    // Only the last mark has nothing after it, so only that mark is cut.
    QTest::newRow("marks before the final ones are kept")
        << true << QByteArray("[a]\r\n\x1Apad\x1Amore\r\n\x1A") << section
        << QByteArray("[a]\r\n\x1Apad\x1Amore\r\n") + sectionBytes;
    // A file of two marks and nothing else has only final marks, so just the lines remain.
    QTest::newRow("a file of marks only is emptied") << true << QByteArray("\x1A\x1A") << section << sectionBytes;
    // A leading mark followed by text is not final, so it stays.
    QTest::newRow("mark at the file's first byte is kept")
        << true << QByteArray("\x1A[a]\r\n") << section << QByteArray("\x1A[a]\r\n") + sectionBytes;
    // All 5000 final marks are cut, however the file is read.
    QTest::newRow("a run of marks longer than a block is cut whole")
        << true << QByteArray("[a]\r\n") + repeated('\x1A', 5000) << section << QByteArray("[a]\r\n") + sectionBytes;
    // A line break goes first when the file lacks one at its end, so that no line is continued.
    QTest::newRow("last line without a break gets one first")
        << true << QByteArray("[a]\r\nk=v") << QByteArrayList{"w=1"} << QByteArray("[a]\r\nk=v\r\nw=1\r\n");
    QTest::newRow("text before a final mark gets a break first")
        << true << QByteArray("[a]\r\nlast=1\x1A") << QByteArrayList{"[new]"}
        << QByteArray("[a]\r\nlast=1\r\n[new]\r\n");
    // The existing LF counts as a line end, so nothing goes before w=1, yet the new line still
    // ends in CR LF. The result mixes both kinds of break.
    QTest::newRow("a bare line feed at the end is a line break")
        << true << QByteArray("[a]\nk=v\n") << QByteArrayList{"w=1"} << QByteArray("[a]\nk=v\nw=1\r\n");
    // A final bare CR counts as a line end in the same way.
    QTest::newRow("a bare carriage return at the end is a line break")
        << true << QByteArray("[a]\rk=v\r") << QByteArrayList{"w=1"} << QByteArray("[a]\rk=v\rw=1\r\n");
    QTest::newRow("no lines add no line break") << true << QByteArray("[a]\r\nk=v") << QByteArrayList()
                                                << QByteArray("[a]\r\nk=v");
    // The NUL byte and the CR CR LF stay exactly as they were.
    QTest::newRow("other bytes of the file are not translated")
        << true << QByteArray("[a]\nk=") + '\0' + "v\r\r\n" << QByteArrayList{"w"}
        << QByteArray("[a]\nk=") + '\0' + "v\r\r\nw\r\n";
    // Each empty line becomes just CR LF: the three lines give \r\n, k=v\r\n and \r\n.
    QTest::newRow("empty lines become bare line breaks")
        << false << QByteArray() << QByteArrayList{"", "k=v", ""} << QByteArray("\r\nk=v\r\n\r\n");
    // The lines come as UTF-8 and must be re-encoded in the file's own UTF-16 byte order.
    const QByteArrayList utf8Section{"[\xC3\xA4]", "k=\xF0\x9F\x98\x80"};
    QTest::newRow("utf-16le file, CR LF: the lines in UTF-16LE")
        << true << utf16("[a]\r\n", true) << utf8Section << utf16("[a]\r\n[ä]\r\nk=\xF0\x9F\x98\x80\r\n", true);
    // A UTF-16BE file keeps its LF breaks, but the new lines still end in CR LF.
    QTest::newRow("utf-16be file, LF: the lines in UTF-16BE with CR LF")
        << true << utf16("[a]\n", false) << utf8Section << utf16("[a]\n[ä]\r\nk=\xF0\x9F\x98\x80\r\n", false);
    QTest::newRow("utf-16le file without a final break gets one first")
        << true << utf16("[a]\r\nk=v", true) << QByteArrayList{"w=1"} << utf16("[a]\r\nk=v\r\nw=1\r\n", true);
    // A file holding only its byte-order mark, as the row name says, gets the lines right after
    // it.
    QTest::newRow("utf-16be file of its mark only") << true << utf16("", false) << QByteArrayList{"[b]"}
                                                    << utf16("[b]\r\n", false);
    // U+001A ends in byte 26 in big-endian order: a character, no end-of-file mark.
    QTest::newRow("utf-16be file ending in U+001A keeps it")
        << true << utf16("[a]\r\nk=\x1A", false) << QByteArrayList{"w=1"}
        << utf16("[a]\r\nk=\x1A\r\nw=1\r\n", false);
    // A UTF-8 file with its mark is handled as plain bytes, so the lines are appended exactly as
    // given.
    QTest::newRow("utf-8 bytes pass unchanged")
        << true << QByteArray("\xEF\xBB\xBF[a]\r\n") << QByteArrayList{"[\xC3\xA4]", "k=\xE2\x82\xAC\xF0\x9F\x98\x80"}
        << QByteArray("\xEF\xBB\xBF[a]\r\n[\xC3\xA4]\r\nk=\xE2\x82\xAC\xF0\x9F\x98\x80\r\n");
}

void tst_TextFiles::appendPutsLinesAtTheEnd()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("other.ini");
    // Rows with exists set to false start with no file, so the call has to create it.
    if (exists)
        QVERIFY(writeBytes(path, before));

    appendToTextFile(lines, path);

    // The file must exist afterwards even when no lines were given.
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(readBytes(path), after);
}

void tst_TextFiles::appendingTwiceAddsTheLinesAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("other.ini");

    appendToTextFile({"[db]", "host=x"}, path);
    appendToTextFile({"[db]", "host=x"}, path);

    // Appending does not look for lines already in the file, so the same section appears twice.
    QCOMPARE(readBytes(path), QByteArray("[db]\r\nhost=x\r\n[db]\r\nhost=x\r\n"));
}

void tst_TextFiles::textOfAnotherEncodingIsRefused_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("reason");
    // UTF-16 with a mark but an odd byte count cannot consist of whole 16-bit units.
    QTest::newRow("UTF-16 of an odd size") << utf16("[a]\r\n", true) + 'x'
                                           << "not valid UTF-16 text: an odd number of bytes";
    QTest::newRow("UTF-32LE") << utf32("[a]\r\n", true) << "UTF-32 text, which Quelmark does not write";
    QTest::newRow("UTF-16LE without a mark") << unmarkedUtf16("[a]\r\n", true)
                                             << "UTF-16 text without a byte-order mark, which Quelmark does not write";
}

void tst_TextFiles::textOfAnotherEncodingIsRefused()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("other.ini");
    QVERIFY(writeBytes(path, before));

    QString message;
    QString why;
    // A refusal throws WriteError, whose what() and reason() are compared separately.
    try {
        appendToTextFile({"[db]"}, path);
    } catch (const WriteError &error) {
        message = QString::fromUtf8(error.what());
        why = QString::fromUtf8(error.reason());
    }
    // The message stays as it always was; the reason goes apart, for the error box's second line.
    QCOMPARE(message, "Unable to write to " + path);
    QCOMPARE(why, reason);
    // A refused file keeps every byte it had.
    QCOMPARE(readBytes(path), before);
}

void tst_TextFiles::createdFileFollowsTheUmask()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("other.ini");

    // The umask is process-wide, so it is set just around the call and restored straight after.
    const mode_t oldMask = ::umask(027);
    appendToTextFile({"[db]"}, path);
    ::umask(oldMask);

    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Masking with 07777 drops the file-type bits. With mask 027, the file must end up 0640: no
    // group write, no access for others and no execute bits.
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
}

void tst_TextFiles::unusablePathFailsWithItsMessage_data()
{
    QTest::addColumn<QString>("path"); // <dir> stands for the fixture's folder
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // The code decides the message: 3 for a path whose folder part is unusable, 5 for refused
    // access, 2 for a missing file.
    QTest::newRow("folder that does not exist") << "<dir>/missing/new.ini" << 3 << "Invalid filename";
    QTest::newRow("parent is a regular file") << "<dir>/file.ini/new.ini" << 3 << "Invalid filename";
    QTest::newRow("empty path") << "" << 3 << "Invalid filename";
    // 300 characters exceed the 255-byte name limit of common Linux file systems.
    QTest::newRow("name too long") << "<dir>/" + QString(300, u'n') << 3 << "Invalid filename";
    QTest::newRow("name with a nul character") << QStringLiteral("<dir>/a") + QChar(0) + "b.ini" << 3
                                               << "Invalid filename";
    QTest::newRow("path is a folder") << "<dir>/folder" << 5 << "File access denied";
    // The dangling link gives code 2, even though its target's folder is missing, unlike the row
    // that names a missing folder directly.
    QTest::newRow("link to nowhere") << "<dir>/dangling.ini" << 2 << "File not found";
}

void tst_TextFiles::unusablePathFailsWithItsMessage()
{
    QFETCH(QString, path);
    QFETCH(int, code);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath("file.ini"), "[a]\r\n\x1A"));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(QFile::link(dir.filePath("missing/target.ini"), dir.filePath("dangling.ini")));
    // Taken once the fixture is built, so any entry a failed call creates, changes or removes
    // shows up in the comparison.
    const QByteArray before = snapshot(dir.path());
    // All rows share one fixture, and the placeholder is replaced by the real folder here.
    path.replace("<dir>", dir.path());

    try {
        appendToTextFile({"[db]"}, path);
        QFAIL("no InOutError");
    } catch (const InOutError &error) {
        QCOMPARE(error.code(), code);
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
    QCOMPARE(snapshot(dir.path()), before);
}

void tst_TextFiles::refusedFileIsLeftAsItWas_data()
{
    QTest::addColumn<Refusal>("refusal");

    QTest::newRow("locked by another writer") << Refusal::LockedByAnotherWriter;
    QTest::newRow("read-only mode") << Refusal::ReadOnlyMode;
}

void tst_TextFiles::refusedFileIsLeftAsItWas()
{
    QFETCH(Refusal, refusal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("other.ini");
    const QByteArray before("[a]\r\nk=v\r\n\x1A");
    QVERIFY(writeBytes(path, before));

    int other = -1;
    if (refusal == Refusal::LockedByAnotherWriter) {
        // A separate open file holds an exclusive flock across the whole call, so the lock never
        // frees and the append must give code 5. LOCK_NB makes the setup fail at once instead of
        // waiting.
        other = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY2(other >= 0, std::strerror(errno));
        QVERIFY2(::flock(other, LOCK_EX | LOCK_NB) == 0, std::strerror(errno));
    } else {
        // Root is not stopped by permission bits, so this row cannot fail when run as root.
        if (::geteuid() == 0)
            QSKIP("root writes to a mode 0444 file anyway; the lock row covers error 5");
        // Mode 0444 means readable by all and writable by none.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    try {
        appendToTextFile({"[db]"}, path);
        QFAIL("no InOutError");
    } catch (const InOutError &error) {
        QCOMPARE(error.code(), 5);
        QCOMPARE(QByteArray(error.what()), QByteArray("File access denied"));
    }
    // Closed only after the call, so the lock lasts through all of it.
    if (other >= 0)
        ::close(other);
    QCOMPARE(readBytes(path), before);
}

void tst_TextFiles::appendWaitsForAnotherWriter_data()
{
    QTest::addColumn<QByteArray>("otherVersion"); // null: the other writer changes nothing
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("the other changes nothing") << QByteArray() << QByteArray("[a]\r\nk=v\r\n[db]\r\n");
    QTest::newRow("the other renames a new version over it")
        << QByteArray("[a]\r\nk=w\r\n") << QByteArray("[a]\r\nk=w\r\n[db]\r\n");
}

void tst_TextFiles::appendWaitsForAnotherWriter()
{
    QFETCH(QByteArray, otherVersion);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("other.ini");
    const QByteArray before("[a]\r\nk=v\r\n");
    QVERIFY(writeBytes(path, before));

    // Holds the file's lock for 300 ms. In the second row it also renames a new version over the
    // path.
    LockHolder other(path, std::chrono::milliseconds(300),
                     otherVersion.isNull() ? LockHolder::Change() : LockHolder::renameOver(path, otherVersion));
    QVERIFY(other.holds());
    other.release();
    try {
        appendToTextFile({"[db]"}, path);
    } catch (const InOutError &error) {
        QFAIL(error.what());
    }
    QCOMPARE(other.finish(), before); // nothing was written while the other held the lock
    // The line lands after whatever the file holds once the lock is free, so it follows k=w when
    // the other writer renamed its version over the path.
    QCOMPARE(readBytes(path), after);
}

void tst_TextFiles::linkInStickyFolder_data()
{
    QTest::addColumn<bool>("linkOfNobody");
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<bool>("followed");

    // Each case runs twice: once with the link naming the file and once with it naming a folder on
    // the path. The %s keeps the row names distinct.
    for (const bool asFolder : { false, true }) {
        const char *const what = asFolder ? ", a folder of the path" : "";
        QTest::addRow("another's link in a sticky shared folder is refused%s", what) << true << asFolder << false;
        QTest::addRow("the caller's own link is followed%s", what) << false << asFolder << true;
    }
}

void tst_TextFiles::linkInStickyFolder()
{
    QFETCH(bool, linkOfNobody);
    QFETCH(bool, asFolder);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("giving a link to nobody needs root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shared = dir.filePath("shared");
    QVERIFY(QDir(dir.path()).mkdir("shared"));
    QVERIFY(QDir(dir.path()).mkdir("private"));
    // Mode 01777 makes the folder writable by everyone and sets the sticky bit.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QString target = dir.filePath("private/passwd");
    const QByteArray before("root:x:0:0::/root:/bin/sh\n");
    QVERIFY(writeBytes(target, before));
    // The link stands for the file, or for the folder it is in.
    const QByteArray link = QFile::encodeName(shared + (asFolder ? "/cfg" : "/other.ini"));
    QVERIFY(::symlink(QFile::encodeName(asFolder ? dir.filePath("private") : target).constData(), link.constData()) == 0);
    // uid and gid 65534 make the link belong to a user other than the root running the test.
    const uid_t nobody = 65534;
    if (linkOfNobody)
        QVERIFY(::lchown(link.constData(), nobody, nobody) == 0);

    QString seen = "ok";
    try {
        // With asFolder, the path runs through the link as a folder, shared/cfg/passwd, and so
        // reaches private/passwd.
        appendToTextFile({"evil::0:0::/:/bin/sh"}, QFile::decodeName(link) + (asFolder ? "/passwd" : ""));
    } catch (const InOutError &error) {
        seen = QString::number(error.code()) + ' ' + QString::fromUtf8(error.what());
    }
    // A refused link gives code 5 and leaves the target's bytes alone. The caller's own link lets
    // the line land in the target, ending in CR LF.
    QCOMPARE(seen, followed ? QString("ok") : QString("5 File access denied"));
    QCOMPARE(readBytes(target), followed ? before + "evil::0:0::/:/bin/sh\r\n" : before);
}

void tst_TextFiles::failedWriteLeavesTargetAsItWas_data()
{
    QTest::addColumn<Shortage>("shortage");
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QString>("message");

    // The final marks are cut before writing, and a missing final line break is written first:
    // the mend must undo both.
    const QByteArray marked("[a]\r\nk=v\r\n\x1A\x1A");
    // Byte 26 followed by b is not a final mark, so nothing is cut, but a line break has to go
    // first.
    const QByteArray unterminated("[a]\r\nk=v\x1A" "b");
    // 27 and 112 are the codes for the file-size and full-disk failures;
    // errnoMapsOntoTheMessageTable checks the same codes.
    QTest::newRow("file size limit: marks come back") << Shortage::FileSizeLimit << marked << "I/O error 27";
    QTest::newRow("file size limit: no line break is left")
        << Shortage::FileSizeLimit << unterminated << "I/O error 27";
    QTest::newRow("file size limit: created file is removed") << Shortage::FileSizeLimit << QByteArray()
                                                              << "I/O error 27";
    QTest::newRow("full disk: marks come back") << Shortage::FullDisk << marked << "I/O error 112";
    QTest::newRow("full disk: no line break is left") << Shortage::FullDisk << unterminated << "I/O error 112";
    QTest::newRow("full disk: created file is removed") << Shortage::FullDisk << QByteArray() << "I/O error 112";
}

void tst_TextFiles::failedWriteLeavesTargetAsItWas()
{
    QFETCH(Shortage, shortage);
    QFETCH(QByteArray, before);
    QFETCH(QString, message);
    // A null before means there is no file beforehand.
    const bool exists = !before.isNull();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("disk");
    QVERIFY(QDir(dir.path()).mkdir("disk"));
    // Declared after dir so it is destroyed first: the tmpfs is unmounted before the temporary
    // folder is removed.
    std::optional<SmallDisk> disk;
    if (shortage == Shortage::FullDisk) {
        disk.emplace(folder);
        if (!disk->mounted())
            QSKIP(disk->why().constData());
    }
    const QString path = folder + "/other.ini";
    if (exists)
        QVERIFY(writeBytes(path, before));
    // Larger than the 64 KiB disk, and written in part before the failure.
    const QByteArrayList lines(2000, "key=" + repeated('v', 60));

    QString seen;
    {
        // The cap lives only inside this block, so whatever the process writes after the call is
        // not limited.
        std::optional<FileSizeCap> cap;
        if (shortage == Shortage::FileSizeLimit) {
            // Allowing 40 bytes beyond the original size lets part of the append land before a
            // write fails with EFBIG. With no file beforehand the cap is 40.
            cap.emplace(before.size() + 40);
            QVERIFY(cap->ok());
        }
        try {
            appendToTextFile(lines, path);
            seen = "no InOutError";
        } catch (const InOutError &error) {
            seen = QString::fromUtf8(error.what());
        }
    }
    QCOMPARE(seen, message);
    // The mend must restore the original bytes, or remove the file the call created.
    if (exists)
        QCOMPARE(readBytes(path), before);
    else
        QVERIFY(!QFileInfo::exists(path));
}

void tst_TextFiles::errnoMapsOntoTheMessageTable_data()
{
    QTest::addColumn<int>("errnoValue");
    QTest::addColumn<MissingPart>("missing");
    QTest::addColumn<QByteArray>("message");

    // ENOENT depends on which part is missing: a missing file reads File not found, while a
    // missing folder reads Invalid filename.
    QTest::newRow("missing file") << ENOENT << MissingPart::File << QByteArray("File not found");
    QTest::newRow("missing folder") << ENOENT << MissingPart::Folder << QByteArray("Invalid filename");
    QTest::newRow("not a folder") << ENOTDIR << MissingPart::Folder << QByteArray("Invalid filename");
    QTest::newRow("name too long") << ENAMETOOLONG << MissingPart::Folder << QByteArray("Invalid filename");
    QTest::newRow("invalid name") << EINVAL << MissingPart::Folder << QByteArray("Invalid filename");
    QTest::newRow("process out of descriptors") << EMFILE << MissingPart::Folder << QByteArray("Too many open files");
    QTest::newRow("system out of descriptors") << ENFILE << MissingPart::Folder << QByteArray("Too many open files");
    QTest::newRow("no permission") << EACCES << MissingPart::Folder << QByteArray("File access denied");
    QTest::newRow("not permitted") << EPERM << MissingPart::Folder << QByteArray("File access denied");
    QTest::newRow("read-only file system") << EROFS << MissingPart::Folder << QByteArray("File access denied");
    QTest::newRow("is a folder") << EISDIR << MissingPart::Folder << QByteArray("File access denied");
    QTest::newRow("running program") << ETXTBSY << MissingPart::Folder << QByteArray("File access denied");
    QTest::newRow("disk full") << ENOSPC << MissingPart::Folder << QByteArray("I/O error 112");
    QTest::newRow("quota exceeded") << EDQUOT << MissingPart::Folder << QByteArray("I/O error 112");
    // EIO gets its own code, 1117, rather than the access-denied message.
    QTest::newRow("device error is not access denied") << EIO << MissingPart::Folder << QByteArray("I/O error 1117");
    QTest::newRow("file too large") << EFBIG << MissingPart::Folder << QByteArray("I/O error 27");
    QTest::newRow("too many links") << ELOOP << MissingPart::Folder << QByteArray("I/O error 40");
}

void tst_TextFiles::errnoMapsOntoTheMessageTable()
{
    QFETCH(int, errnoValue);
    QFETCH(MissingPart, missing);
    QFETCH(QByteArray, message);

    // Goes through the code alone: inOutErrorCode turns errno and the missing part into a code,
    // and an InOutError built from that code gives the message.
    QCOMPARE(QByteArray(InOutError(inOutErrorCode(errnoValue, missing)).what()), message);
}

// Creates no application object, since these tests use no widgets and no event loop.
QTEST_APPLESS_MAIN(tst_TextFiles)
#include "tst_textfiles.moc"
