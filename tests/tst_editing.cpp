/*
 * Drives the main window's context menu and the add section, add key, edit value and delete
 * commands as a user would, through WindowFixture. The fixture opens a new file with given bytes,
 * records error and message texts, and answers questions with a scripted MessageResult. Each test
 * compares the file byte for byte afterwards, so line endings, spacing and encoding are all
 * checked, and then the tabs, the listed key lines and whether the main window and the command's
 * window are enabled and visible. The addSection and addKey helpers fill a command's window and
 * press its first button, and some rows depend on the order they leave behind.
 */
#include "ImmutableFile.h"
#include "Utf16Fixture.h"
#include "WindowFixture.h"

#include "IniFiles.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

// The context menu and the commands that change the file: sections and keys.
class tst_Editing : public QObject
{
    Q_OBJECT

private slots:
    void menuHoldsTheCommandsInOrder();
    void menuGreysKeyItemsWithoutASelectedLine_data();
    void menuGreysKeyItemsWithoutASelectedLine();
    void addSectionWritesEachMemoLine_data();
    void addSectionWritesEachMemoLine();
    void addSectionIntoAnExistingSectionAddsNoTab();
    void addSectionReadsTheTabsAgainAndKeepsTheList();
    void addSectionWithoutAFileKeepsTheDialogOpen();
    void leavingAddSectionEmptiesItsFields();
    void secondaryWindowsStayUsableAndGiveTheMainWindowBack();
    void deleteSectionAsksFirst_data();
    void deleteSectionAsksFirst();
    void deleteSectionRemovesTheErasedSectionsTab();
    void failedWritesLeaveFileAndViewAsTheyWere();
    void addKeyWritesAndRelists_data();
    void addKeyWritesAndRelists();
    void addKeyRefusedNameChangesNothing();
    void editValueSplitsAtTheFirstEquals();
    void editValueWritesTheNewValue_data();
    void editValueWritesTheNewValue();
    void editValueInAUtf16FileKeepsItUtf16();
    void editValueWithoutSelectionShowsNotice();
    void saveWithoutAFileShowsTheError();
    void deleteKeyRemovesExactlyTheSelectedLine_data();
    void deleteKeyRemovesExactlyTheSelectedLine();
    void deleteKeyWithoutSelectionShowsNotice();
    void flatButtonsSpacePictureAndCaption_data();
    void flatButtonsSpacePictureAndCaption();
};

namespace {

// Sends a context-menu event, as from the mouse, at local point (5, 5) with its global position,
// so the widget's own handler decides which items to enable; sendEvent delivers it at once.
void openMenuOn(QWidget *widget)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(widget, &event);
}

// Opens the command through its menu action and presses the first button. Name and lines are set
// directly, not typed.
void addSection(const QString &name, const QString &lines)
{
    Form1->AddSection1->trigger();
    Form4->ui->Edit1->setText(name);
    Form4->ui->Memo1->setPlainText(lines);
    QTest::mouseClick(Form4->ui->SpeedButton1, Qt::LeftButton);
}

// The key name is typed so that per-keystroke handling in the name field runs; the value is set
// directly.
void addKey(const QString &key, const QString &value)
{
    Form1->AddKey1->trigger();
    QTest::keyClicks(Form5->ui->Edit1, key);
    Form5->ui->Edit2->setText(value);
    QTest::mouseClick(Form5->ui->SpeedButton1, Qt::LeftButton);
}

} // namespace

// Separators become "-" so that the comparison also checks where they fall; every other item must
// carry an icon.
void tst_Editing::menuHoldsTheCommandsInOrder()
{
    WindowFixture f;
    const QList<QAction *> items = Form1->PopupMenu1->actions();
    QStringList captions;
    for (QAction *item : items) {
        captions.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        QVERIFY(item->isSeparator() || !item->icon().isNull());
    }
    QCOMPARE(captions, (QStringList{"Send to ScratchPad", "-", "Add Section", "Delete Section", "-", "Add Key",
                                    "Edit Value", "Delete Key"}));
}

void tst_Editing::menuGreysKeyItemsWithoutASelectedLine_data()
{
    QTest::addColumn<bool>("fromList");
    QTest::addColumn<int>("clickedLine");
    QTest::addColumn<bool>("keyItemsEnabled");
    QTest::newRow("strip after a selection: the reload clears it") << false << 0 << false;
    QTest::newRow("list with a selected line") << true << 0 << true;
    QTest::newRow("list without a selection") << true << -1 << false;
}

void tst_Editing::menuGreysKeyItemsWithoutASelectedLine()
{
    QFETCH(bool, fromList);
    QFETCH(int, clickedLine);
    QFETCH(bool, keyItemsEnabled);
    WindowFixture f;
    f.openNew("[s]\na=1\nb=2\n");
    // A negative clickedLine means no line is selected first.
    if (clickedLine >= 0)
        f.selectLine(clickedLine);
    if (fromList) {
        // A right-click on the list selects nothing.
        QTest::mouseClick(f.main().ListBox1->viewport(), Qt::RightButton, {}, QPoint(5, 20));
        openMenuOn(f.main().ListBox1->viewport());
    } else {
        f.pressTab(0, Qt::RightButton);
        openMenuOn(f.main().TabControl1);
    }
    // The menu opens through event handling, so its visibility is polled.
    QTRY_VERIFY(Form1->PopupMenu1->isVisible());
    QCOMPARE(Form1->EditValue1->isEnabled(), keyItemsEnabled);
    QCOMPARE(Form1->DeleteKey1->isEnabled(), keyItemsEnabled);
    QVERIFY(Form1->CopytoClipboard1->isEnabled() && Form1->AddSection1->isEnabled()
            && Form1->DeletefromFile1->isEnabled() && Form1->AddKey1->isEnabled());
    // Closed so that the open menu does not remain between rows.
    Form1->PopupMenu1->close();
}

// Each row gives the memo, the expected file bytes, whether the lines are refused, and the one
// error text expected. The file uses CRLF, so a new section is written with CRLF after a blank
// line; in "a=1\n\nc=x=y" the blank line writes nothing and "c" gets the value "x=y".
void tst_Editing::addSectionWritesEachMemoLine_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    QTest::newRow("keys, a blank line, an equals sign in a value")
        << "a=1\n\nc=x=y" << QByteArray("[o]\r\nk=v\r\n\r\n[S]\r\na=1\r\nc=x=y\r\n") << false << QString();
    QTest::newRow("a line without a key name writes no line")
        << "a=1\nb\n\nc=x=y" << QByteArray("[o]\r\nk=v\r\n") << true
        << QStringLiteral("Line 2 (b): a key name cannot be empty; write key=value.");
    // All lines are checked before any is written: the third line starts with ";", so the two
    // valid lines before it are not written either.
    QTest::newRow("a refused last line writes none before it")
        << "a=1\nc=2\n;x=3" << QByteArray("[o]\r\nk=v\r\n") << true
        << QStringLiteral("Line 3 (;x=3): A key name cannot begin with \";\" or \"#\": the line would read as a comment.");
    // The final break leaves an empty last line, which is skipped like any blank line.
    QTest::newRow("final line break adds no line") << "a=1\n" << QByteArray("[o]\r\nk=v\r\n\r\n[S]\r\na=1\r\n") << false
                                                   << QString();
    QTest::newRow("empty memo writes nothing") << "" << QByteArray("[o]\r\nk=v\r\n") << false << QString();
}

void tst_Editing::addSectionWritesEachMemoLine()
{
    QFETCH(QString, memo);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    WindowFixture f;
    const QString file = f.openNew("[o]\r\nk=v\r\n");
    addSection(QStringLiteral("S"), memo);
    QCOMPARE(WindowFixture::read(file), bytes);
    // The whole list is compared, so a refusal gives exactly one error and a success gives none.
    QCOMPARE(f.errors, refused ? QStringList{ message } : QStringList());
    // A refused line leaves the dialog up with its text, for the user to mend.
    QCOMPARE(Form4->isVisible(), refused);
    // The main window stays disabled for as long as the dialog is up.
    QCOMPARE(Form1->isEnabled(), !refused);
    QCOMPARE(Form4->ui->Memo1->toPlainText(), refused ? memo : QString());
}

// "A" goes into the existing [a]: k is replaced in place, n is added after the section's last key
// before [b], and the file's LF endings are kept.
void tst_Editing::addSectionIntoAnExistingSectionAddsNoTab()
{
    WindowFixture f;
    const QString file = f.openNew("[a]\nk=1\n[b]\nm=2\n");
    addSection(QStringLiteral("A"), QStringLiteral("k=9\nn=3"));
    QCOMPARE(WindowFixture::read(file), QByteArray("[a]\nk=9\nn=3\n[b]\nm=2\n"));
    QCOMPARE(f.tabs(), (QStringList{"a", "b"}));
}

// The tabs are read again and the first becomes current, while the list, the label and
// CurrentSection stay on b.
void tst_Editing::addSectionReadsTheTabsAgainAndKeepsTheList()
{
    WindowFixture f;
    f.openNew("[a]\nk=1\n[b]\nm=2\n");
    f.pressTab(1);
    addSection(QStringLiteral("c"), QStringLiteral("x=1"));
    QCOMPARE(f.tabs(), (QStringList{"a", "b", "c"}));
    QCOMPARE(f.main().TabControl1->currentIndex(), 0);
    QCOMPARE(f.keyLines(), QStringList{"m=2"});
    QCOMPARE(f.main().Label2->text(), QStringLiteral("Section: [b]"));
    QCOMPARE(CurrentSection, QStringLiteral("b"));
    QVERIFY(Form1->isEnabled());
    QVERIFY(!Form4->isVisible());
}

// With no file open, the dialog stays up and the main window stays disabled until the cancel
// button closes it.
void tst_Editing::addSectionWithoutAFileKeepsTheDialogOpen()
{
    WindowFixture f;
    addSection(QStringLiteral("S"), QStringLiteral("a=1"));
    QCOMPARE(f.errors, QStringList{QStringLiteral("No Ini File Open!")});
    QVERIFY(Form4->isVisible());
    QVERIFY(!Form1->isEnabled());
    QTest::mouseClick(Form4->ui->SpeedButton2, Qt::LeftButton);
    QVERIFY(!Form4->isVisible());
    QVERIFY(Form1->isEnabled());
}

// Both ways of leaving, the cancel button and the close box, empty the fields, enable the main
// window again and write nothing.
void tst_Editing::leavingAddSectionEmptiesItsFields()
{
    WindowFixture f;
    f.openNew("[a]\nk=1\n");
    for (bool byCloseBox : {false, true}) {
        Form1->AddSection1->trigger();
        QVERIFY(Form4->isVisible());
        QVERIFY(!Form1->isEnabled());
        Form4->ui->Edit1->setText(QStringLiteral("typed"));
        Form4->ui->Memo1->setPlainText(QStringLiteral("x=1"));
        if (byCloseBox)
            Form4->close();
        else
            QTest::mouseClick(Form4->ui->SpeedButton2, Qt::LeftButton);
        QVERIFY(!Form4->isVisible());
        QVERIFY(Form1->isEnabled());
        QCOMPARE(Form4->ui->Edit1->text(), QString());
        QCOMPARE(Form4->ui->Memo1->toPlainText(), QString());
    }
    QCOMPARE(WindowFixture::read(IniFileName), QByteArray("[a]\nk=1\n"));
}

// A line is selected first because editing a value needs one. Each window must be usable while the
// main window is disabled, and closing it must hand activation back.
void tst_Editing::secondaryWindowsStayUsableAndGiveTheMainWindowBack()
{
    WindowFixture f;
    f.openNew("[a]\nk=1\n");
    f.selectLine(0);
    const QList<std::pair<QAction *, QWidget *>> commands{
        {Form1->AddSection1, Form4}, {Form1->AddKey1, Form5}, {Form1->EditValue1, Form2}};
    for (const auto &[command, window] : commands) {
        command->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(!Form1->isEnabled());
        QVERIFY(window->isEnabled());
        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(Form1->isEnabled());
        QTRY_VERIFY(Form1->isActiveWindow());
    }
    QCOMPARE(WindowFixture::read(IniFileName), QByteArray("[a]\nk=1\n"));
}

// MessageResult::None is the answer when the question is closed by its close box. Yes removes the
// header and key of b but keeps the blank line and the comment above it.
void tst_Editing::deleteSectionAsksFirst_data()
{
    QTest::addColumn<MessageResult>("answer");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("tabs");
    const QByteArray before("[a]\nk=1\n\n; about b\n[b]\nm=2\n");
    QTest::newRow("yes erases") << MessageResult::Yes << QByteArray("[a]\nk=1\n\n; about b\n") << QStringList{"a"};
    QTest::newRow("no keeps") << MessageResult::No << before << QStringList{"a", "b"};
    QTest::newRow("close box keeps") << MessageResult::None << before << QStringList{"a", "b"};
}

void tst_Editing::deleteSectionAsksFirst()
{
    QFETCH(MessageResult, answer);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, tabs);
    WindowFixture f;
    const QString file = f.openNew("[a]\nk=1\n\n; about b\n[b]\nm=2\n");
    f.pressTab(1);
    f.answer = answer;
    Form1->DeletefromFile1->trigger();
    // Exactly one question is asked, whatever the answer.
    QCOMPARE(f.messages, QStringList{QStringLiteral("Are you sure you want to delete the entire section?")});
    QCOMPARE(WindowFixture::read(file), bytes);
    QCOMPARE(f.tabs(), tabs);
    QCOMPARE(f.keyLines(), answer == MessageResult::Yes ? QStringList{} : QStringList{"m=2"});
}

void tst_Editing::deleteSectionRemovesTheErasedSectionsTab()
{
    WindowFixture f;
    const QString file = f.openNew("[a]\nk=1\n[b]\nm=2\n");
    f.pressTab(1);
    addSection(QStringLiteral("c"), QStringLiteral("x=1"));
    // The first tab is current now, while the list still shows b: b is the section that goes.
    Form1->DeletefromFile1->trigger();
    // The blank line before [c] was written by addSection; only [b] and its key are gone.
    QCOMPARE(WindowFixture::read(file), QByteArray("[a]\nk=1\n\n[c]\nx=1\n"));
    QCOMPARE(f.tabs(), (QStringList{"a", "c"}));
    QCOMPARE(f.errors, QStringList{});
}

// ImmutableFile makes the file unwritable, so every command hits a failing write; the test is
// skipped where the file system cannot do this.
void tst_Editing::failedWritesLeaveFileAndViewAsTheyWere()
{
    WindowFixture f;
    const QByteArray before("[a]\nk=1\nm=2\n");
    const QString file = f.openNew(before);
    f.selectLine(0);
    ImmutableFile locked(file);
    if (!locked.isSet())
        QSKIP("this file system cannot make a file immutable");
    // The message, and why on a second line, in the user's words.
    const QString failure = QStringLiteral("Unable to write to %1.\nThe file may not be changed.").arg(file);

    // A failed add key closes its dialog but keeps the typed name.
    addKey(QStringLiteral("n"), QStringLiteral("3"));
    QCOMPARE(f.errors.takeFirst(), failure);
    QVERIFY(!Form5->isVisible());
    QCOMPARE(Form5->ui->Edit1->text(), QStringLiteral("n"));

    // Yes lets the delete go ahead and reach the write.
    f.answer = MessageResult::Yes;
    Form1->DeleteKey1->trigger();
    QCOMPARE(f.errors.takeFirst(), failure);
    QCOMPARE(f.keyLines(), (QStringList{"k=1", "m=2"}));

    Form1->DeletefromFile1->trigger();
    QCOMPARE(f.errors.takeFirst(), failure);
    QCOMPARE(f.tabs(), QStringList{"a"});
    QCOMPARE(f.keyLines(), (QStringList{"k=1", "m=2"}));

    addSection(QStringLiteral("z"), QStringLiteral("q=1"));
    QCOMPARE(f.errors.takeFirst(), failure);
    // Unlike add key, a failed add section keeps its dialog open.
    QVERIFY(Form4->isVisible());
    // After four failed writes the file is unchanged.
    QCOMPARE(WindowFixture::read(file), before);
}

// "K" matches the existing k without regard to case, and the file keeps the name k. A value with
// outer blanks is quoted in the file but listed without quotes.
void tst_Editing::addKeyWritesAndRelists_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("new key after the section's last key")
        << "n" << "3" << QByteArray("[a]\r\nk=1\r\nm=2\r\nn=3\r\n[b]\r\nx=1\r\n") << QStringList{"k=1", "m=2", "n=3"};
    QTest::newRow("existing key keeps its place")
        << "K" << "9" << QByteArray("[a]\r\nk=9\r\nm=2\r\n[b]\r\nx=1\r\n") << QStringList{"k=9", "m=2"};
    QTest::newRow("value with outer blanks is quoted")
        << "n" << " v " << QByteArray("[a]\r\nk=1\r\nm=2\r\nn=\" v \"\r\n[b]\r\nx=1\r\n")
        << QStringList{"k=1", "m=2", "n= v "};
}

void tst_Editing::addKeyWritesAndRelists()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    WindowFixture f;
    const QString file = f.openNew("[a]\r\nk=1\r\nm=2\r\n[b]\r\nx=1\r\n");
    addKey(key, value);
    QCOMPARE(WindowFixture::read(file), bytes);
    QCOMPARE(f.keyLines(), lines);
    QVERIFY(!Form5->isVisible());
    QVERIFY(Form1->isEnabled());
    QCOMPARE(Form5->ui->Edit1->text(), QString());
    QCOMPARE(Form5->ui->Edit2->text(), QString());
    QVERIFY(f.errors.isEmpty());

    // The next "Add Key" starts empty, focused on the key name.
    Form5->ui->Edit1->setText(QStringLiteral("left over"));
    // Opening the command again clears the leftover name and focuses the name field.
    Form1->AddKey1->trigger();
    QCOMPARE(Form5->ui->Edit1->text(), QString());
    QTRY_COMPARE(QApplication::focusWidget(), Form5->ui->Edit1);
    Form5->close();
}

// A name containing "=", an empty name and a name starting with ";" are each refused with one
// error and leave the file, the list and the main window as they were.
void tst_Editing::addKeyRefusedNameChangesNothing()
{
    WindowFixture f;
    const QByteArray before("[a]\nk=1\n");
    const QString file = f.openNew(before);
    for (const QString &key : {QStringLiteral("x=y"), QString(), QStringLiteral(";x")}) {
        addKey(key, QStringLiteral("v"));
        QCOMPARE(f.errors.size(), 1);
        f.errors.clear();
        QCOMPARE(WindowFixture::read(file), before);
        QCOMPARE(f.keyLines(), QStringList{"k=1"});
        QVERIFY(Form1->isEnabled());
    }
}

// The list shows "path = C:\dir=x" as "path=C:\dir=x". A double-click opens the editor, which
// splits at the first "=" only, so the key is "path" and the value keeps its own "=".
void tst_Editing::editValueSplitsAtTheFirstEquals()
{
    WindowFixture f;
    const QByteArray before("[a]\r\npath = C:\\dir=x\r\n");
    const QString file = f.openNew(before);
    QCOMPARE(f.keyLines(), QStringList{"path=C:\\dir=x"});
    QTest::mouseDClick(f.main().ListBox1->viewport(), Qt::LeftButton, {},
                       f.main().ListBox1->visualRect(f.main().ListBox1->model()->index(0, 0)).center());
    QVERIFY(Form2->isVisible());
    QVERIFY(!Form1->isEnabled());
    QCOMPARE(Form2->ui->Label1->text(), QStringLiteral("path"));
    QCOMPARE(Form2->ui->Edit1->text(), QStringLiteral("C:\\dir=x"));
    QTest::mouseClick(Form2->ui->SpeedButton1, Qt::LeftButton);
    // Saving the same value back changes no byte.
    QCOMPARE(WindowFixture::read(file), before);
    QVERIFY(Form1->isEnabled());
    // Saving clears the list's selection.
    QCOMPARE(f.main().ListBox1->itemIndex(), -1);
}

// The blanks around "=" are kept when the value is replaced, and "; kept" is written as part of
// the value. An empty value leaves "port = " in the file, but the list does not show the key.
void tst_Editing::editValueWritesTheNewValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("new value in place") << "2 ; kept" << QByteArray("[db]\nhost=x\nport = 2 ; kept\n")
                                        << QStringList{"host=x", "port=2 ; kept"};
    QTest::newRow("empty value hides the key") << "" << QByteArray("[db]\nhost=x\nport = \n") << QStringList{"host=x"};
}

void tst_Editing::editValueWritesTheNewValue()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    WindowFixture f;
    const QString file = f.openNew("[db]\nhost=x\nport = 1\n");
    f.selectLine(1);
    Form1->EditValue1->trigger();
    QCOMPARE(Form2->ui->Label1->text(), QStringLiteral("port"));
    Form2->ui->Edit1->setText(value);
    QTest::mouseClick(Form2->ui->SpeedButton1, Qt::LeftButton);
    QCOMPARE(WindowFixture::read(file), bytes);
    QCOMPARE(f.keyLines(), lines);
}

void tst_Editing::editValueInAUtf16FileKeepsItUtf16()
{
    WindowFixture f;
    // Tab names and values with non-ASCII letters must read correctly from the UTF-16 file.
    const QString file = f.openNew(utf16("[Général]\r\nhost=Zoë\r\nport = 1\r\n[b]\r\n", true));
    QCOMPARE(Form1->ui->TabControl1->tabs(), (QStringList{"Général", "b"}));
    QCOMPARE(f.keyLines(), (QStringList{"host=Zoë", "port=1"}));
    f.selectLine(1);
    Form1->EditValue1->trigger();
    Form2->ui->Edit1->setText("€2");
    QTest::mouseClick(Form2->ui->SpeedButton1, Qt::LeftButton);
    // The rewritten file must still be UTF-16, with the same bytes apart from the new value.
    QCOMPARE(WindowFixture::read(file), utf16("[Général]\r\nhost=Zoë\r\nport = €2\r\n[b]\r\n", true));
    QCOMPARE(f.keyLines(), (QStringList{"host=Zoë", "port=€2"}));
}

void tst_Editing::editValueWithoutSelectionShowsNotice()
{
    WindowFixture f;
    f.openNew("[empty]\n");
    // The empty section lists no line, so the double-click selects nothing and gives a notice
    // instead of the editor.
    QTest::mouseDClick(f.main().ListBox1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(f.messages, QStringList{QStringLiteral("No Value Selected to Edit!")});
    QVERIFY(!Form2->isVisible());
    QVERIFY(Form1->isEnabled());
}

// With no file open, add key reports the error and closes its window, unlike add section. A
// confirmed delete section then adds a second error.
void tst_Editing::saveWithoutAFileShowsTheError()
{
    WindowFixture f;
    addKey(QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(f.errors, QStringList{QStringLiteral("No Ini File Open!")});
    QVERIFY(!Form5->isVisible());
    QVERIFY(Form1->isEnabled());
    f.answer = MessageResult::Yes;
    Form1->DeletefromFile1->trigger();
    QCOMPARE(f.errors.size(), 2);
}

void tst_Editing::deleteKeyRemovesExactlyTheSelectedLine_data()
{
    QTest::addColumn<MessageResult>("answer");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // b also appears in [t], so the test checks that only the selected line in [s] goes.
    const QByteArray before("[s]\na=1\nb=2\nc=3\n[t]\nb=9\n");
    QTest::newRow("yes") << MessageResult::Yes << QByteArray("[s]\na=1\nc=3\n[t]\nb=9\n") << QStringList{"a=1", "c=3"};
    QTest::newRow("no") << MessageResult::No << before << QStringList{"a=1", "b=2", "c=3"};
}

void tst_Editing::deleteKeyRemovesExactlyTheSelectedLine()
{
    QFETCH(MessageResult, answer);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    WindowFixture f;
    const QString file = f.openNew("[s]\na=1\nb=2\nc=3\n[t]\nb=9\n");
    f.selectLine(1);
    f.answer = answer;
    Form1->DeleteKey1->trigger();
    QCOMPARE(f.messages, QStringList{QStringLiteral("Are you sure you want to delete the Key and Value?")});
    QCOMPARE(WindowFixture::read(file), bytes);
    QCOMPARE(f.keyLines(), lines);
}

void tst_Editing::deleteKeyWithoutSelectionShowsNotice()
{
    WindowFixture f;
    const QString file = f.openNew("[s]\na=1\n");
    Form1->DeleteKey1->trigger();
    QCOMPARE(f.messages, QStringList{QStringLiteral("No Key Selected to Delete!")});
    QCOMPARE(WindowFixture::read(file), QByteArray("[s]\na=1\n"));
}

void tst_Editing::flatButtonsSpacePictureAndCaption_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("spacing");
    // 2 is what Qt's styles leave where the layout asks for nothing.
    QTest::newRow("edit value: save") << "Form2" << "SpeedButton1" << 8;
    QTest::newRow("edit value: cancel") << "Form2" << "SpeedButton2" << 2;
    QTest::newRow("add section: add") << "Form4" << "SpeedButton1" << 2;
    QTest::newRow("add section: cancel") << "Form4" << "SpeedButton2" << 8;
    QTest::newRow("add key: save") << "Form5" << "SpeedButton1" << 8;
    QTest::newRow("add key: cancel") << "Form5" << "SpeedButton2" << 2;
}

// A solid black picture, then the dark caption: the blank columns between them are the spacing
// (one more where the first letter's stroke starts a pixel into its box).
void tst_Editing::flatButtonsSpacePictureAndCaption()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(int, spacing);
    WindowFixture f;
    // The form is found by object name, since the data rows name it as text.
    QWidget *form = nullptr;
    for (QWidget *candidate : std::initializer_list<QWidget *>{Form2, Form4, Form5})
        if (candidate->objectName() == window)
            form = candidate;
    QVERIFY(form);
    auto *control = form->findChild<QToolButton *>(button);
    QVERIFY(control);
    // A solid black icon makes the picture's columns dark from edge to edge.
    QPixmap black(control->iconSize());
    black.fill(Qt::black);
    control->setIcon(QIcon(black));

    const QImage image = control->grab().toImage();
    // A column counts as dark if any pixel in it has a value below 100.
    const auto darkColumn = [&image](int x) {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).value() < 100)
                return true;
        return false;
    };
    // Skips the blank columns before the picture, then counts the dark run, which must match the
    // icon width.
    int x = 0;
    while (x < image.width() && !darkColumn(x))
        ++x;
    const int pictureStart = x;
    while (x < image.width() && darkColumn(x))
        ++x;
    QCOMPARE(x - pictureStart, control->iconSize().width());
    const int pictureEnd = x;
    // Then counts blank columns up to the caption; reaching the right edge means no caption was
    // found.
    while (x < image.width() && !darkColumn(x))
        ++x;
    QVERIFY2(x < image.width(), "no caption beside the picture");
    const int gap = x - pictureEnd;
    QVERIFY2(gap == spacing || gap == spacing + 1, qPrintable(QStringLiteral("%1 blank columns").arg(gap)));
}

QTEST_MAIN(tst_Editing)
#include "tst_editing.moc"
