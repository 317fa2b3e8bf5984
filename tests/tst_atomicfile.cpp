/*
 * Tests the atomic file writer where rewriting a file goes wrong: full disks, permissions, ACLs
 * and extended attributes, hard links, symbolic links in shared folders, writers killed midway,
 * and other processes that change the file without a lock. Helpers fork children that write to the
 * file at chosen or random moments, or run an operation as user nobody. Another helper mounts a
 * small ext2 disk in a private mount namespace, and others turn short text plans into the pieces
 * and splices the writer takes. Rows that need root are skipped without it. Most tests end by
 * checking that no staging file or recovery copy is left.
 */
#include "AsNobody.h"
#include "AtomicFile.h"
#include "FileBytes.h"
#include "FileContents.h"
#include "FileIdentity.h"
#include "FileLock.h"
#include "IniError.h"
#include "IniText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The path in the local 8-bit encoding that the system calls take.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QStringList entriesOf(const QString &folder)
{
    // Hidden entries are listed too, so a leftover such as ".f.ini.quelmark-new" counts. They are
    // sorted by name, so comparisons with a literal list depend on its order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// "ok", or the error's text with its reason, as the tool prints it.
QString outcome(const std::function<void()> &operation)
{
    try {
        operation();
        return QStringLiteral("ok");
    } catch (const WriteError &error) {
        // The same form as the tests' expected strings, as "Unable to write to PATH (Permission
        // denied)".
        return QString::fromUtf8(error.what()) + " (" + QString::fromStdString(error.reason()) + ')';
    } catch (const std::exception &error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
}

// The outcome of the operation run as user nobody in a child process; cacheHome, when given,
// is its cache folder.
QString outcomeAsNobody(const std::function<void()> &operation, const QString &cacheHome = QString())
{
    return textAsNobody([&] {
        // Set inside the operation, so that it takes effect where the operation runs.
        if (!cacheHome.isEmpty())
            ::setenv("XDG_CACHE_HOME", encoded(cacheHome).constData(), 1);
        return outcome(operation);
    });
}

// Every extended attribute of the file, the ACL's included, by name.
std::map<QByteArray, QByteArray> xattrsOf(const QString &path)
{
    std::map<QByteArray, QByteArray> all;
    // Names come back separated by NUL bytes in one 64 KiB buffer. A failed call returns -1, which
    // the clamp turns into no names and an empty map. The final NUL leaves an empty last name,
    // which is skipped.
    QByteArray names(65536, '\0');
    const ssize_t length = ::llistxattr(encoded(path).constData(), names.data(), size_t(names.size()));
    for (const QByteArray &name : names.left(qMax<ssize_t>(length, 0)).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        // The l variants read the link itself, not its target. A value that cannot be read is
        // still recorded, so a change in it still shows in the comparison.
        const ssize_t size = ::lgetxattr(encoded(path).constData(), name.constData(), value.data(), size_t(value.size()));
        all[name] = size < 0 ? QByteArray("<unreadable>") : value.left(size);
    }
    return all;
}

// Runs a helper program; its standard output, or nothing when it failed.
std::optional<QByteArray> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A timeout after 30 s, a crash and a nonzero exit code all count as failure.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QByteArray aclOf(const QString &path)
{
    // -c leaves out the header naming the file and its owners, so two results compare only the
    // entries.
    return run("getfacl", { "-c", "-p", path }).value_or("<getfacl failed>");
}

// Gives this process mounts of its own, once, so that no mount outlives the test; why not where
// it cannot.
QByteArray privateMounts()
{
    // Static, so the namespace is made on the first call only. unshare gives this process its own
    // mount table, and marking / recursively private keeps later mounts from showing outside it.
    // The result is empty when both calls worked; otherwise it holds errno from the call that
    // failed.
    static const QByteArray why =
        ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        ? QByteArray()
        : QByteArray("no private mount namespace: ") + std::strerror(errno);
    return why;
}

// A 1 MiB ext2 file system (which has no fallocate) mounted on folder, in a mount namespace of
// this process alone, so that no mount outlives the test.
class Ext2Disk
{
public:
    explicit Ext2Disk(const QString &image, const QString &folder)
        : m_folder(folder)
    {
        // Each failure leaves m_mounted false and a reason in m_why, which the test passes to
        // QSKIP.
        m_why = privateMounts();
        if (!m_why.isEmpty())
            return;
        // mkfs.ext2 often lies in a system folder that is not on PATH.
        if (QStandardPaths::findExecutable("mkfs.ext2").isEmpty()
            && QStandardPaths::findExecutable("mkfs.ext2", { "/sbin", "/usr/sbin" }).isEmpty()) {
            m_why = "mkfs.ext2 is not installed (package e2fsprogs)";
            return;
        }
        // -F lets mkfs write a plain image file. -m 0 reserves no blocks for root, so nobody can
        // fill the disk as far as root could.
        if (!QDir().mkpath(folder) || !run("mkfs.ext2", { "-q", "-F", "-m", "0", image, "1024" })) {
            m_why = "mkfs.ext2 failed";
            return;
        }
        QProcess mount;
        mount.start("mount", { "-o", "loop", image, folder });
        mount.waitForFinished(30000);
        if (mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
            m_why = "cannot mount a loop device: " + mount.readAllStandardError().trimmed();
            return;
        }
        m_mounted = true;
    }
    ~Ext2Disk()
    {
        // MNT_DETACH unmounts even while a file on the disk is still open.
        if (m_mounted)
            ::umount2(encoded(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const QByteArray &why() const { return m_why; }

    // Writes a file of blocks until the disk takes no more.
    bool fill() const
    {
        const int fd = ::open(encoded(m_folder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const QByteArray block(1024, 'f');
        while (fd >= 0 && ::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        // errno is read right after the loop of whole blocks, before the single-byte writes can
        // change it; ENOSPC tells a full disk from any other failure.
        const bool full = errno == ENOSPC;
        // Single bytes then take whatever room whole blocks could not.
        while (fd >= 0 && ::write(fd, block.constData(), 1) > 0) {
        }
        ::close(fd);
        return full;
    }

private:
    QString m_folder;
    QByteArray m_why;
    bool m_mounted = false;
};

// One section per count, with CRLF lines and the given value in the first section only: iniOf(2,
// "x") is "[s0]\r\nk=x\r\n[s1]\r\nk=1\r\n". The large counts in the tests make files of megabytes.
QByteArray iniOf(int sections, const QByteArray &firstValue)
{
    QByteArray bytes = "[s0]\r\nk=" + firstValue + "\r\n";
    for (int i = 1; i < sections; ++i)
        bytes += "[s" + QByteArray::number(i) + "]\r\nk=" + QByteArray::number(i) + "\r\n";
    return bytes;
}

// The pieces a plan would hand the writer: "@from-to" is the run [from, to) of bytes, any
// other word is new text, kept alive in texts.
std::vector<std::string_view> piecesOf(const QStringList &plan, const QByteArray &bytes, QByteArrayList &texts)
{
    std::vector<std::string_view> pieces;
    // On "[a]\nk=1\n", "@0-4" is a view of "[a]\n" inside bytes, and "k=9\n" is copied into texts
    // and viewed there. The views stay valid only while bytes and texts live unchanged.
    for (const QString &word : plan) {
        if (word.startsWith('@')) {
            const QStringList range = word.mid(1).split('-');
            const std::size_t from = range[0].toULongLong();
            pieces.push_back(IniText::bytesOf(bytes).substr(from, range[1].toULongLong() - from));
        } else {
            texts.append(word.toUtf8());
            pieces.push_back(IniText::bytesOf(texts.last()));
        }
    }
    return pieces;
}

// The splices a plan makes of a file: "from-to=text" gives the bytes [from, to) the text.
std::vector<ByteSplice> splicesOf(const QStringList &plan)
{
    std::vector<ByteSplice> splices;
    for (const QString &word : plan) {
        // The split is at the first '=', so the text may contain more: "4-8=k=9\n" puts "k=9\n" in
        // place of bytes 4 to 8, and "0-0=x" inserts x at the start.
        const qsizetype equals = word.indexOf('=');
        const QStringList range = word.left(equals).split('-');
        splices.push_back(ByteSplice{ range[0].toLongLong(), range[1].toLongLong(), word.mid(equals + 1).toStdString() });
    }
    return splices;
}

QByteArray joined(const std::vector<std::string_view> &pieces)
{
    // The bytes that a write of these pieces should leave in the file.
    QByteArray all;
    for (const std::string_view piece : pieces)
        all.append(piece.data(), qsizetype(piece.size()));
    return all;
}

// Overwrites the file in place from a second process, which takes no lock.
bool overwriteInPlace(const QString &path, const QByteArray &bytes, off_t offset)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // No O_CREAT or O_TRUNC: the bytes overwrite at the offset and the size stays when they
        // fit. The exit code reports the result.
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset) == bytes.size();
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    // True only for a child that ran and exited with 0.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A second process that, each time it is told to, waits a moment of its own (below the bound it
// is given) and then overwrites 8 bytes of the file in place, taking no lock, at offset 0 or at
// a random one below randomBelow.
class InPlaceStriker
{
public:
    InPlaceStriker(const QString &path, int randomBelow)
    {
        // go carries each wait bound to the child; struck carries back the inode it hit.
        int go[2];
        int struck[2];
        // On failure m_child stays -1, so started() is false.
        if (::pipe(go) != 0 || ::pipe(struck) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(go[1]);
            ::close(struck[0]);
            // Never returns: the child leaves through _exit.
            strikeOnEachGo(path, randomBelow, go[0], struck[1]);
        }
        // Each end in one process only: a closed end then ends the other's wait.
        ::close(go[0]);
        ::close(struck[1]);
        m_go = go[1];
        m_struck = struck[0];
    }
    // Closing the go end ends the child's read loop, so the waitpid that follows does not wait
    // forever.
    ~InPlaceStriker()
    {
        ::close(m_go);
        ::close(m_struck);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }
    InPlaceStriker(const InPlaceStriker &) = delete;
    InPlaceStriker &operator=(const InPlaceStriker &) = delete;

    bool started() const { return m_child > 0; }
    bool go(int waitBelowMicroseconds = 8000)
    {
        // Each go must be matched by one struckInode, which reads the answer to it.
        return ::write(m_go, &waitBelowMicroseconds, sizeof waitBelowMicroseconds) == sizeof waitBelowMicroseconds;
    }
    // The inode the last strike hit; 0 when the process failed.
    quint64 struckInode()
    {
        ino_t inode = 0;
        // Blocks until the child has struck. A child that exited has closed its end, and the read
        // then yields no inode.
        return ::read(m_struck, &inode, sizeof inode) == sizeof inode ? quint64(inode) : 0;
    }

private:
    [[noreturn]] static void strikeOnEachGo(const QString &path, int randomBelow, int go, int struck)
    {
        int waitBelow = 0;
        // Each strike waits 0 up to the bound in microseconds, below 8 ms by default; qMax keeps
        // the bound at least 1.
        while (::read(go, &waitBelow, sizeof waitBelow) == sizeof waitBelow) {
            ::usleep(useconds_t(QRandomGenerator::global()->bounded(qMax(waitBelow, 1))));
            struct stat written = {};
            const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CLOEXEC);
            // Both tests pass randomBelow 0, so every strike covers bytes 0 to 8, which is why
            // they expect "XXXXXXXX" at the start.
            const off_t at = randomBelow > 0 ? off_t(QRandomGenerator::global()->bounded(randomBelow)) : 0;
            // fstat on the open descriptor gives the inode actually written. This tells the test
            // whether the strike hit the file its write produced or another file.
            if (fd < 0 || ::pwrite(fd, "XXXXXXXX", 8, at) != 8 || ::fstat(fd, &written) != 0)
                ::_exit(1);
            ::close(fd);
            // Any failure ends the child, and the parent then reads no inode.
            if (::write(struck, &written.st_ino, sizeof written.st_ino) != sizeof written.st_ino)
                ::_exit(1);
        }
        ::_exit(0);
    }

    pid_t m_child = -1;
    int m_go = -1;
    int m_struck = -1;
};

} // namespace

class tst_AtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void inPlaceOnAFullDisk_data();
    void inPlaceOnAFullDisk();
    void metadataKept_data();
    void metadataKept();
    void fileWithoutWritePermissionRefused_data();
    void fileWithoutWritePermissionRefused();
    void linkInStickyFolder_data();
    void linkInStickyFolder();
    void killedWriterLeavesNoTrace_data();
    void killedWriterLeavesNoTrace();
    void recoveryCopyOnlyInFoldersOfTheUsersOwn_data();
    void recoveryCopyOnlyInFoldersOfTheUsersOwn();
    void changeDuringRecoveryCopyIsPlannedAgain_data();
    void changeDuringRecoveryCopyIsPlannedAgain();
    void keptRunsWritten_data();
    void keptRunsWritten();
    void fileChangedSinceReadWritesNothing_data();
    void fileChangedSinceReadWritesNothing();
    void newFileWhereOneCameWritesNothing();
    void fileChangedDuringCopyWritesNothing();
    void splicedWriteKeepsTheRest_data();
    void splicedWriteKeepsTheRest();
    void splicedWriteOfAChangedFileWritesNothing();
    void fileChangedDuringSplicedCopyWritesNothing();
};

void tst_AtomicFile::inPlaceOnAFullDisk_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("newValueSize");
    QTest::addColumn<bool>("written");

    // Growing by about 20000 bytes needs blocks that a full disk lacks. Shrinking the first value
    // from "1" to nothing needs none, so it succeeds even there.
    QTest::newRow("growing on a full disk fails, the file as it was") << true << 20000 << false;
    QTest::newRow("growing with room to spare") << false << 20000 << true;
    QTest::newRow("shrinking on a full disk") << true << 0 << true;
}

void tst_AtomicFile::inPlaceOnAFullDisk()
{
    QFETCH(bool, full);
    QFETCH(int, newValueSize);
    QFETCH(bool, written);
    // chown, mounting and running a child as nobody all need root.
    if (::geteuid() != 0)
        QSKIP("mounting a file system and acting as nobody need root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // So that nobody can pass through the temporary folder to the disk below it.
    QVERIFY(::chmod(encoded(dir.path()).constData(), 0755) == 0);
    Ext2Disk disk(dir.filePath("disk.img"), dir.filePath("disk"));
    if (!disk.mounted())
        QSKIP(disk.why().constData());
    // The folder takes no new file from nobody, who may write the file itself: in place it is.
    const QString folder = dir.filePath("disk/readonly");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + "/f.ini";
    const QByteArray before = iniOf(999, "1");
    QVERIFY(writeBytes(path, before));
    // Nobody owns the file and may write it but cannot add to the folder, so the write can only go
    // in place.
    QVERIFY(::chown(encoded(path).constData(), NobodyId, NobodyId) == 0);
    const QString cache = dir.filePath("cache");
    QVERIFY(QDir().mkdir(cache));
    // A cache folder of nobody's own, where the recovery copy may go.
    QVERIFY(::chown(encoded(cache).constData(), NobodyId, NobodyId) == 0);
    if (full)
        QVERIFY(disk.fill());
    // The same inode after the write, in every row, shows the file was rewritten and not replaced.
    const ino_t inode = statOf(path).st_ino;

    const QByteArray after = iniOf(999, QByteArray(newValueSize, 'v'));
    const QString result = outcomeAsNobody([&] { AtomicFile::write(IniText::nativePath(path), IniText::bytesOf(after)); }, cache);

    QCOMPARE(result, written ? QString("ok") : "Unable to write to " + path + " (No space left on device)");
    QCOMPARE(contentsOf(path), written ? after : before);
    QCOMPARE(statOf(path).st_ino, inode);
    QCOMPARE(entriesOf(folder), QStringList{ "f.ini" });
    // The recovery copy lasts only while the file is being rewritten.
    QCOMPARE(entriesOf(cache + "/quelmark"), QStringList());
}

void tst_AtomicFile::metadataKept_data()
{
    QTest::addColumn<QString>("setup"); // run on the file as: setfacl ARGS, setfattr ARGS, or "link"
    QTest::addColumn<bool>("replaced"); // a new file took the name, or the old one was rewritten

    QTest::newRow("an ACL with a named user") << "setfacl -m u:nobody:rw" << true;
    QTest::newRow("an ACL whose group must not gain access") << "setfacl -m g::---,u:nobody:rw,m::rw" << true;
    QTest::newRow("a user attribute") << "setfattr -n user.origin -v imported" << true;
    QTest::newRow("a user attribute and an ACL") << "setfattr -n user.origin -v x;setfacl -m u:nobody:r" << true;
    // A second hard link keeps the inode: the file is rewritten in place, and the other name sees
    // the new bytes.
    QTest::newRow("a second hard link") << "link" << false;
}

void tst_AtomicFile::metadataKept()
{
    QFETCH(QString, setup);
    QFETCH(bool, replaced);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[a]\nk=1\n"));
    QVERIFY(::chmod(encoded(path).constData(), 0640) == 0);
    // As root the file is given to nobody, so a replacement must take on an owner other than the
    // writer's.
    if (::geteuid() == 0)
        QVERIFY(::chown(encoded(path).constData(), NobodyId, NobodyId) == 0);
    const QString secondName = dir.filePath("second.ini");
    // Steps are split on ';' and words on spaces; the first word is the program and the path goes
    // last, as in "setfacl -m u:nobody:rw PATH".
    for (const QString &step : setup.split(';')) {
        QStringList words = step.split(' ');
        const QString program = words.takeFirst();
        if (program == "link") {
            QVERIFY(::link(encoded(path).constData(), encoded(secondName).constData()) == 0);
            continue;
        }
        if (QStandardPaths::findExecutable(program).isEmpty())
            QSKIP(qPrintable(program + " is not installed (packages acl and attr)"));
        QProcess process;
        process.start(program, words << path);
        QVERIFY(process.waitForFinished(30000));
        if (process.exitCode() != 0) {
            const QByteArray error = process.readAllStandardError();
            // A file system without extended attributes skips the row instead of failing it.
            if (error.contains("not supported"))
                QSKIP(qPrintable("no extended attributes on this file system: " + error));
            QFAIL(error.constData());
        }
    }
    const struct stat before = statOf(path);
    const std::map<QByteArray, QByteArray> attributes = xattrsOf(path);
    const QByteArray acl = aclOf(path);

    const QString cache = dir.filePath("cache");
    // The user's cache setting is saved and put back, so only this write uses the test's cache.
    const std::optional<QByteArray> userCache =
        qEnvironmentVariableIsSet("XDG_CACHE_HOME") ? std::optional(qgetenv("XDG_CACHE_HOME")) : std::nullopt;
    qputenv("XDG_CACHE_HOME", encoded(cache));
    const QString result = outcome([&] { AtomicFile::write(IniText::nativePath(path), "[a]\nk=2\n"); });
    if (userCache)
        qputenv("XDG_CACHE_HOME", *userCache);
    else
        qunsetenv("XDG_CACHE_HOME");
    QCOMPARE(result, QString("ok"));

    const struct stat after = statOf(path);
    QCOMPARE(contentsOf(path), QByteArray("[a]\nk=2\n"));
    // Rows that replace the file get a new inode; the link row keeps it.
    QCOMPARE(after.st_ino != before.st_ino, replaced);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(aclOf(path), acl);
    // Compared by name and value, the ACL's own attributes included.
    QVERIFY(xattrsOf(path) == attributes);
    if (setup == "link") {
        QCOMPARE(after.st_nlink, nlink_t(2));
        QCOMPARE(contentsOf(secondName), QByteArray("[a]\nk=2\n"));
    }
    QCOMPARE(entriesOf(cache + "/quelmark"), QStringList());
    // Only the in-place rewrite of the link row made the cache folder. The other rows leave
    // nothing beside the file.
    const QStringList expected = setup == "link" ? QStringList{ "cache", "f.ini", "second.ini" } : QStringList{ "f.ini" };
    QCOMPARE(entriesOf(dir.path()), expected);
}

void tst_AtomicFile::fileWithoutWritePermissionRefused_data()
{
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<int>("mode");

    // The folder takes new files from anyone, so a rename would succeed.
    QTest::newRow("another's file, not writable for the caller") << true << 0644;
    // Root may write a file of mode 0444 all the same, yet the writer is expected to refuse it.
    QTest::newRow("no write bit at all, refused for root too") << false << 0444;
}

void tst_AtomicFile::fileWithoutWritePermissionRefused()
{
    QFETCH(bool, asNobody);
    QFETCH(int, mode);
    if (::geteuid() != 0)
        QSKIP("the rows need a file of root's and a child acting as nobody");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(::chmod(encoded(dir.path()).constData(), 0777) == 0);
    const QString path = dir.filePath("f.ini");
    const QByteArray before("[a]\nk=1\n");
    QVERIFY(writeBytes(path, before));
    QVERIFY(::chmod(encoded(path).constData(), mode_t(mode)) == 0);
    const struct stat was = statOf(path);

    const auto write = [&] { AtomicFile::write(IniText::nativePath(path), "[a]\nk=2\n"); };
    const QString result = asNobody ? outcomeAsNobody(write) : outcome(write);

    QCOMPARE(result, "Unable to write to " + path + " (Permission denied)");
    const struct stat now = statOf(path);
    QCOMPARE(contentsOf(path), before);
    // Neither replaced nor given a staging file beside it.
    QCOMPARE(now.st_ino, was.st_ino);
    QCOMPARE(now.st_uid, was.st_uid);
    QCOMPARE(entriesOf(dir.path()), QStringList{ "f.ini" });
}

void tst_AtomicFile::linkInStickyFolder_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("folderOfNobody");
    QTest::addColumn<bool>("linkOfNobody");
    QTest::addColumn<bool>("followed");
    QTest::addColumn<bool>("asFolder");

    for (const bool asFolder : { false, true }) {
        const char *const what = asFolder ? ", a folder of the path" : "";
        // A link is refused only where the folder is sticky and writable by all and the link's
        // owner is neither the caller, root here, nor the folder's owner. Each row changes one of
        // these.
        QTest::addRow("another's link in a sticky shared folder is refused%s", what) << 01777 << false << true << false << asFolder;
        QTest::addRow("the caller's own link is followed%s", what) << 01777 << false << false << true << asFolder;
        QTest::addRow("the folder owner's link is followed%s", what) << 01777 << true << true << true << asFolder;
        QTest::addRow("another's link in a folder that is not sticky%s", what) << 0777 << false << true << true << asFolder;
        QTest::addRow("another's link in a sticky private folder%s", what) << 01755 << false << true << true << asFolder;
    }
}

void tst_AtomicFile::linkInStickyFolder()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderOfNobody);
    QFETCH(bool, linkOfNobody);
    QFETCH(bool, followed);
    QFETCH(bool, asFolder);
    if (::geteuid() != 0)
        QSKIP("giving a link to nobody needs root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shared = dir.filePath("shared");
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(QDir().mkdir(dir.filePath("private")));
    // The temporary folder is root's; folderOfNobody hands the shared folder to nobody.
    QVERIFY(::chmod(encoded(shared).constData(), mode_t(folderMode)) == 0);
    if (folderOfNobody)
        QVERIFY(::chown(encoded(shared).constData(), NobodyId, NobodyId) == 0);
    const QString target = dir.filePath("private/f.ini");
    const QByteArray before("[root]\nshell=/bin/sh\n");
    QVERIFY(writeBytes(target, before));
    // The link stands for the file, or for the folder it is in.
    const QString link = shared + (asFolder ? "/cfg" : "/f.ini");
    // The link points at the file or at the folder holding it; in the folder rows the path reaches
    // f.ini through the link.
    QVERIFY(::symlink(encoded(asFolder ? dir.filePath("private") : target).constData(), encoded(link).constData()) == 0);
    if (linkOfNobody)
        QVERIFY(::lchown(encoded(link).constData(), NobodyId, NobodyId) == 0);
    const QString path = asFolder ? link + "/f.ini" : link;

    const QByteArray after("[root]\nshell=/tmp/x\n");
    const QString result = outcome([&] { AtomicFile::write(IniText::nativePath(path), IniText::bytesOf(after)); });
    // Nor may a file be made through such a link.
    const QString created = outcome([&] { AtomicFile::write(IniText::nativePath(link + (asFolder ? "/new.ini" : ".new")), IniText::bytesOf(after)); });

    QCOMPARE(result, followed ? QString("ok") : "Unable to write to " + path + " (Permission denied)");
    QCOMPARE(contentsOf(target), followed ? after : before);
    // Writing through the link never gives the root-owned target a new owner.
    QCOMPARE(statOf(target).st_uid, uid_t(0));
    // The link itself is not replaced by a regular file.
    QVERIFY(S_ISLNK(statOf(link).st_mode));
    if (asFolder) {
        // The same outcome as for the existing file, apart from the name.
        QCOMPARE(created, QString(result).replace("f.ini", "new.ini"));
        QCOMPARE(QFileInfo::exists(dir.filePath("private/new.ini")), followed);
    }
}

void tst_AtomicFile::killedWriterLeavesNoTrace_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("replaced by rename") << "rename";
    QTest::newRow("rewritten in place, a second link") << "in place";
    QTest::newRow("made where no file was") << "new";
}

// Writers killed at random moments, as a user's kill or a crash would stop them. A file that was
// not there appears only complete; a replacement is complete or not there; what a writer killed
// just before its rename leaves under the staging name, and the recovery copies of in-place
// rewrites cut short, go with the next write of the file.
void tst_AtomicFile::killedWriterLeavesNoTrace()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("data");
    const QString cache = dir.filePath("cache");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QDir().mkdir(cache));
    // A cache folder only its owner can enter, where recovery copies may go.
    QVERIFY(::chmod(encoded(cache).constData(), 0700) == 0);
    const QString path = folder + "/f.ini";
    // Large enough that writing and syncing take most of the writer's time.
    const QByteArray first = iniOf(100000, "first");
    // The two contents differ in length, so a file cut short shows.
    const QByteArray second = iniOf(100000, "second, longer");
    if (how != "new")
        QVERIFY(writeBytes(path, first));
    // The second name keeps the file from being replaced: it is rewritten in place, where a kill
    // can tear it.
    if (how == "in place")
        QVERIFY(::link(encoded(path).constData(), encoded(dir.filePath("other-name.ini")).constData()) == 0);
    ::setenv("XDG_CACHE_HOME", encoded(cache).constData(), 1);
    // Each write holds the write lock, as the program's own writes would.
    const auto lockedWrite = [&](const QByteArray &bytes) {
        FileLock lock(IniText::nativePath(path), FileLock::Access::ReadOnly, FileLock::DanglingLink::Follow);
        lock.acquireForWriting();
        AtomicFile::write(IniText::nativePath(path), IniText::bytesOf(bytes));
    };

    int stagedLeftovers = 0;
    for (int run = 0; run < 40; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Writes forever, alternating contents. In the new row the file is deleted after each
            // write, so every write makes it again. A WriteError exits normally, and the
            // WIFSIGNALED check below turns that into a failure.
            for (int i = 0;; ++i) {
                try {
                    lockedWrite(i % 2 ? first : second);
                    if (how == "new")
                        ::unlink(encoded(path).constData());
                } catch (const WriteError &) {
                    ::_exit(1);
                }
            }
        }
        // The kill comes after a random 2 to 60 ms.
        QVERIFY(child > 0);
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(2000, 60000)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY2(WIFSIGNALED(status), "the writer stopped by itself");

        // Unless the file is rewritten in place, the name must hold a whole old or new content.
        // Any other entry must be the staging file, complete.
        for (const QString &entry : entriesOf(folder)) {
            const QByteArray left = contentsOf(folder + '/' + entry);
            if (entry == "f.ini" && how != "in place") {
                QVERIFY2(left == first || left == second, "a partial or empty file under the name");
                continue;
            }
            if (entry == "f.ini")
                continue;
            QCOMPARE(entry, QString(".f.ini.quelmark-new"));
            QVERIFY2(left == first || left == second, "a partial file left behind");
            ++stagedLeftovers;
        }
        // An in-place rewrite torn by the kill must have left its recovery copy; the other rows
        // never make one.
        if (how == "in place" && contentsOf(path) != first && contentsOf(path) != second) {
            // Torn by the kill in the middle of an in-place rewrite: the old bytes wait in the cache.
            QVERIFY2(!entriesOf(cache + "/quelmark").isEmpty(), "a torn file and no recovery copy");
        } else if (how != "in place") {
            QVERIFY2(entriesOf(cache + "/quelmark").isEmpty(), "a recovery copy without an in-place rewrite");
        }

        // The next write must clear the staging file and any recovery copy.
        lockedWrite(first);
        QCOMPARE(entriesOf(folder), QStringList{ "f.ini" });
        QCOMPARE(entriesOf(cache + "/quelmark"), QStringList());
        // So that the next child again writes where no file was.
        if (how == "new")
            QVERIFY(QFile::remove(path));
    }
    ::unsetenv("XDG_CACHE_HOME");
    qInfo("%d of 40 kills left a complete file under the staging name", stagedLeftovers);
}

void tst_AtomicFile::recoveryCopyOnlyInFoldersOfTheUsersOwn_data()
{
    QTest::addColumn<QString>("cacheShape");
    QTest::addColumn<bool>("inCache");

    QTest::newRow("the user's own cache folder") << "own" << true;
    QTest::newRow("a cache folder anyone may write to") << "shared" << false;
    QTest::newRow("another's quelmark folder, open to all") << "foreign folder" << false;
    QTest::newRow("another's link named quelmark") << "foreign link" << false;
}

// Where the recovery copy of an in-place rewrite goes: the cache folder, only where no other user
// could read or replace it; else the private temporary folder. Watched as the write runs, since
// the copy lasts only while it does.
void tst_AtomicFile::recoveryCopyOnlyInFoldersOfTheUsersOwn()
{
    QFETCH(QString, cacheShape);
    QFETCH(bool, inCache);
    if (::geteuid() != 0)
        QSKIP("giving folders and links to nobody needs root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cache = dir.filePath("cache");
    const QString others = dir.filePath("others"); // where another user's link leads
    const QString temporary = dir.filePath("tmp");
    for (const QString &folder : { cache, others, temporary })
        QVERIFY(QDir().mkdir(folder));
    // 01777, the mode of a shared temporary folder.
    QVERIFY(::chmod(encoded(temporary).constData(), 01777) == 0);
    QVERIFY(::chmod(encoded(others).constData(), 0777) == 0);
    // The shared row makes the cache sticky and writable by all.
    QVERIFY(::chmod(encoded(cache).constData(), cacheShape == "shared" ? 01777 : 0755) == 0);
    QString watched = cache + "/quelmark";
    // own: a quelmark folder of root's, mode 0700. foreign folder: one of nobody's, open to all.
    // foreign link: quelmark is nobody's link to others, so others is watched, where a copy
    // through the link would land. shared: no quelmark, so its creation in the cache is watched.
    if (cacheShape == "own" || cacheShape == "foreign folder") {
        QVERIFY(QDir().mkdir(watched));
        QVERIFY(::chmod(encoded(watched).constData(), cacheShape == "own" ? 0700 : 0777) == 0);
        if (cacheShape == "foreign folder")
            QVERIFY(::chown(encoded(watched).constData(), NobodyId, NobodyId) == 0);
    } else if (cacheShape == "foreign link") {
        QVERIFY(::symlink(encoded(others).constData(), encoded(watched).constData()) == 0);
        QVERIFY(::lchown(encoded(watched).constData(), NobodyId, NobodyId) == 0);
        watched = others;
    } else {
        watched = cache;
    }
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[a]\nk=1\n"));
    // The second link forces an in-place rewrite, the kind that makes a recovery copy.
    QVERIFY(::link(encoded(path).constData(), encoded(dir.filePath("link.ini")).constData()) == 0);

    // Non-blocking, so the read loop below ends once the queue is empty.
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(events >= 0);
    // Runs on every return, a failing QVERIFY included.
    const auto guard = qScopeGuard([&] {
        ::close(events);
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("TMPDIR");
    });
    // An entry created in either folder, or renamed into it, counts.
    const int cacheWatch = ::inotify_add_watch(events, encoded(watched).constData(), IN_CREATE | IN_MOVED_TO);
    const int temporaryWatch = ::inotify_add_watch(events, encoded(temporary).constData(), IN_CREATE | IN_MOVED_TO);
    QVERIFY(cacheWatch >= 0 && temporaryWatch >= 0);
    ::setenv("XDG_CACHE_HOME", encoded(cache).constData(), 1);
    ::setenv("TMPDIR", encoded(temporary).constData(), 1);

    QCOMPARE(outcome([&] { AtomicFile::write(IniText::nativePath(path), "[a]\nk=2\n"); }), QString("ok"));

    QSet<int> created;
    alignas(struct inotify_event) char buffer[4096];
    // Records only which watch saw an event. Each event is its header followed by a name of len
    // bytes.
    for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(at);
            created.insert(event->wd);
            at += sizeof(struct inotify_event) + event->len;
        }
    }
    // Exactly one of the two places received the copy.
    QCOMPARE(created.contains(cacheWatch), inCache);
    QCOMPARE(created.contains(temporaryWatch), !inCache);
    QCOMPARE(contentsOf(path), QByteArray("[a]\nk=2\n"));
}

void tst_AtomicFile::changeDuringRecoveryCopyIsPlannedAgain_data()
{
    QTest::addColumn<bool>("truncated");

    QTest::newRow("appended to") << false;
    QTest::newRow("truncated") << true;
}

// A program that takes no lock appends to the file, or truncates it, while the recovery copy of
// an in-place rewrite is made: the rewrite writes nothing, and the caller plans again.
void tst_AtomicFile::changeDuringRecoveryCopyIsPlannedAgain()
{
    QFETCH(bool, truncated);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cache = dir.filePath("cache");
    QVERIFY(QDir().mkdir(cache));
    QVERIFY(::chmod(encoded(cache).constData(), 0700) == 0);
    const QString path = dir.filePath("f.ini");
    // Large enough that its copy takes a while.
    const QByteArray before = iniOf(1000000, "1");
    QVERIFY(writeBytes(path, before));
    // A second link, so the rewrite goes in place and makes a recovery copy.
    QVERIFY(::link(encoded(path).constData(), encoded(dir.filePath("link.ini")).constData()) == 0);
    // The identity the write is planned on, taken before the change.
    const std::optional<FileIdentity> planned = FileAccess::identify(IniText::nativePath(path));
    QVERIFY(planned);
    const QByteArray appended = "[appended]\r\nx=" + QByteArray(64, 'a') + "\r\n";

    // The other program strikes as the cache's quelmark folder is made for the copy.
    int ready[2];
    // The child writes to ready once its watch is set, so the write cannot make the quelmark
    // folder before the child can see it.
    QVERIFY(::pipe(ready) == 0);
    const pid_t other = ::fork();
    if (other == 0) {
        const int events = ::inotify_init1(IN_CLOEXEC);
        if (events < 0 || ::inotify_add_watch(events, encoded(cache).constData(), IN_CREATE) < 0
            || ::write(ready[1], "r", 1) != 1)
            ::_exit(1);
        alignas(struct inotify_event) char buffer[4096];
        // Blocks until the first entry, the quelmark folder, appears in the cache; the change
        // follows at once.
        if (::read(events, buffer, sizeof buffer) <= 0)
            ::_exit(1);
        // O_APPEND adds at the end; the truncated row shortens the file to half instead.
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CLOEXEC | (truncated ? 0 : O_APPEND));
        const bool struck = fd >= 0
            && (truncated ? ::ftruncate(fd, off_t(before.size() / 2)) == 0
                          : ::write(fd, appended.constData(), size_t(appended.size())) == appended.size());
        ::_exit(struck ? 0 : 1);
    }
    QVERIFY(other > 0);
    char byte = 0;
    QVERIFY(::read(ready[0], &byte, 1) == 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::setenv("XDG_CACHE_HOME", encoded(cache).constData(), 1);
    const auto guard = qScopeGuard([] { ::unsetenv("XDG_CACHE_HOME"); });

    // Inserts "[first]\r\n" at the start and deletes nothing.
    const std::optional<FileIdentity> written =
        AtomicFile::writeSpliced(IniText::nativePath(path), splicesOf({ "0-0=[first]\r\n" }), *planned);
    int status = 0;
    // The child's change must have succeeded, or the row proves nothing.
    QVERIFY(::waitpid(other, &status, 0) == other && WIFEXITED(status) && WEXITSTATUS(status) == 0);

    QCOMPARE(written, std::nullopt);
    // In the truncated row, half of before: the other program's result, with nothing of the
    // insertion.
    const QByteArray expected = truncated ? before.left(before.size() / 2) : before + appended;
    QVERIFY2(contentsOf(path) == expected, "the other program's change was lost");
    // The abandoned rewrite leaves no recovery copy.
    QCOMPARE(entriesOf(cache + "/quelmark"), QStringList());
}

void tst_AtomicFile::keptRunsWritten_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QByteArray>("after");

    // 16 bytes in four lines: [0, 4) "[a]\n", [4, 8) "k=1\n", [8, 12) "[b]\n", [12, 16) "k=2\n".
    const QByteArray two("[a]\nk=1\n[b]\nk=2\n");
    QTest::newRow("head changed") << two << QStringList{ "[A]\n", "@4-16" } << QByteArray("[A]\nk=1\n[b]\nk=2\n");
    QTest::newRow("middle changed") << two << QStringList{ "@0-4", "k=9\n", "@8-16" }
                                    << QByteArray("[a]\nk=9\n[b]\nk=2\n");
    QTest::newRow("tail changed") << two << QStringList{ "@0-12", "k=3\n" } << QByteArray("[a]\nk=1\n[b]\nk=3\n");
    QTest::newRow("line removed") << two << QStringList{ "@0-4", "@8-16" } << QByteArray("[a]\n[b]\nk=2\n");
    // Empty texts and the empty run [8, 8) add nothing, so the file stays the same.
    QTest::newRow("empty pieces between runs") << two << QStringList{ "", "@0-8", "@8-8", "", "@8-16", "" } << two;
    QTest::newRow("runs in another order") << two << QStringList{ "@8-16", "@0-8" }
                                           << QByteArray("[b]\nk=2\n[a]\nk=1\n");
    QTest::newRow("whole file replaced") << two << QStringList{ "[z]\r\nq=0\r\n" } << QByteArray("[z]\r\nq=0\r\n");
    QTest::newRow("everything removed") << two << QStringList{} << QByteArray();
    // "[a]\r\nk=1" is 8 bytes, all kept, then a line break and the new line.
    QTest::newRow("a line added to a file without a final line break")
        << QByteArray("[a]\r\nk=1") << QStringList{ "@0-8", "\r\n", "x=2" } << QByteArray("[a]\r\nk=1\r\nx=2");
}

// The runs kept from what was read and the new text, written in the plan's order.
void tst_AtomicFile::keptRunsWritten()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, plan);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, before));
    const std::optional<FileContents> read = FileAccess::read(IniText::nativePath(path));
    QVERIFY(read);
    QByteArrayList texts;
    // The pieces view read->bytes and texts, which both outlive the write.
    const std::vector<std::string_view> pieces = piecesOf(plan, read->bytes, texts);
    // The bytes and identity read go with the pieces and tell the write which file the plan was
    // made on.
    QCOMPARE(outcome([&] { AtomicFile::write(IniText::nativePath(path), pieces, { IniText::bytesOf(read->bytes), read->identity }); }), QString("ok"));
    QCOMPARE(contentsOf(path), after);
    QCOMPARE(entriesOf(dir.path()), QStringList{ "f.ini" });
}

void tst_AtomicFile::fileChangedSinceReadWritesNothing_data()
{
    QTest::addColumn<bool>("hardLinked");

    QTest::newRow("replaced by rename") << false;
    QTest::newRow("rewritten in place, a second link") << true;
}

// Another writer, which takes no lock, changed the file in place after it was read (the same size
// and, on a coarse clock, the same times would hide it from all but the change time): the plan no
// longer fits, so nothing is written and the caller plans again.
void tst_AtomicFile::fileChangedSinceReadWritesNothing()
{
    QFETCH(bool, hardLinked);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[a]\nk=1\n[b]\nk=2\n"));
    if (hardLinked)
        QVERIFY(::link(encoded(path).constData(), encoded(dir.filePath("link.ini")).constData()) == 0);
    const std::optional<FileContents> read = FileAccess::read(IniText::nativePath(path));
    QVERIFY(read);
    // Same length, at offset 0, by another process after the read.
    QVERIFY(overwriteInPlace(path, "[x]\nj=7\n[y]\nj=8\n", 0));

    QByteArrayList texts;
    const std::vector<std::string_view> pieces = piecesOf({ "@0-4", "k=9\n", "@8-16" }, read->bytes, texts);
    // The plan no longer fits the file, so the write returns no identity and the other writer's
    // bytes stay.
    QCOMPARE(AtomicFile::write(IniText::nativePath(path), pieces, { IniText::bytesOf(read->bytes), read->identity }), std::nullopt);
    QCOMPARE(contentsOf(path), QByteArray("[x]\nj=7\n[y]\nj=8\n"));
}

// Planned on no file, where another program has made one since: that file stays.
void tst_AtomicFile::newFileWhereOneCameWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[theirs]\n"));

    // An empty view and no identity: the plan was made on no file.
    QCOMPARE(AtomicFile::write(IniText::nativePath(path), { std::string_view("[mine]\n") }, { std::string_view(), std::nullopt }), std::nullopt);
    QCOMPARE(contentsOf(path), QByteArray("[theirs]\n"));
    QCOMPARE(entriesOf(dir.path()), QStringList{ "f.ini" });
}

// A second process changes the file in place once per write, at a moment of its own: before the
// writer opens the file, while it copies, or after. A write that goes ahead holds the plan's
// bytes; one the change struck first writes nothing and leaves the other process's bytes.
void tst_AtomicFile::fileChangedDuringCopyWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("f.ini");
    // Several megabytes, so the copy lasts long enough for strikes to land during it.
    const QByteArray before = iniOf(400000, "1");
    QByteArray struckBefore = before;
    // The file as a strike before the write leaves it: the striker always hits bytes 0 to 8.
    struckBefore.replace(0, 8, "XXXXXXXX");
    InPlaceStriker striker(path, 0);
    QVERIFY(striker.started());
    int written = 0;
    for (int round = 0; round < 30; ++round) {
        QVERIFY(writeBytes(path, before));
        const std::optional<FileContents> read = FileAccess::read(IniText::nativePath(path));
        QVERIFY(read);
        // The plan keeps both halves and inserts "[new]\r\n" between them.
        const QString half = QString::number(read->bytes.size() / 2);
        const QString end = QString::number(read->bytes.size());
        QByteArrayList texts;
        const std::vector<std::string_view> pieces =
            piecesOf({ "@0-" + half, "[new]\r\n", '@' + half + '-' + end }, read->bytes, texts);
        // The strike comes within 8 ms, before, during or after the write below.
        QVERIFY(striker.go());
        const std::optional<FileIdentity> result = AtomicFile::write(IniText::nativePath(path), pieces, { IniText::bytesOf(read->bytes), read->identity });
        // Waits for the strike, so the file is never checked while a strike is under way.
        const quint64 inode = striker.struckInode();
        QVERIFY(inode != 0);
        // Refused: the file must hold the old bytes with the strike on top and nothing of the
        // plan.
        if (!result) {
            QCOMPARE(contentsOf(path), struckBefore);
        } else if (inode != result->inode) {
            // Went ahead and the strike hit a file other than the one produced, so the name must
            // hold exactly the planned bytes. A strike on the produced inode came after the write,
            // and those rounds are not checked.
            QCOMPARE(contentsOf(path), joined(pieces));
            ++written;
        }
    }
    // If every strike came first, the run shows nothing about writes that go ahead.
    QVERIFY2(written > 0, "the other process struck every write");
}

void tst_AtomicFile::splicedWriteKeepsTheRest_data()
{
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("hardLinked");

    for (const bool linked : { false, true }) {
        const char *const how = linked ? ", rewritten in place" : "";
        // On the same 16 bytes as keptRunsWritten: "4-8=k=9\n" replaces "k=1\n".
        QTest::addRow("value changed%s", how) << QStringList{ "4-8=k=9\n" } << QByteArray("[a]\nk=9\n[b]\nk=2\n") << linked;
        QTest::addRow("line added at the end%s", how) << QStringList{ "16-16=n=3\n" }
                                                      << QByteArray("[a]\nk=1\n[b]\nk=2\nn=3\n") << linked;
        // "12-16=" deletes the last line.
        QTest::addRow("head and tail changed%s", how) << QStringList{ "0-4=[A]\n", "12-16=" }
                                                      << QByteArray("[A]\nk=1\n[b]\n") << linked;
        // With no splices the same bytes are written again.
        QTest::addRow("nothing spliced%s", how) << QStringList{} << QByteArray("[a]\nk=1\n[b]\nk=2\n") << linked;
    }
}

// The runs between the splices come from the old file; a file with another link keeps its inode.
void tst_AtomicFile::splicedWriteKeepsTheRest()
{
    QFETCH(QStringList, plan);
    QFETCH(QByteArray, after);
    QFETCH(bool, hardLinked);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[a]\nk=1\n[b]\nk=2\n"));
    if (hardLinked)
        QVERIFY(::link(encoded(path).constData(), encoded(dir.filePath("link.ini")).constData()) == 0);
    const std::optional<FileIdentity> planned = FileAccess::identify(IniText::nativePath(path));
    QVERIFY(planned);

    const std::optional<FileIdentity> written = AtomicFile::writeSpliced(IniText::nativePath(path), splicesOf(plan), *planned);
    QVERIFY(written);
    QCOMPARE(contentsOf(path), after);
    // A second link keeps the inode; otherwise the file is replaced.
    QCOMPARE(written->inode == planned->inode, hardLinked);
    // The identity returned is what a fresh look at the file gives, so a caller can plan the next
    // write on it.
    QCOMPARE(FileAccess::identify(IniText::nativePath(path)), written);
    if (hardLinked)
        QCOMPARE(contentsOf(dir.filePath("link.ini")), after);
}

// Another writer, which takes no lock, changed the file after the plan: the splices no longer
// fit it, so nothing is written and the caller plans again.
void tst_AtomicFile::splicedWriteOfAChangedFileWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[a]\nk=1\n[b]\nk=2\n"));
    const std::optional<FileIdentity> planned = FileAccess::identify(IniText::nativePath(path));
    QVERIFY(planned);
    // Overwrites the first 8 bytes after the plan was made.
    QVERIFY(overwriteInPlace(path, "[x]\nj=7\n", 0));

    QCOMPARE(AtomicFile::writeSpliced(IniText::nativePath(path), splicesOf({ "4-8=k=9\n" }), *planned), std::nullopt);
    // Bytes 0 to 8 are the other writer's and the rest as before; the splice was not applied.
    QCOMPARE(contentsOf(path), QByteArray("[x]\nj=7\n[b]\nk=2\n"));
    QCOMPARE(entriesOf(dir.path()), QStringList{ "f.ini" });
}

// A second process changes the file in place once per write, at a moment of its own. A write
// that goes ahead holds the splices made of the bytes planned on, whole; one the change struck
// first writes nothing and leaves the other process's bytes.
void tst_AtomicFile::fileChangedDuringSplicedCopyWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("f.ini");
    InPlaceStriker striker(path, 0);
    QVERIFY(striker.started());
    const QByteArray before = iniOf(400000, "1");
    const qsizetype half = before.size() / 2;
    // "%1-%1" is an empty range at half, so "[new]\r\n" is inserted in the middle.
    const std::vector<ByteSplice> splices = splicesOf({ QString("%1-%1=[new]\r\n").arg(half) });
    QByteArray struckBefore = before;
    struckBefore.replace(0, 8, "XXXXXXXX");
    // Strikes spread over twice what one write takes, so that about half come after it.
    QVERIFY(writeBytes(path, before));
    QElapsedTimer timer;
    timer.start();
    // One write, timed and not struck; it also checks that the splices work on this file.
    QVERIFY(AtomicFile::writeSpliced(IniText::nativePath(path), splices, *FileAccess::identify(IniText::nativePath(path))));
    // Nanoseconds over 1000 are microseconds: twice the write's time, at least 8 ms. A write of 30
    // ms gives 60000.
    const int waitBelow = int(qMax<qint64>(8000, 2 * timer.nsecsElapsed() / 1000));
    int written = 0;
    int refused = 0;
    for (int round = 0; round < 30; ++round) {
        QVERIFY(writeBytes(path, before));
        const std::optional<FileIdentity> planned = FileAccess::identify(IniText::nativePath(path));
        QVERIFY(planned);
        QVERIFY(striker.go(waitBelow));
        const std::optional<FileIdentity> result = AtomicFile::writeSpliced(IniText::nativePath(path), splices, *planned);
        const quint64 inode = striker.struckInode();
        QVERIFY(inode != 0);
        if (!result) {
            QCOMPARE(contentsOf(path), struckBefore);
            ++refused;
        } else if (inode != result->inode) {
            // The bytes the splices make of before, complete.
            QCOMPARE(contentsOf(path), joined(splicedPieces(IniText::bytesOf(before), splices)));
            ++written;
        }
    }
    // The refused count goes in the message, to show how the rounds went.
    QVERIFY2(written > 0, qPrintable(QString("no write went ahead (%1 refused)").arg(refused)));
}

QTEST_GUILESS_MAIN(tst_AtomicFile)
#include "tst_atomicfile.moc"
