/*
 * Qt Test cases that drive the main window through WindowFixture to check the scratch pad, the
 * plain-text Memo1. They cover three kinds of action: sending the current section adds it to the
 * pad as INI lines, SpeedButton2 and SpeedButton3 copy or clear the pad, and SpeedButton4 appends
 * the pad to a file picked in a save dialog. Each test builds a fresh fixture and fills the pad or
 * opens a document. It then triggers actions and compares pad text, file bytes and the messages,
 * errors and dialogs the fixture records. The fixture's chosenFile stands in for the user's answer
 * to the save dialog.
 */
#include "WindowFixture.h"

#include "IniFiles.h"

#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>

// The scratch pad: collecting sections as INI text, the clipboard, and appending to another file.
class tst_ScratchPad : public QObject
{
    Q_OBJECT

private slots:
    void sendAddsTheSectionAsIniLines_data();
    void sendAddsTheSectionAsIniLines();
    void sendQuotesValuesThatWouldNotReadBackTheSame_data();
    void sendQuotesValuesThatWouldNotReadBackTheSame();
    void copyPutsThePadOnTheClipboardAndLeavesNoSelection();
    void clearEmptiesThePad();
    void appendWritesThePadLinesWithCrLf_data();
    void appendWritesThePadLinesWithCrLf();
    void cancelledAppendWritesNothing();
    void failedAppendShowsTheErrorInsteadOfTheNotice();
};

namespace {

// Triggers the CopytoClipboard1 action on the global Form1; the tests below check only its effect
// on Memo1, where the current section is appended.
void sendToPad()
{
    Form1->CopytoClipboard1->trigger();
}

} // namespace

// A send adds a line break before the section only when the pad does not already end in one. The
// section's last line then ends the way the old pad did: "; mine" without a break gives
// "...port=1" without a break.
void tst_ScratchPad::sendAddsTheSectionAsIniLines_data()
{
    QTest::addColumn<QString>("padBefore");
    QTest::addColumn<int>("sends");
    QTest::addColumn<QString>("padAfter");
    QTest::newRow("into an empty pad") << "" << 1 << "[db]\nhost=x\nport=1\n";
    QTest::newRow("twice, directly one after the other") << "" << 2
                                                         << "[db]\nhost=x\nport=1\n[db]\nhost=x\nport=1\n";
    QTest::newRow("after a final line break") << "; mine\n" << 1 << "; mine\n[db]\nhost=x\nport=1\n";
    QTest::newRow("after text without a line break") << "; mine" << 1 << "; mine\n[db]\nhost=x\nport=1";
}

void tst_ScratchPad::sendAddsTheSectionAsIniLines()
{
    QFETCH(QString, padBefore);
    QFETCH(int, sends);
    QFETCH(QString, padAfter);
    WindowFixture f;
    // The key "empty=" has no value and is absent from every expected pad, so sending skips empty
    // values, and [other] never appears.
    f.openNew("[other]\na=1\n[db]\nhost=x\nempty=\nport=1\n");
    f.pressTab(1);
    f.main().Memo1->setPlainText(padBefore);
    for (int i = 0; i < sends; ++i)
        sendToPad();
    QCOMPARE(f.main().Memo1->toPlainText(), padAfter);
}

// stored is the raw file line, listed is how keyLines shows it with one pair of outer single or
// double quotes removed, and padLine is what a send writes. A value with blanks at either end, or
// one that begins and ends with quotes, is wrapped in double quotes so it reads back unchanged.
// For example, k='a ' lists as "k=a " and is sent as k="a ". Quotes around inner blanks only are
// dropped.
void tst_ScratchPad::sendQuotesValuesThatWouldNotReadBackTheSame_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("padLine");
    QTest::newRow("blanks at both ends") << QByteArray("k=\" a \"") << "k= a " << "k=\" a \"";
    QTest::newRow("a blank at the end") << QByteArray("k='a '") << "k=a " << "k=\"a \"";
    QTest::newRow("a value in quotes of its own") << QByteArray("k='\"q\"'") << "k=\"q\"" << "k=\"\"q\"\"";
    QTest::newRow("a value in single quotes") << QByteArray("k=\"'q'\"") << "k='q'" << "k=\"'q'\"";
    QTest::newRow("quotes around inner blanks go") << QByteArray("k=\"a b\"") << "k=a b" << "k=a b";
    QTest::newRow("a plain value stays") << QByteArray("k=plain") << "k=plain" << "k=plain";
    QTest::newRow("one quote is no pair") << QByteArray("k=\"a") << "k=\"a" << "k=\"a";
}

void tst_ScratchPad::sendQuotesValuesThatWouldNotReadBackTheSame()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, listed);
    QFETCH(QString, padLine);
    WindowFixture f;
    f.openNew("[s]\n" + stored + "\n");
    QCOMPARE(f.keyLines(), QStringList{listed});
    sendToPad();
    QCOMPARE(f.main().Memo1->toPlainText(), QStringLiteral("[s]\n") + padLine + u'\n');

    // Moved to another file, the section reads back as it is listed here.
    const QString other = f.path(QStringLiteral("other.ini"));
    f.chosenFile = other;
    QTest::mouseClick(f.main().SpeedButton4, Qt::LeftButton);
    QCOMPARE(f.errors, QStringList{});
    QStringList readBack;
    TIniFile(other).ReadSectionValues(QStringLiteral("s"), readBack);
    QCOMPARE(readBack, QStringList{listed});
}

// The cursor is placed mid-text first, so the check that it ends at position 0 with no selection
// shows the copy moves it.
void tst_ScratchPad::copyPutsThePadOnTheClipboardAndLeavesNoSelection()
{
    WindowFixture f;
    f.main().Memo1->setPlainText(QStringLiteral("[a]\nk=1\n"));
    QTextCursor middle = f.main().Memo1->textCursor();
    middle.setPosition(3);
    f.main().Memo1->setTextCursor(middle);
    QTest::mouseClick(f.main().SpeedButton2, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("[a]\nk=1\n"));
    QCOMPARE(f.main().Memo1->textCursor().position(), 0);
    QVERIFY(!f.main().Memo1->textCursor().hasSelection());
    QCOMPARE(f.main().Memo1->toPlainText(), QStringLiteral("[a]\nk=1\n"));
}

// Clearing needs no confirmation: no message is recorded.
void tst_ScratchPad::clearEmptiesThePad()
{
    WindowFixture f;
    f.main().Memo1->setPlainText(QStringLiteral("[a]\nk=1\n"));
    QTest::mouseClick(f.main().SpeedButton3, Qt::LeftButton);
    QCOMPARE(f.main().Memo1->toPlainText(), QString());
    QVERIFY(f.messages.isEmpty());
}

void tst_ScratchPad::appendWritesThePadLinesWithCrLf_data()
{
    QTest::addColumn<QString>("pad");
    QTest::addColumn<QByteArray>("target"); // "<missing>" for no file
    QTest::addColumn<QByteArray>("afterOnce");
    QTest::addColumn<QByteArray>("afterTwice");
    // The pad is split into lines, and each line is written with CRLF. A final pad line break adds
    // no empty line, and a trailing end-of-file mark in the target is dropped before appending. An
    // empty pad writes nothing but still creates a missing file.
    QTest::newRow("missing file is created") << "[a]\nk=1" << QByteArray("<missing>") << QByteArray("[a]\r\nk=1\r\n")
                                             << QByteArray("[a]\r\nk=1\r\n[a]\r\nk=1\r\n");
    QTest::newRow("final line break adds no empty line")
        << "[a]\nk=1\n" << QByteArray("[x]\r\n") << QByteArray("[x]\r\n[a]\r\nk=1\r\n")
        << QByteArray("[x]\r\n[a]\r\nk=1\r\n[a]\r\nk=1\r\n");
    QTest::newRow("end-of-file mark is replaced") << "k=1" << QByteArray("[x]\r\n\x1a") << QByteArray("[x]\r\nk=1\r\n")
                                                  << QByteArray("[x]\r\nk=1\r\nk=1\r\n");
    QTest::newRow("empty pad leaves a file as it is") << "" << QByteArray("[x]\r\n") << QByteArray("[x]\r\n")
                                                      << QByteArray("[x]\r\n");
    QTest::newRow("empty pad creates an empty file") << "" << QByteArray("<missing>") << QByteArray() << QByteArray();
    QTest::newRow("text is written as UTF-8") << "[Grüße]" << QByteArray("<missing>")
                                              << QByteArray("[Gr\xc3\xbc\xc3\x9f" "e]\r\n")
                                              << QByteArray("[Gr\xc3\xbc\xc3\x9f" "e]\r\n[Gr\xc3\xbc\xc3\x9f" "e]\r\n");
}

// Clicking twice shows that each click appends again rather than overwriting. Each click opens one
// save dialog and shows one success notice.
void tst_ScratchPad::appendWritesThePadLinesWithCrLf()
{
    QFETCH(QString, pad);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, afterOnce);
    QFETCH(QByteArray, afterTwice);
    WindowFixture f;
    const QString file = f.path(QStringLiteral("other.ini"));
    if (target != "<missing>")
        f.write(QStringLiteral("other.ini"), target);
    f.main().Memo1->setPlainText(pad);
    f.chosenFile = file;
    QTest::mouseClick(f.main().SpeedButton4, Qt::LeftButton);
    QCOMPARE(WindowFixture::read(file), afterOnce);
    QTest::mouseClick(f.main().SpeedButton4, Qt::LeftButton);
    QCOMPARE(WindowFixture::read(file), afterTwice);
    QCOMPARE(f.messages, QStringList(2, QStringLiteral("Information Successfully Saved")));
    QCOMPARE(f.dialogs, QList<FileDialog::Kind>(2, FileDialog::Kind::Save));
    QCOMPARE(Form1->SaveDialog1->filter(), QStringLiteral("Ini|*.ini"));
    QCOMPARE(Form1->SaveDialog1->defaultSuffix(), QStringLiteral("ini"));
    QVERIFY(f.errors.isEmpty());
}

// With chosenFile left unset, the dialog opens once, yet no notice appears and the fixture
// directory stays empty.
void tst_ScratchPad::cancelledAppendWritesNothing()
{
    WindowFixture f;
    f.main().Memo1->setPlainText(QStringLiteral("[a]"));
    QTest::mouseClick(f.main().SpeedButton4, Qt::LeftButton);
    QCOMPARE(f.dialogs.size(), 1);
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{});
}

// A path inside a folder that does not exist makes the write fail. The error names the path after
// "Invalid filename.", no success notice follows, and the pad keeps its text.
void tst_ScratchPad::failedAppendShowsTheErrorInsteadOfTheNotice()
{
    WindowFixture f;
    f.main().Memo1->setPlainText(QStringLiteral("[a]"));
    f.chosenFile = f.path(QStringLiteral("no such folder/other.ini"));
    QTest::mouseClick(f.main().SpeedButton4, Qt::LeftButton);
    QCOMPARE(f.errors, QStringList{"Invalid filename.\n" + f.path(QStringLiteral("no such folder/other.ini"))});
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.main().Memo1->toPlainText(), QStringLiteral("[a]"));
}

// QTEST_MAIN supplies main() with a GUI application, which the clipboard and widgets need. The moc
// include is required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_ScratchPad)
#include "tst_scratchpad.moc"
