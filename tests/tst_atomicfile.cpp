#include "AsNobody.h"
#include "AtomicFile.h"
#include "FileBytes.h"
#include "IniError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// "ok", or the error's text with its reason, as the tool prints it.
QString outcome(const std::function<void()> &operation)
{
    try {
        operation();
        return QStringLiteral("ok");
    } catch (const WriteError &error) {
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
        if (!cacheHome.isEmpty())
            ::setenv("XDG_CACHE_HOME", encoded(cacheHome).constData(), 1);
        return outcome(operation);
    });
}

// Every extended attribute of the file, the ACL's included, by name.
std::map<QByteArray, QByteArray> xattrsOf(const QString &path)
{
    std::map<QByteArray, QByteArray> all;
    QByteArray names(65536, '\0');
    const ssize_t length = ::llistxattr(encoded(path).constData(), names.data(), size_t(names.size()));
    for (const QByteArray &name : names.left(qMax<ssize_t>(length, 0)).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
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
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QByteArray aclOf(const QString &path)
{
    return run("getfacl", { "-c", "-p", path }).value_or("<getfacl failed>");
}

// A 1 MiB ext2 file system (which has no fallocate) mounted on folder, in a mount namespace of
// this process alone, so that no mount outlives the test.
class Ext2Disk
{
public:
    explicit Ext2Disk(const QString &image, const QString &folder)
        : m_folder(folder)
    {
        static const QByteArray namespaceError =
            ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                ? QByteArray()
                : QByteArray("no private mount namespace: ") + std::strerror(errno);
        if (!namespaceError.isEmpty()) {
            m_why = namespaceError;
            return;
        }
        if (QStandardPaths::findExecutable("mkfs.ext2").isEmpty()
            && QStandardPaths::findExecutable("mkfs.ext2", { "/sbin", "/usr/sbin" }).isEmpty()) {
            m_why = "mkfs.ext2 is not installed (package e2fsprogs)";
            return;
        }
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
        const bool full = errno == ENOSPC;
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

QByteArray iniOf(int sections, const QByteArray &firstValue)
{
    QByteArray bytes = "[s0]\r\nk=" + firstValue + "\r\n";
    for (int i = 1; i < sections; ++i)
        bytes += "[s" + QByteArray::number(i) + "]\r\nk=" + QByteArray::number(i) + "\r\n";
    return bytes;
}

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
};

void tst_AtomicFile::inPlaceOnAFullDisk_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("newValueSize");
    QTest::addColumn<bool>("written");

    QTest::newRow("growing on a full disk fails, the file as it was") << true << 20000 << false;
    QTest::newRow("growing with room to spare") << false << 20000 << true;
    QTest::newRow("shrinking on a full disk") << true << 0 << true;
}

void tst_AtomicFile::inPlaceOnAFullDisk()
{
    QFETCH(bool, full);
    QFETCH(int, newValueSize);
    QFETCH(bool, written);
    if (::geteuid() != 0)
        QSKIP("mounting a file system and acting as nobody need root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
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
    QVERIFY(::chown(encoded(path).constData(), NobodyId, NobodyId) == 0);
    const QString cache = dir.filePath("cache");
    QVERIFY(QDir().mkdir(cache));
    QVERIFY(::chown(encoded(cache).constData(), NobodyId, NobodyId) == 0);
    if (full)
        QVERIFY(disk.fill());
    const ino_t inode = statOf(path).st_ino;

    const QByteArray after = iniOf(999, QByteArray(newValueSize, 'v'));
    const QString result = outcomeAsNobody([&] { AtomicFile::write(path, after); }, cache);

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
    if (::geteuid() == 0)
        QVERIFY(::chown(encoded(path).constData(), NobodyId, NobodyId) == 0);
    const QString secondName = dir.filePath("second.ini");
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
            if (error.contains("not supported"))
                QSKIP(qPrintable("no extended attributes on this file system: " + error));
            QFAIL(error.constData());
        }
    }
    const struct stat before = statOf(path);
    const std::map<QByteArray, QByteArray> attributes = xattrsOf(path);
    const QByteArray acl = aclOf(path);

    const QString cache = dir.filePath("cache");
    const std::optional<QByteArray> userCache =
        qEnvironmentVariableIsSet("XDG_CACHE_HOME") ? std::optional(qgetenv("XDG_CACHE_HOME")) : std::nullopt;
    qputenv("XDG_CACHE_HOME", encoded(cache));
    const QString result = outcome([&] { AtomicFile::write(path, QByteArray("[a]\nk=2\n")); });
    if (userCache)
        qputenv("XDG_CACHE_HOME", *userCache);
    else
        qunsetenv("XDG_CACHE_HOME");
    QCOMPARE(result, QString("ok"));

    const struct stat after = statOf(path);
    QCOMPARE(contentsOf(path), QByteArray("[a]\nk=2\n"));
    QCOMPARE(after.st_ino != before.st_ino, replaced);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(aclOf(path), acl);
    QVERIFY(xattrsOf(path) == attributes);
    if (setup == "link") {
        QCOMPARE(after.st_nlink, nlink_t(2));
        QCOMPARE(contentsOf(secondName), QByteArray("[a]\nk=2\n"));
    }
    QCOMPARE(entriesOf(cache + "/quelmark"), QStringList());
    const QStringList expected = setup == "link" ? QStringList{ "cache", "f.ini", "second.ini" } : QStringList{ "f.ini" };
    QCOMPARE(entriesOf(dir.path()), expected);
}

void tst_AtomicFile::fileWithoutWritePermissionRefused_data()
{
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<int>("mode");

    // The folder takes new files from anyone, so a rename would succeed.
    QTest::newRow("another's file, not writable for the caller") << true << 0644;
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

    const auto write = [&] { AtomicFile::write(path, QByteArray("[a]\nk=2\n")); };
    const QString result = asNobody ? outcomeAsNobody(write) : outcome(write);

    QCOMPARE(result, "Unable to write to " + path + " (Permission denied)");
    const struct stat now = statOf(path);
    QCOMPARE(contentsOf(path), before);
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

    QTest::newRow("another's link in a sticky shared folder is refused") << 01777 << false << true << false;
    QTest::newRow("the caller's own link is followed") << 01777 << false << false << true;
    QTest::newRow("the folder owner's link is followed") << 01777 << true << true << true;
    QTest::newRow("another's link in a folder that is not sticky") << 0777 << false << true << true;
    QTest::newRow("another's link in a sticky private folder") << 01755 << false << true << true;
}

void tst_AtomicFile::linkInStickyFolder()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderOfNobody);
    QFETCH(bool, linkOfNobody);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("giving a link to nobody needs root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shared = dir.filePath("shared");
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(::chmod(encoded(shared).constData(), mode_t(folderMode)) == 0);
    if (folderOfNobody)
        QVERIFY(::chown(encoded(shared).constData(), NobodyId, NobodyId) == 0);
    const QString target = dir.filePath("passwd");
    const QByteArray before("[root]\nshell=/bin/sh\n");
    QVERIFY(writeBytes(target, before));
    const QString link = shared + "/f.ini";
    QVERIFY(::symlink(encoded(target).constData(), encoded(link).constData()) == 0);
    if (linkOfNobody)
        QVERIFY(::lchown(encoded(link).constData(), NobodyId, NobodyId) == 0);

    const QByteArray after("[root]\nshell=/tmp/x\n");
    const QString result = outcome([&] { AtomicFile::write(link, after); });

    QCOMPARE(result, followed ? QString("ok") : "Unable to write to " + link + " (Permission denied)");
    QCOMPARE(contentsOf(target), followed ? after : before);
    QCOMPARE(statOf(target).st_uid, uid_t(0));
    QVERIFY(S_ISLNK(statOf(link).st_mode));
}

void tst_AtomicFile::killedWriterLeavesNoTrace_data()
{
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("replaced by rename") << false;
    QTest::newRow("rewritten in place, a second link") << true;
}

void tst_AtomicFile::killedWriterLeavesNoTrace()
{
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("data");
    const QString cache = dir.filePath("cache");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QDir().mkdir(cache));
    const QString path = folder + "/f.ini";
    // Large enough that writing and syncing take most of the writer's time.
    const QByteArray first = iniOf(100000, "first");
    const QByteArray second = iniOf(100000, "second, longer");
    QVERIFY(writeBytes(path, first));
    if (inPlace)
        QVERIFY(::link(encoded(path).constData(), encoded(dir.filePath("other-name.ini")).constData()) == 0);

    // The new file gets its name only in the instant before the rename; a kill just then may
    // leave it under that name, complete. Anything else left behind is a fault.
    int completeLeftovers = 0;
    for (int run = 0; run < 40; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("XDG_CACHE_HOME", encoded(cache).constData(), 1);
            for (int i = 0;; ++i) {
                try {
                    AtomicFile::write(path, i % 2 ? first : second);
                } catch (const WriteError &) {
                    ::_exit(1);
                }
            }
        }
        QVERIFY(child > 0);
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(2000, 60000)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY2(WIFSIGNALED(status), "the writer stopped by itself");

        for (const QString &entry : entriesOf(folder)) {
            if (entry == "f.ini")
                continue;
            const QByteArray left = contentsOf(folder + '/' + entry);
            QVERIFY2(left == first || left == second, qPrintable("a partial file left behind: " + entry));
            ++completeLeftovers;
            QVERIFY(QFile::remove(folder + '/' + entry));
        }
        const QByteArray now = contentsOf(path);
        const QStringList copies = entriesOf(cache + "/quelmark");
        QVERIFY2(inPlace || copies.isEmpty(), "a recovery copy without an in-place rewrite");
        if (now != first && now != second) {
            // Torn by the kill in the middle of an in-place rewrite: the old bytes wait in the cache.
            QVERIFY2(inPlace, "a replaced file was torn");
            QVERIFY2(!copies.isEmpty(), "a torn file and no recovery copy");
            QVERIFY(writeBytes(path, first));
        }
        for (const QString &copy : copies) {
            const QByteArray kept = contentsOf(cache + "/quelmark/" + copy);
            QVERIFY(kept == first || kept == second);
            QVERIFY(QFile::remove(cache + "/quelmark/" + copy));
        }
    }
    QVERIFY2(completeLeftovers <= 2, qPrintable(QString("%1 files left behind in 40 kills").arg(completeLeftovers)));
}

QTEST_GUILESS_MAIN(tst_AtomicFile)
#include "tst_atomicfile.moc"
