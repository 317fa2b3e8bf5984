#include "AtomicFile.h"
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

const uid_t kNobody = 65534;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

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
    void killedWriterLeavesNoTrace_data();
    void killedWriterLeavesNoTrace();
};

void tst_AtomicFile::killedWriterLeavesNoTrace_data()
{
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("replaced by rename") << false;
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
