/*
 * Checks IniFileOnDisk against the bytes, inode, mode and owner that a real file on disk ends up
 * with after reads, writes and failures. Each test works in its own QTemporaryDir, writes starting
 * bytes with writeBytes, drives one or more IniFileOnDisk objects, then inspects the result with
 * contentsOf, statOf and othersIn. Errors are compared as text through outcome(), which names the
 * error kind. Permission tests go through outcomeUnprivileged so that they still mean something
 * when run as root. Lock tests pair an IniFileOnDisk with a LockHolder that takes the file's lock
 * and may change the file before letting go.
 */
#include "AsNobody.h"
#include "FileBytes.h"
#include "IniChange.h"
#include "IniError.h"
#include "IniFileOnDisk.h"
#include "LockHolder.h"
#include "Utf16Fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What an operation did: "ok", or the kind of error and its text.
QString outcome(const std::function<void()> &operation)
{
    // The handlers are tried in order, so the three named error kinds are reported by name before
    // the std::exception catch-all. An exception matching none of the four handlers propagates to
    // the test.
    try {
        operation();
        return QStringLiteral("ok");
    } catch (const ReadError &error) {
        return QStringLiteral("ReadError: ") + QString::fromUtf8(error.what());
    } catch (const WriteError &error) {
        return QStringLiteral("WriteError: ") + QString::fromUtf8(error.what());
    } catch (const RefusedWrite &error) {
        return QStringLiteral("RefusedWrite: ") + QString::fromUtf8(error.what());
    } catch (const std::exception &error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
}

// Runs the operation as user nobody when the tests run as root, since root's reads and writes
// ignore permissions; the outcome comes back through a pipe.
QString outcomeUnprivileged(const std::function<void()> &operation)
{
    // Permissions already apply to a non-root user, so the operation runs here in this process.
    if (::geteuid() != 0)
        return outcome(operation);
    return textAsNobody([&] { return outcome(operation); });
}

QStringList sections(const QString &path)
{
    // The list is seeded with an entry that must vanish: readSections replaces the target rather
    // than appending to it. A missing file therefore yields an empty list, not {"stale"}.
    QStringList names{ QStringLiteral("stale") };
    IniFileOnDisk(path).readSections(names);
    return names;
}

// The aggregate fields are in order: kind, section, key and value.
IniChange setKey(const QString &section, const QString &key, const QString &value)
{
    return { IniChange::Kind::Set, section, key, value };
}

// A deletion carries a null value; only the kind, section and key matter.
IniChange deleteKey(const QString &section, const QString &key)
{
    return { IniChange::Kind::DeleteKey, section, key, QString() };
}

// Files in the folder besides the one named: a leftover temporary file would show here.
QStringList othersIn(const QString &folder, const QString &name)
{
    // Hidden and System are included so that dot-files and special files show too; NoDotAndDotDot
    // drops "." and "..".
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeAll(name);
    return entries;
}

} // namespace

// Each private slot is one test case; a slot ending in _data supplies the rows that QFETCH reads
// in the slot of the same name without the suffix.
class tst_IniFile : public QObject
{
    Q_OBJECT

private slots:
    void missingFileReadsEmpty();
    void writeCreatesTheFile();
    void readsSeeEveryChangeOnDisk_data();
    void readsSeeEveryChangeOnDisk();
    void writesSeeOtherWriters();
    void writeReplacesTheFile();
    void largeFileEdits();
    void savedChangeKeepsEveryOtherByte_data();
    void savedChangeKeepsEveryOtherByte();
    void readSectionValues_data();
    void readSectionValues();
    void readSectionAppends();
    void readString_data();
    void readString();
    void unreadableFile_data();
    void unreadableFile();
    void readOnlyFolder();
    void parentIsAFile();
    void symbolicLink_data();
    void symbolicLink();
    void modeAndOwnerKept();
    void failedWriteLeavesTheFile_data();
    void failedWriteLeavesTheFile();
    void refusedWriteLeavesTheFile();
    void unchangedWriteLeavesTheFile_data();
    void unchangedWriteLeavesTheFile();
    void writeWaitsForAnotherWriter_data();
    void writeWaitsForAnotherWriter();
    void lockHeldTooLongRefusesTheWrite();
    void utf16FileEdits_data();
    void utf16FileEdits();
    void undecodableFileIsNeitherReadNorWritten_data();
    void undecodableFileIsNeitherReadNorWritten();
    void utf16FileReplannedUnderTheLock_data();
    void utf16FileReplannedUnderTheLock();
    void oneShotSetReplannedUnderTheLock_data();
    void oneShotSetReplannedUnderTheLock();
};

void tst_IniFile::missingFileReadsEmpty()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.ini");
    IniFileOnDisk ini(path);
    QCOMPARE(ini.fileName(), path);
    QCOMPARE(sections(path), QStringList());
    // The list is seeded so that the test can show that readSection and readSectionValues leave it
    // untouched when the file does not exist.
    QStringList list{ "x=1" };
    ini.readSection("a", list);
    ini.readSectionValues("a", list);
    QCOMPARE(list, QStringList{ "x=1" });
    QCOMPARE(ini.readString("a", "k", "default"), QString("default"));
    ini.eraseSection("a");
    ini.deleteKey("a", "k");
    // Erasing a section or deleting a key in a missing file is a no-op that creates nothing.
    QVERIFY(!QFileInfo::exists(path));
}

void tst_IniFile::writeCreatesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.ini");
    IniFileOnDisk ini(path);
    ini.writeString("s", "k", "v");
    // A new file gets LF line breaks and no blank line before its first section.
    QCOMPARE(contentsOf(path), QByteArray("[s]\nk=v\n"));
    // The umask can only be read by setting it, so it is restored at once. With a mask of 022, for
    // example, the new file's expected mode is 0666 & ~022, which is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(statOf(path).st_mode & 07777, 0666 & ~mask);
    ini.writeString("s", "j", "w");
    QCOMPARE(contentsOf(path), QByteArray("[s]\nk=v\nj=w\n"));
    // No temporary or lock file may be left beside the target after a successful write.
    QCOMPARE(othersIn(dir.path(), "new.ini"), QStringList());
}

void tst_IniFile::readsSeeEveryChangeOnDisk_data()
{
    QTest::addColumn<bool>("written"); // the change follows our own write, not a read
    QTest::addColumn<QString>("how");
    // Three ways of changing the file for each of the two values of written, which gives six rows.
    for (const bool written : { false, true }) {
        const char *const after = written ? "after a write" : "after a read";
        QTest::addRow("rewritten in place, new size, %s", after) << written << "resize";
        QTest::addRow("replaced by rename, same size, %s", after) << written << "rename";
        QTest::addRow("rewritten in place, same size, new time, %s", after) << written << "touch";
    }
}

void tst_IniFile::readsSeeEveryChangeOnDisk()
{
    QFETCH(bool, written);
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[a]\nk=1\n"));
    IniFileOnDisk ini(path);
    // This first read gives the object its view of the file before another program changes it.
    QCOMPARE(ini.readString("a", "k", ""), QString("1"));
    if (written) {
        // Our own change, not yet taken by the snapshot, must not outlive another program's.
        ini.writeString("a", "k", "5");
        QCOMPARE(contentsOf(path), QByteArray("[a]\nk=5\n"));
    }

    // Each branch defeats a different cue: resize changes the size, rename keeps the size but
    // gives the path a new inode, and the last branch keeps both inode and size.
    if (how == "resize") {
        QVERIFY(writeBytes(path, "[a]\nk=22\n"));
    } else if (how == "rename") {
        QVERIFY(writeBytes(dir.filePath("other"), "[a]\nk=2\n"));
        QVERIFY(::rename(QFile::encodeName(dir.filePath("other")), QFile::encodeName(path)) == 0);
    } else {
        // Same size and, within one clock tick, possibly the same time: set a distinct one.
        QVERIFY(writeBytes(path, "[a]\nk=2\n"));
        // Both the access and modification times are set to a fixed second far in the past, so
        // they cannot equal the time of the write just made.
        const struct timespec times[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path), times, 0) == 0);
    }
    // Only the resize branch writes a value of a different length; the other two write "2", the
    // same length as both "1" and "5".
    const QString expected = how == "resize" ? "22" : "2";
    QCOMPARE(ini.readString("a", "k", ""), expected);
    QStringList values;
    ini.readSectionValues("a", values);
    QCOMPARE(values, QStringList{ "k=" + expected });
}

void tst_IniFile::writesSeeOtherWriters()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    IniFileOnDisk first(path);
    IniFileOnDisk second(path);
    first.writeString("a", "k", "1");
    second.writeString("a", "j", "2");
    first.writeString("b", "x", "3");
    first.deleteKey("a", "k");
    // Each object sees the other's writes. first adds [a] k=1; second adds j=2 beside it; first
    // appends [b] after a blank line; then first deletes k and keeps second's j.
    QCOMPARE(contentsOf(path), QByteArray("[a]\nj=2\n\n[b]\nx=3\n"));
    second.eraseSection("b");
    // Erasing the last section removes its header and keys but keeps the blank line that separated
    // it from [a].
    QCOMPARE(contentsOf(path), QByteArray("[a]\nj=2\n\n"));
}

void tst_IniFile::writeReplacesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "; c\n[a]\nk=1\n"));
    const ino_t before = statOf(path).st_ino;
    IniFileOnDisk ini(path);
    ini.writeString("a", "k", "2");
    // The leading comment line survives the rewrite byte for byte.
    QCOMPARE(contentsOf(path), QByteArray("; c\n[a]\nk=2\n"));
    // A changed inode shows that the path now names a new file, not the old one rewritten in
    // place.
    QVERIFY(statOf(path).st_ino != before);
    QCOMPARE(othersIn(dir.path(), "f.ini"), QStringList());
}

void tst_IniFile::largeFileEdits()
{
    // A file large enough for the buffers laid out in huge pages, edited by one IniFileOnDisk with
    // and without reads between the writes; each result checked on disk.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.ini");
    QByteArray filler;
    // Lines are added until the filler holds at least 3 << 20 bytes, that is 3 MiB. Every line
    // ends in CR LF.
    for (int i = 0; filler.size() < (3 << 20); ++i)
        filler += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\r\n";
    const QByteArray head = "[a]\r\nk=";
    const QByteArray tail = "\r\n[b]\r\n" + filler;
    QVERIFY(writeBytes(path, head + "1" + tail));
    IniFileOnDisk ini(path);
    // The value is plain ASCII, so toLatin1() gives exactly the bytes that should appear on disk.
    const QString longer(200000, u'L');
    ini.writeString("a", "k", longer);
    QCOMPARE(contentsOf(path), head + longer.toLatin1() + tail);
    ini.writeString("a", "k", longer + "+");
    // Reading straight after a write through the same object returns the value just written.
    QCOMPARE(ini.readString("a", "k", ""), longer + "+");
    QCOMPARE(contentsOf(path), head + longer.toLatin1() + "+" + tail);
    ini.writeString("a", "k", "2");
    ini.deleteKey("b", "key0");
    // Deleting key0 removes only the first filler line. The search for "key1=" finds the second
    // line, because longer names such as "key10=" come later in the filler.
    const QByteArray expected = head + "2\r\n[b]\r\n" + filler.sliced(filler.indexOf("key1="));
    QCOMPARE(contentsOf(path), expected);
    // A fresh object reads the file from disk, so nothing cached in ini is involved.
    QCOMPARE(IniFileOnDisk(path).readString("b", "key1", ""), QString("value 1"));
    ini.eraseSection("b");
    // The CR LF before [b] belongs to k's line, so it stays when the whole section is erased.
    QCOMPARE(contentsOf(path), QByteArray("[a]\r\nk=2\r\n"));
    QCOMPARE(othersIn(dir.path(), "large.ini"), QStringList());
}

void tst_IniFile::savedChangeKeepsEveryOtherByte_data()
{
    using Kind = IniChange::Kind;
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<IniChange>("change");
    QTest::addColumn<QByteArray>("after");

    // A comment line followed by two sections, shared by several rows.
    const QByteArray two("; c\n[a]\nk=1\n[b]\nj=2\n");
    QTest::newRow("a value in the first section") << two << IniChange{ Kind::Set, "a", "k", "9" }
                                                  << QByteArray("; c\n[a]\nk=9\n[b]\nj=2\n");
    QTest::newRow("a value in the last section") << two << IniChange{ Kind::Set, "b", "j", "8" }
                                                 << QByteArray("; c\n[a]\nk=1\n[b]\nj=8\n");
    QTest::newRow("a key deleted between others") << QByteArray("[a]\r\nk=1\r\nm=5\r\nn=6\r\n")
                                                  << IniChange{ Kind::DeleteKey, "a", "m", "" }
                                                  << QByteArray("[a]\r\nk=1\r\nn=6\r\n");
    QTest::newRow("the first section erased") << two << IniChange{ Kind::EraseSection, "a", "", "" }
                                              << QByteArray("; c\n[b]\nj=2\n");
    // Erasing the only section leaves an empty file rather than removing it.
    QTest::newRow("the only section erased") << QByteArray("[a]\r\nk=1\r\n")
                                             << IniChange{ Kind::EraseSection, "a", "", "" } << QByteArray();
    // The missing line break after k=1 is added before the new key, using the file's own CR LF.
    QTest::newRow("a key added to a file without a final line break")
        << QByteArray("[a]\r\nk=1") << IniChange{ Kind::Set, "a", "x", "2" } << QByteArray("[a]\r\nk=1\r\nx=2\r\n");
}

// Saved by a new file that copies the runs it keeps from the old one: the bytes around the change
// come back exactly, and so do they at the next change through the same object.
void tst_IniFile::savedChangeKeepsEveryOtherByte()
{
    QFETCH(QByteArray, before);
    QFETCH(IniChange, change);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, before));
    // The inode is recorded so the test can show that the change produced a new file.
    const ino_t inode = statOf(path).st_ino;
    IniFileOnDisk ini(path);
    ini.writeChanges({ change });
    QCOMPARE(contentsOf(path), after);
    QVERIFY(statOf(path).st_ino != inode);
    // A second change through the same object appends a new section at the end, so the bytes from
    // the first change must remain a prefix of the file.
    ini.writeString("z", "n", "1");
    QVERIFY(contentsOf(path).startsWith(after));
    QCOMPARE(IniFileOnDisk(path).readString("z", "n", ""), QString("1"));
    QCOMPARE(othersIn(dir.path(), "f.ini"), QStringList());
}

void tst_IniFile::readSectionValues_data()
{
    // target is merged, not cleared. Each key in the file replaces, in place, the first target
    // line whose text before its first "=" names the same key. An empty value deletes that line
    // instead, and a key that matches no line is appended.
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("expected");

    // Blanks around the name and the value ("j = 2 ") are dropped in the listed line.
    QTest::newRow("fills an empty list") << QStringList() << QByteArray("[a]\nk=1\nj = 2 ") << "a"
                                         << QStringList{ "k=1", "j=2" };
    QTest::newRow("the target is not emptied") << QStringList{ "x=0", "note" } << QByteArray("[a]\nk=1") << "a"
                                               << QStringList{ "x=0", "note", "k=1" };
    QTest::newRow("a name replaces its line in place") << QStringList{ "K=0", "y=1" } << QByteArray("[a]\nk=1") << "a"
                                                       << QStringList{ "k=1", "y=1" };
    QTest::newRow("only the first line of a name") << QStringList{ "k=0", "k=00" } << QByteArray("[a]\nk=1") << "a"
                                                   << QStringList{ "k=1", "k=00" };
    QTest::newRow("an empty value deletes the line") << QStringList{ "k=0", "y=1" } << QByteArray("[a]\nk=") << "a"
                                                     << QStringList{ "y=1" };
    QTest::newRow("an empty value adds nothing") << QStringList() << QByteArray("[a]\nk=\nj=2") << "a"
                                                 << QStringList{ "j=2" };
    // A repeated key applies the first value it had. Here, k= deletes k=0; K then repeats that
    // empty value and deletes the next match, k=00, which leaves y and k=000.
    QTest::newRow("a repeated name deletes line after line")
        << QStringList{ "k=0", "y", "k=00", "k=000" } << QByteArray("[a]\nk=\nK=x") << "a"
        << QStringList{ "y", "k=000" };
    // The key's first occurrence appends k=1. The repeat K, still with value 1, replaces that line
    // in place under its own spelling, which gives K=1.
    QTest::newRow("a repeated key keeps its first value, later spelling")
        << QStringList() << QByteArray("[a]\nk=1\nK=2") << "a" << QStringList{ "K=1" };
    // A line without "=" has no name, so it is kept and the key from the file is appended after
    // it.
    QTest::newRow("lines without equals never match") << QStringList{ "k" } << QByteArray("[a]\nk=1") << "a"
                                                      << QStringList{ "k", "k=1" };
    QTest::newRow("the name ends at the first equals") << QStringList{ "k=a=b", "k" } << QByteArray("[a]\nk=1") << "a"
                                                       << QStringList{ "k=1", "k" };
    QTest::newRow("values keep their equals") << QStringList() << QByteArray("[a]\nk = a=b") << "a"
                                              << QStringList{ "k=a=b" };
    QTest::newRow("values ending in equals are listed")
        << QStringList() << QByteArray("[s]\nk=abc==\nq=\"abc=\"\nr==\nm=1\n") << "s"
        << QStringList{ "k=abc==", "q=abc=", "r==", "m=1" };
    QTest::newRow("a value ending in equals replaces its line")
        << QStringList{ "K=0", "y=1" } << QByteArray("[a]\nk=abc=") << "a" << QStringList{ "k=abc=", "y=1" };
    // A value of two quotes reads as empty, so it hides the key just as an empty value does.
    QTest::newRow("an empty quoted value hides the key") << QStringList() << QByteArray("[a]\nk=\"\"\nj=2") << "a"
                                                         << QStringList{ "j=2" };
    // Names compare as the file compares them: Unicode case in UTF-8 text, ASCII case in Latin-1.
    QTest::newRow("names ignore unicode case") << QStringList{ "ÖL=0" } << QByteArray("[a]\n\xC3\xB6l=1") << "a"
                                               << QStringList{ "öl=1" };
    QTest::newRow("utf-8 names differing in case are one")
        << QStringList() << QByteArray("[a]\n\xC3\x89t\xC3\xA9=1\n\xC3\xA9t\xC3\xA9=2") << "a"
        << QStringList{ "été=1" };
    QTest::newRow("latin-1 names differing in non-ascii case are two")
        << QStringList() << QByteArray("[a]\n\xC9t\xE9=1\n\xE9t\xE9=2") << "a" << QStringList{ "Été=1", "été=2" };
    QTest::newRow("latin-1 names still ignore ascii case")
        << QStringList() << QByteArray("[a]\n\xC9T\xE9=1\n\xC9t\xE9=2") << "a" << QStringList{ "Été=1" };
    QTest::newRow("a latin-1 name empty, another case of it added")
        << QStringList{ "ä=0", "y" } << QByteArray("[a]\n\xC4=\n\xE4=2") << "a" << QStringList{ "ä=2", "y" };
    // The two Latin-1 names differ only in non-ASCII case, so they count as two keys. The first
    // replaces the list's line and the second is appended; the empty k= finds no line and adds
    // nothing.
    QTest::newRow("latin-1 names in the list keep their own case")
        << QStringList{ "Ä=0" } << QByteArray("[a]\n\xC4=1\n\xE4=2\nk=") << "a" << QStringList{ "Ä=1", "ä=2" };
    QTest::newRow("distinct names, some values empty") << QStringList() << QByteArray("[a]\nk=\nj=2\n\xC3\xA4=3\nx=")
                                                       << "a" << QStringList{ "j=2", "ä=3" };
    QTest::newRow("a missing section leaves the list") << QStringList{ "x" } << QByteArray("[a]\nk=1") << "b"
                                                       << QStringList{ "x" };
    // Section names compare without regard to ASCII case, and every block with a matching name
    // contributes: here both [a] and the later [A].
    QTest::newRow("every block of the section") << QStringList() << QByteArray("[a]\nk=1\n[b]\nx=1\n[A]\nj=2") << "a"
                                                << QStringList{ "k=1", "j=2" };
}

void tst_IniFile::readSectionValues()
{
    QFETCH(QStringList, target);
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, file));
    // A fresh object on the bytes just written, so each row reads the file from disk.
    IniFileOnDisk(path).readSectionValues(section, target);
    QCOMPARE(target, expected);
}

void tst_IniFile::readSectionAppends()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    // The ";c=2" line is a comment and yields no key.
    QVERIFY(writeBytes(path, "[a]\nk=1\n;c=2\nK=3\n[b]\nx=1\n"));
    QStringList keys{ "old" };
    IniFileOnDisk(path).readSection("A", keys);
    // readSection appends key names in file order. Unlike readSectionValues it keeps both
    // spellings k and K, and "A" finds section [a].
    QCOMPARE(keys, (QStringList{ "old", "k", "K" }));
    QCOMPARE(sections(path), (QStringList{ "a", "b" }));
}

void tst_IniFile::readString_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a value") << "a" << "k" << "1";
    // An empty value is returned as an empty string; only a missing key or section gives the
    // default.
    QTest::newRow("an empty value is no default") << "a" << "e" << "";
    QTest::newRow("a missing key") << "a" << "x" << "default";
    QTest::newRow("a missing section") << "b" << "k" << "default";
}

void tst_IniFile::readString()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[a]\nk=1\ne=\n"));
    QCOMPARE(IniFileOnDisk(path).readString(section, key, "default"), expected);
}

void tst_IniFile::unreadableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a folder, by relative path") << "relative";
    QTest::newRow("no read permission") << "permission";
}

void tst_IniFile::unreadableFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // The folder stays enterable and listable for others (r-x) but is not writable by them, so an
    // unprivileged run can reach the file and cannot create anything beside it.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther));
    const QString path = dir.filePath("f.ini");
    const QByteArray before("[a]\nk=1\n");
    QString given = path;
    if (kind == "permission") {
        QVERIFY(writeBytes(path, before));
        // The file keeps its bytes but has no permission bits at all.
        QVERIFY(QFile::setPermissions(path, QFile::Permissions()));
    } else {
        // A folder stands where the file should be.
        QVERIFY(QDir().mkdir(path));
    }
    const QString previous = QDir::currentPath();
    if (kind == "relative") {
        QVERIFY(QDir::setCurrent(dir.path()));
        // The object is given a relative name; the expected messages still name the full path.
        given = "f.ini";
    }

    const QString cannotRead = "ReadError: Unable to read " + path;
    const QString cannotWrite = "WriteError: Unable to write to " + path;
    QStringList list;
    // Each call uses a fresh object, so no earlier read or write is carried over. Every read must
    // fail with ReadError and every write with WriteError, each with these exact texts.
    const QList<std::pair<QString, std::function<void()>>> operations = {
        { cannotRead, [&] { IniFileOnDisk(given).readSections(list); } },
        { cannotRead, [&] { IniFileOnDisk(given).readSection("a", list); } },
        { cannotRead, [&] { IniFileOnDisk(given).readSectionValues("a", list); } },
        { cannotRead, [&] { IniFileOnDisk(given).readString("a", "k", ""); } },
        { cannotWrite, [&] { IniFileOnDisk(given).writeString("a", "k", "2"); } },
        { cannotWrite, [&] { IniFileOnDisk(given).eraseSection("a"); } },
        { cannotWrite, [&] { IniFileOnDisk(given).deleteKey("a", "k"); } },
    };
    for (const auto &[expected, operation] : operations)
        QCOMPARE(outcomeUnprivileged(operation), expected);
    // The current folder is restored before the remaining checks.
    QVERIFY(QDir::setCurrent(previous));
    if (kind == "permission") {
        // Owner read and write are given back so that contentsOf can read the file and confirm
        // that its bytes are unchanged.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(contentsOf(path), before);
    } else {
        QVERIFY(QFileInfo(path).isDir());
    }
    // No failed operation may leave a temporary file in the folder.
    QCOMPARE(othersIn(dir.path(), "f.ini"), QStringList());
}

void tst_IniFile::readOnlyFolder()
{
    // No temporary file can be made in the folder: a writable file is rewritten in place; a
    // read-only one fails and stays as it was.
    QTemporaryDir dir;
    const QString writable = dir.filePath("writable.ini");
    const QString readOnly = dir.filePath("readonly.ini");
    const QByteArray before("[a]\r\nk=1\r\nj=2\r\n");
    QVERIFY(writeBytes(writable, before));
    QVERIFY(writeBytes(readOnly, before));
    // Others may write this file, so the unprivileged run can rewrite it in place.
    QVERIFY(QFile::setPermissions(writable, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                                | QFile::WriteOther));
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadOther));
    const ino_t inode = statOf(writable).st_ino;
    // Without the folder's write bit, no new entry can be created, so only in-place rewrites can
    // succeed.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::ExeOther));

    // The new value is longer than the old one, so the in-place rewrite has to grow the file.
    QCOMPARE(outcomeUnprivileged([&] { IniFileOnDisk(writable).writeString("a", "k", "longer value"); }),
             QString("ok"));
    QCOMPARE(outcomeUnprivileged([&] { IniFileOnDisk(writable).deleteKey("a", "j"); }), QString("ok"));
    const QString cannotWrite = "WriteError: Unable to write to " + readOnly;
    QCOMPARE(outcomeUnprivileged([&] { IniFileOnDisk(readOnly).writeString("a", "k", "2"); }), cannotWrite);
    QCOMPARE(outcomeUnprivileged([&] { IniFileOnDisk(readOnly).eraseSection("a"); }), cannotWrite);
    QCOMPARE(outcomeUnprivileged([&] { IniFileOnDisk(readOnly).deleteKey("a", "k"); }), cannotWrite);

    // The write bit is restored so that the folder's entries can be listed, checked and later
    // removed.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(contentsOf(writable), QByteArray("[a]\r\nk=longer value\r\n"));
    // The same inode confirms that both changes were made in place.
    QCOMPARE(statOf(writable).st_ino, inode);
    QCOMPARE(contentsOf(readOnly), before);
    // Only the two files remain; nothing hidden was left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{ "readonly.ini", "writable.ini" }));
}

void tst_IniFile::parentIsAFile()
{
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("plain"), "text"));
    // The path runs through a regular file. Reads report no sections, the write fails, and the
    // regular file is left untouched.
    const QString path = dir.filePath("plain/f.ini");
    QCOMPARE(sections(path), QStringList());
    QCOMPARE(outcome([&] { IniFileOnDisk(path).writeString("a", "k", "v"); }), "WriteError: Unable to write to " + path);
    QCOMPARE(contentsOf(dir.filePath("plain")), QByteArray("text"));
}

void tst_IniFile::symbolicLink_data()
{
    QTest::addColumn<QString>("linkText"); // relative to the folder unless absolute
    QTest::addColumn<QString>("target"); // what the write must change
    QTest::addColumn<bool>("targetExists");

    QTest::newRow("relative link") << "real.ini" << "real.ini" << true;
    QTest::newRow("link into a subfolder") << "sub/real.ini" << "sub/real.ini" << true;
    // replace() at the setup step turns "/ABS" into the temporary folder's path, so this link's
    // text is absolute.
    QTest::newRow("absolute link") << "/ABS/real.ini" << "real.ini" << true;
    // hop.ini, created for every row, is itself a link to real.ini, which gives a chain of two
    // links.
    QTest::newRow("chain of links") << "hop.ini" << "real.ini" << true;
    // The target does not exist yet, so the write has to create it through the link, inside sub.
    QTest::newRow("dangling link") << "sub/new.ini" << "sub/new.ini" << false;
}

void tst_IniFile::symbolicLink()
{
    QFETCH(QString, linkText);
    QFETCH(QString, target);
    QFETCH(bool, targetExists);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QByteArray before("[a]\nk=1\n");
    if (targetExists)
        QVERIFY(writeBytes(dir.filePath(target), before));
    QVERIFY(::symlink("real.ini", QFile::encodeName(dir.filePath("hop.ini"))) == 0);
    linkText.replace("/ABS", dir.path());
    const QString link = dir.filePath("link.ini");
    QVERIFY(::symlink(QFile::encodeName(linkText), QFile::encodeName(link)) == 0);

    IniFileOnDisk ini(link);
    // A dangling link reads like a missing file and returns the default.
    QCOMPARE(ini.readString("a", "k", "none"), QString(targetExists ? "1" : "none"));
    ini.writeString("a", "k", "2");
    QCOMPARE(contentsOf(dir.filePath(target)), QByteArray("[a]\nk=2\n"));
    // The path is still a symbolic link: the write changed the file it points to, not the link.
    QVERIFY(S_ISLNK(statOf(link).st_mode));
    // The link's text is unchanged; it is compared as an absolute path resolved against the
    // folder.
    QCOMPARE(QFile::symLinkTarget(link), QFileInfo(QDir(dir.path()).filePath(linkText)).absoluteFilePath());
    QCOMPARE(ini.readString("a", "k", ""), QString("2"));
}

void tst_IniFile::modeAndOwnerKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[a]\nk=1\n"));
    // An unusual mode such as 0604 cannot be matched by a default mode by chance.
    QVERIFY(::chmod(QFile::encodeName(path), 0604) == 0);
    // Only root can give the file away; anyone else checks that the owner stays their own.
    const bool root = ::geteuid() == 0;
    if (root)
        QVERIFY(::chown(QFile::encodeName(path), NobodyId, NobodyId) == 0);
    const struct stat before = statOf(path);

    IniFileOnDisk ini(path);
    ini.writeString("a", "k", "2");
    const struct stat after = statOf(path);
    // The file is new, yet the mode, owner and group of the old one are carried over.
    QVERIFY(after.st_ino != before.st_ino);
    QCOMPARE(after.st_mode & 07777, mode_t(0604));
    QCOMPARE(after.st_uid, root ? NobodyId : before.st_uid);
    // NobodyId is used as both the user and the group id in the chown above.
    QCOMPARE(after.st_gid, root ? gid_t(NobodyId) : before.st_gid);
    QCOMPARE(contentsOf(path), QByteArray("[a]\nk=2\n"));
}

void tst_IniFile::failedWriteLeavesTheFile_data()
{
    QTest::addColumn<bool>("existed");
    QTest::newRow("an existing file") << true;
    QTest::newRow("a new file") << false;
}

void tst_IniFile::failedWriteLeavesTheFile()
{
    // A limit on file size makes the write fail with EFBIG, for root as for anyone.
    QFETCH(bool, existed);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    const QByteArray before("[a]\nk=1\n");
    if (existed)
        QVERIFY(writeBytes(path, before));
    IniFileOnDisk ini(path);
    QCOMPARE(ini.readString("a", "k", ""), QString(existed ? "1" : ""));

    struct rlimit saved;
    // The current size limit is saved so that it can be put back after the write.
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // SIGXFSZ is ignored so that exceeding the limit makes the write fail with EFBIG instead of
    // killing the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, to 4096 bytes, well below the 10000-character value written
    // next.
    small.rlim_cur = 4096;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    const QString result = outcome([&] { ini.writeString("a", "k", QString(10000, u'x')); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(result, "WriteError: Unable to write to " + path);
    // A new file, made empty to be locked, goes again.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             existed ? QStringList{ "f.ini" } : QStringList());
    if (!existed)
        return;
    // The failed write left the old bytes in place.
    QCOMPARE(contentsOf(path), before);
    // The object still reports the old value, and it can write successfully once the limit is
    // lifted.
    QCOMPARE(ini.readString("a", "k", ""), QString("1"));
    ini.writeString("a", "k", "3");
    QCOMPARE(contentsOf(path), QByteArray("[a]\nk=3\n"));
}

void tst_IniFile::refusedWriteLeavesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    const QByteArray before("[a]\nk=1\n");
    QVERIFY(writeBytes(path, before));
    const struct stat was = statOf(path);
    // The key name containing "=" is rejected with RefusedWrite, and the file keeps its bytes and
    // inode.
    QCOMPARE(outcome([&] { IniFileOnDisk(path).writeString("a", "k=j", "v"); }),
             QString("RefusedWrite: A key name cannot contain \"=\"."));
    QCOMPARE(contentsOf(path), before);
    QCOMPARE(statOf(path).st_ino, was.st_ino);
}

void tst_IniFile::unchangedWriteLeavesTheFile_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("the same value") << "same";
    // An empty key with an empty value also leaves the file as it was.
    QTest::newRow("an empty key and value") << "empty";
    QTest::newRow("erase a missing section") << "erase";
    QTest::newRow("delete a missing key") << "delete";
}

void tst_IniFile::unchangedWriteLeavesTheFile()
{
    QFETCH(QString, operation);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, "[a]\nk=1\n"));
    // The times are pushed into the past so that any rewrite would show as a new modification
    // time.
    const struct timespec old[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path), old, 0) == 0);
    const struct stat was = statOf(path);

    IniFileOnDisk ini(path);
    if (operation == "same")
        ini.writeString("a", "k", "1");
    else if (operation == "empty")
        ini.writeString("a", "", "");
    else if (operation == "erase")
        ini.eraseSection("b");
    else
        ini.deleteKey("a", "j");
    const struct stat now = statOf(path);
    // Inode, modification time and change time all match, so the file was neither replaced nor
    // touched.
    QCOMPARE(now.st_ino, was.st_ino);
    QCOMPARE(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    QCOMPARE(now.st_ctim.tv_nsec, was.st_ctim.tv_nsec);
    QCOMPARE(contentsOf(path), QByteArray("[a]\nk=1\n"));
}

void tst_IniFile::writeWaitsForAnotherWriter_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("otherVersion"); // null: the other writer changes nothing
    QTest::addColumn<bool>("inPlace"); // else by rename
    QTest::addColumn<QByteArray>("after");

    // Written in place with CR LF, while the rest of the file uses LF; the result keeps both kinds
    // of line break.
    const QByteArray log("[log]\r\nn=1\r\n");
    QTest::newRow("set, the other changes nothing")
        << "set" << QByteArray() << false << QByteArray("[a]\nk=1\nj=2\nmine=3\n[b]\nx=1\n");
    QTest::newRow("set, the other renames a new version over it")
        << "set" << QByteArray("[a]\nk=1\nj=2\nother=2\n[b]\nx=1\n") << false
        << QByteArray("[a]\nk=1\nj=2\nother=2\nmine=3\n[b]\nx=1\n");
    // The other writer's appended lines survive, after the key j is deleted from [a].
    QTest::newRow("delete a key, the other appends") << "delete" << log << true
                                                     << QByteArray("[a]\nk=1\n[b]\nx=1\n" + log);
    // The other's new [c] section is kept, and only [b] is erased.
    QTest::newRow("erase a section, the other renames a new version over it")
        << "erase" << QByteArray("[a]\nk=1\nj=2\n[b]\nx=1\n[c]\ny=1\n") << false
        << QByteArray("[a]\nk=1\nj=2\n[c]\ny=1\n");
}

void tst_IniFile::writeWaitsForAnotherWriter()
{
    // An open file, read before another writer takes the lock and changes the file: the write
    // waits for the lock, then makes its change on top of the other's.
    QFETCH(QString, operation);
    QFETCH(QByteArray, otherVersion);
    QFETCH(bool, inPlace);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    const QByteArray before("[a]\nk=1\nj=2\n[b]\nx=1\n");
    QVERIFY(writeBytes(path, before));
    IniFileOnDisk ini(path);
    // The read gives ini a view of the file that predates the other writer's change.
    QCOMPARE(ini.readString("a", "j", ""), QString("2"));

    // A default Change leaves the file as it is while the lock is held.
    LockHolder::Change change;
    if (!otherVersion.isNull())
        change = inPlace ? LockHolder::appendInPlace(otherVersion) : LockHolder::renameOver(path, otherVersion);
    // The other holds the lock for 300 ms, so the write below starts while the file is still
    // locked.
    LockHolder other(path, std::chrono::milliseconds(300), change);
    QVERIFY(other.holds());
    other.release();
    QCOMPARE(outcome([&] {
                 if (operation == "set")
                     ini.writeString("a", "mine", "3");
                 else if (operation == "delete")
                     ini.deleteKey("a", "j");
                 else
                     ini.eraseSection("b");
             }),
             QString("ok"));
    QCOMPARE(other.finish(), before); // nothing was written while the other held the lock
    QCOMPARE(contentsOf(path), after);
    // A fresh object confirms that k is unchanged after both writers.
    QCOMPARE(IniFileOnDisk(path).readString("a", "k", ""), QString("1"));
    QCOMPARE(othersIn(dir.path(), "f.ini"), QStringList());
}

void tst_IniFile::lockHeldTooLongRefusesTheWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    const QByteArray before("[a]\nk=1\n");
    QVERIFY(writeBytes(path, before));
    const struct stat was = statOf(path);
    // A short patience: how long is no matter here, that it ends is.
    IniFileOnDisk ini(path, std::chrono::milliseconds(200));
    QCOMPARE(ini.readString("a", "k", ""), QString("1"));

    // This holder keeps the lock until finish() near the end of the test, longer than the 200 ms
    // that ini waits.
    LockHolder other(path, std::chrono::milliseconds(0));
    QVERIFY(other.holds());
    QString message;
    QString reason;
    try {
        ini.writeString("a", "k", "2");
    } catch (const WriteError &error) {
        message = QString::fromUtf8(error.what());
        // reason() carries the cause separately from the what() text.
        reason = QString::fromStdString(error.reason());
    }
    QCOMPARE(message, "Unable to write to " + path);
    QCOMPARE(reason, QString("Locked by another program"));
    QCOMPARE(contentsOf(path), before);
    // A refused write creates no new file and leaves the old one in place.
    QCOMPARE(statOf(path).st_ino, was.st_ino);
    QCOMPARE(othersIn(dir.path(), "f.ini"), QStringList());

    other.finish();
    // Once the lock is given up, the same object can write successfully.
    ini.writeString("a", "k", "2");
    QCOMPARE(contentsOf(path), QByteArray("[a]\nk=2\n"));
}

void tst_IniFile::utf16FileEdits_data()
{
    QTest::addColumn<bool>("littleEndian");
    QTest::addColumn<QByteArray>("eol");
    QTest::newRow("UTF-16LE, CR LF") << true << QByteArray("\r\n");
    QTest::newRow("UTF-16LE, LF") << true << QByteArray("\n");
    QTest::newRow("UTF-16BE, CR LF") << false << QByteArray("\r\n");
    QTest::newRow("UTF-16BE, LF") << false << QByteArray("\n");
}

void tst_IniFile::utf16FileEdits()
{
    QFETCH(bool, littleEndian);
    QFETCH(QByteArray, eol);
    // lines is taken by value, so replace() edits a copy. Each LF becomes the row's line break
    // before conversion to UTF-16 in the row's byte order.
    const auto text = [&](QByteArray lines) { return utf16(lines.replace("\n", eol), littleEndian); };
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    // A character outside the basic plane takes a surrogate pair; ";" keeps a comment.
    const QByteArray before = text("; Windows\n[Général]\nName=Zoë \xF0\x9F\x98\x80\nSize=3\n[b]\nx=1\n");
    QVERIFY(writeBytes(path, before));

    IniFileOnDisk ini(path);
    QCOMPARE(sections(path), QStringList({ "Général", "b" }));
    // Section and key are looked up without regard to case, and the value keeps its surrogate
    // pair.
    QCOMPARE(ini.readString("général", "name", ""), QString::fromUtf8("Zoë \xF0\x9F\x98\x80"));
    QStringList values;
    ini.readSectionValues("Général", values);
    QCOMPARE(values, QStringList({ QString::fromUtf8("Name=Zoë \xF0\x9F\x98\x80"), "Size=3" }));

    // The new value is written in the file's own byte order and line breaks.
    ini.writeString("Général", "Size", "ünf");
    QCOMPARE(contentsOf(path),
             text("; Windows\n[Général]\nName=Zoë \xF0\x9F\x98\x80\nSize=ünf\n[b]\nx=1\n"));
    // Two changes in one write: a key added to [b] and another deleted from it.
    ini.writeChanges({ setKey("b", "y", "2"), deleteKey("b", "x") });
    QCOMPARE(contentsOf(path), text("; Windows\n[Général]\nName=Zoë \xF0\x9F\x98\x80\nSize=ünf\n[b]\ny=2\n"));
    QCOMPARE(IniFileOnDisk(path).readString("b", "y", ""), QString("2"));
    // The way back is exact: undoing the changes gives the file's own bytes.
    ini.writeChanges({ setKey("Général", "Size", "3"), setKey("b", "x", "1"),
                       deleteKey("b", "y") });
    QCOMPARE(contentsOf(path), before);
}

void tst_IniFile::undecodableFileIsNeitherReadNorWritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readReason");
    QTest::addColumn<QString>("writeReason");
    const QByteArray le = utf16("[a]\r\nk=v\r\n", true);
    const QByteArray be = utf16("[a]\r\nk=v\r\n", false);
    const auto row = [](const char *name, const QByteArray &bytes, const QString &reason) {
        QTest::newRow(name) << bytes << reason << reason;
    };
    // The byte offset in each reason is where the bad unit starts. The appended surrogate begins
    // at le.size(), which is 22, and the inserted ones begin at 8 and 4.
    row("UTF-16LE of an odd length", le + 'x', "not valid UTF-16 text: an odd number of bytes");
    row("UTF-16LE with a lone high surrogate", le + QByteArray("\x00\xD8", 2),
        "not valid UTF-16 text: an unpaired surrogate at byte 22");
    row("UTF-16BE with a lone low surrogate", be.left(8) + QByteArray("\xDC\x00", 2) + be.mid(8),
        "not valid UTF-16 text: an unpaired surrogate at byte 8");
    // A high surrogate followed by an ordinary letter is unpaired just like a lone one.
    row("UTF-16BE with a high surrogate before a letter", be.left(4) + QByteArray("\xD8\x3D", 2) + be.mid(4),
        "not valid UTF-16 text: an unpaired surrogate at byte 4");
    // UTF-32 text and UTF-16 text without a mark are refused with separate reasons for reading and
    // writing.
    QTest::newRow("UTF-32LE") << utf32("[a]\r\nk=v\r\n", true) << "UTF-32 text, which Quelmark does not read"
                              << "UTF-32 text, which Quelmark does not write";
    QTest::newRow("UTF-16BE without a mark")
        << unmarkedUtf16("[a]\r\nk=v\r\n", false)
        << "UTF-16 text without a byte-order mark, which Quelmark does not read"
        << "UTF-16 text without a byte-order mark, which Quelmark does not write";
}

void tst_IniFile::undecodableFileIsNeitherReadNorWritten()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readReason);
    QFETCH(QString, writeReason);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    QVERIFY(writeBytes(path, bytes));
    QString readMessage;
    try {
        // Only the exception matters. If none is thrown, readMessage stays empty and the
        // comparison below fails.
        sections(path);
    } catch (const ReadError &error) {
        readMessage = QString::fromUtf8(error.what()) + " (" + QString::fromStdString(error.reason()) + ')';
    }
    QCOMPARE(readMessage, "Unable to read " + path + " (" + readReason + ')');
    // Also a change that would change nothing: the file cannot tell.
    for (const auto &write : std::vector<std::function<void(IniFileOnDisk &)>>{
             [](IniFileOnDisk &ini) { ini.writeString("a", "k", "w"); },
             [](IniFileOnDisk &ini) { ini.deleteKey("a", "none"); } }) {
        QString message;
        try {
            // A new object for each write, so the earlier failed read plays no part.
            IniFileOnDisk ini(path);
            write(ini);
        } catch (const WriteError &error) {
            message = QString::fromUtf8(error.what()) + " (" + QString::fromStdString(error.reason()) + ')';
        }
        QCOMPARE(message, "Unable to write to " + path + " (" + writeReason + ')');
    }
    // Neither the reads nor the writes changed a byte of the file.
    QCOMPARE(contentsOf(path), bytes);
    QCOMPARE(othersIn(dir.path(), "f.ini"), QStringList());
}

void tst_IniFile::utf16FileReplannedUnderTheLock_data()
{
    QTest::addColumn<QByteArray>("otherVersion");
    QTest::addColumn<QByteArray>("after");
    // Each result follows the encoding and line breaks of the file the other writer left, not
    // those of the file ini first read.
    QTest::newRow("the other writes UTF-16LE") << utf16("[a]\r\nk=2\r\n", true)
                                               << utf16("[a]\r\nk=2\r\nmine=3\r\n", true);
    QTest::newRow("the other writes UTF-16BE") << utf16("[a]\nk=2\n", false) << utf16("[a]\nk=2\nmine=3\n", false);
    // A UTF-8 file from the other writer is written back as UTF-8 with LF line breaks.
    QTest::newRow("the other writes UTF-8") << QByteArray("[a]\nk=2\n") << QByteArray("[a]\nk=2\nmine=3\n");
}

void tst_IniFile::utf16FileReplannedUnderTheLock()
{
    // Read as UTF-16LE; the file another writer leaves is read again, in its own encoding.
    QFETCH(QByteArray, otherVersion);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    const QByteArray before = utf16("[a]\r\nk=1\r\n", true);
    QVERIFY(writeBytes(path, before));
    IniFileOnDisk ini(path);
    QCOMPARE(ini.readString("a", "k", ""), QString("1"));

    // The other writer renames its version over the path while holding the lock.
    LockHolder other(path, std::chrono::milliseconds(300), LockHolder::renameOver(path, otherVersion));
    QVERIFY(other.holds());
    other.release();
    QCOMPARE(outcome([&] { ini.writeString("a", "mine", "3"); }), QString("ok"));
    // The value returned by finish() matches what the other found when it took the lock, before
    // any write by ini.
    QCOMPARE(other.finish(), before);
    QCOMPARE(contentsOf(path), after);
    QCOMPARE(othersIn(dir.path(), "f.ini"), QStringList());
}

void tst_IniFile::oneShotSetReplannedUnderTheLock_data()
{
    QTest::addColumn<QByteArray>("otherVersion"); // null: the other writer changes nothing
    QTest::addColumn<bool>("inPlace"); // else by rename
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("the other changes nothing") << QByteArray() << false
                                               << QByteArray("[a]\nk=1\nj=2\nmine=3\n[b]\nx=1\n");
    QTest::newRow("the other renames a new version over it")
        << QByteArray("[a]\nk=1\nj=2\nother=2\n[b]\nx=1\n") << false
        << QByteArray("[a]\nk=1\nj=2\nother=2\nmine=3\n[b]\nx=1\n");
    // The other writer appends in place. Its CR LF lines come after the LF lines, which receive
    // mine=3.
    QTest::newRow("the other appends") << QByteArray("[log]\r\nn=1\r\n") << true
                                       << QByteArray("[a]\nk=1\nj=2\nmine=3\n[b]\nx=1\n[log]\r\nn=1\r\n");
    // The other writer replaces the file with UTF-16LE, so the one-shot set has to redo its plan
    // in that encoding.
    QTest::newRow("the other writes UTF-16LE") << utf16("[a]\r\nk=2\r\n", true) << false
                                               << utf16("[a]\r\nk=2\r\nmine=3\r\n", true);
}

void tst_IniFile::oneShotSetReplannedUnderTheLock()
{
    // Planned on a scan of the file, then planned again on what another writer leaves.
    QFETCH(QByteArray, otherVersion);
    QFETCH(bool, inPlace);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    const QByteArray before("[a]\nk=1\nj=2\n[b]\nx=1\n");
    QVERIFY(writeBytes(path, before));

    LockHolder::Change change;
    if (!otherVersion.isNull())
        change = inPlace ? LockHolder::appendInPlace(otherVersion) : LockHolder::renameOver(path, otherVersion);
    LockHolder other(path, std::chrono::milliseconds(300), change);
    QVERIFY(other.holds());
    other.release();
    // The object is created after the lock is taken and reads nothing first, so writeStringOnce
    // sees the file only while the lock is held by the other.
    IniFileOnDisk ini(path);
    QCOMPARE(outcome([&] { ini.writeStringOnce("a", "mine", "3"); }), QString("ok"));
    QCOMPARE(other.finish(), before); // nothing was written while the other held the lock
    QCOMPARE(contentsOf(path), after);
    QCOMPARE(othersIn(dir.path(), "f.ini"), QStringList());
}

// QTEST_GUILESS_MAIN runs every private slot of tst_IniFile under a QCoreApplication, without a
// GUI.
QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
