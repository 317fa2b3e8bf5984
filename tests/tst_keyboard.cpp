/*
 * Drives the real windows through the keyboard alone. It checks that every command has a key, that
 * no key is claimed twice in one window or clashes with standard and text-editing bindings, and
 * that Return, Enter, Escape, Tab and Shift+F10 move the focus and close dialogs as intended. Each
 * test builds a WindowFixture, sends keys, then reads back the file on disk, the tab strip, the
 * key list, the pad and the focus. everyTaskByKeysAlone replays rows of strokes through press and
 * compares a fixed set of named facts with those the row names. keyInToolTip reads a button's key
 * out of its tooltip, which ties the tooltip, the shortcut list and the help table together.
 */
#include "WindowFixture.h"

#include "HelpViewer.h"
#include "TabControl.h"

#include <QAccessible>
#include <QClipboard>
#include <QMenu>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QWindow>

namespace {

// One step of a task at the keyboard: a key or chord pressed, or text typed, where the focus is.
// A step with neither waits for the context menu to open: it rolls out first.
struct Stroke
{
    // The chord to send; press compares it whole against AltF4 before anything else. An empty
    // sequence with empty text marks the wait-for-menu step.
    QKeySequence keys;
    // Typed with QTest::keyClicks when non-empty; press checks AltF4 first, then text, then keys.
    QString text;
};
using Strokes = QList<Stroke>;

// What a row expects of the windows after its task, fact by fact (see everyTaskByKeysAlone).
using Facts = QMap<QString, QString>;

// Parses a chord such as "Shift+Tab" in portable (English) text and repeats it, so keys("Right",
// 2) yields two Right strokes and times 0 yields none.
Strokes keys(const char *sequence, int times = 1)
{
    return Strokes(times, Stroke{QKeySequence(QString::fromLatin1(sequence), QKeySequence::PortableText), {}});
}

// Wraps the whole text in a single stroke, so press types it in one keyClicks call to whatever has
// the focus at that moment.
Strokes typed(const char *text)
{
    return {Stroke{{}, QString::fromUtf8(text)}};
}

// A marker matched in press and never sent as key events, because QTest key events do not reach
// the window system that acts on this chord.
const QKeySequence AltF4(Qt::ALT | Qt::Key_F4);

// The file every task starts from.
const char TaskFile[] = "[beta]\nport=1\n[Alpha]\nuser=me\n[gamma]\ng=1\n";

// Sends a stroke where the keyboard would: to the open menu, else to the focused control. The
// window meant to have the keys must have them first: the active window, and enabled.
void press(const Stroke &stroke)
{
    // A stroke sent right after a dialog opens or closes must not land in a window still handing
    // over activation. A main window disabled behind a modal dialog never satisfies the second
    // branch, so the wait holds until the dialog is active.
    QTRY_VERIFY(QApplication::activePopupWidget()
                || (QApplication::activeWindow() && QApplication::activeWindow()->isEnabled()));
    // An open popup menu takes the keyboard before any focus widget. With neither a popup nor a
    // focus widget, the active window itself receives the stroke.
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (stroke.keys.isEmpty() && stroke.text.isEmpty()) {
        // The stroke before it, Shift+F10, asks for the menu, and the following Down must not
        // arrive before the popup exists.
        QTRY_VERIFY(QApplication::activePopupWidget());
    } else if (stroke.keys == AltF4) {
        // The desktop, not the program, turns Alt+F4 into a close request of the active window.
        target->window()->windowHandle()->close();
    } else if (!stroke.text.isEmpty()) {
        // Each character is sent as its own press and release, so line edits and the memo see
        // ordinary typing.
        QTest::keyClicks(target, stroke.text);
    } else {
        // Presses each chord of the sequence with its modifiers against the target.
        QTest::keySequence(target, stroke.keys);
    }
}

// The key a button's tooltip names: "Tab Jumper (Ctrl+J)".
QKeySequence keyInToolTip(const QAbstractButton *button)
{
    const QString tip = button->toolTip();
    // The last '(' is taken, so a caption with brackets of its own still leaves the key. For "Tab
    // Jumper (Ctrl+J)" open is 11.
    const qsizetype open = tip.lastIndexOf(u'(');
    // Without a bracket, or without a closing bracket at the very end, the button names no key;
    // callers skip or fail on the empty result.
    if (open < 0 || !tip.endsWith(u')'))
        return {};
    // mid(open + 1, size - open - 2) drops both brackets: with size 19 this is mid(12, 6), giving
    // "Ctrl+J". It is parsed as native text, the form the help table is searched in.
    return QKeySequence(tip.mid(open + 1, tip.size() - open - 2), QKeySequence::NativeText);
}

} // namespace

// Lets addColumn and QFETCH carry a list of strokes as a test data column.
Q_DECLARE_METATYPE(Strokes)

// The keyboard's way through the real windows: every command a mouse user reaches, without
// taking the focus from where the tab order put it.
class tst_Keyboard : public QObject
{
    Q_OBJECT

private slots:
    void ctrlOOpensAFileAndF1ShowsTheHelp();
    void returnSavesAndEscapeCancelsInEditValue();
    void returnAddsAndEscapeCancelsInAddKey();
    void returnInTheKeyNameMovesToTheValue_data();
    void returnInTheKeyNameMovesToTheValue();
    void ctrlReturnAddsASectionWhileReturnBreaksTheLine();
    void escapeCancelsAddSection();
    void addSectionOpensInTheNameField_data();
    void addSectionOpensInTheNameField();
    void tooltipsNameTheKeys_data();
    void tooltipsNameTheKeys();
    void commandKeysLeaveStandardAndEditingKeysAlone();
    void everyTaskByKeysAlone_data();
    void everyTaskByKeysAlone();
    void tabToolKeysWaitForAFile();
    void helpNamesEveryButtonsKey();
    void returnInTheTabJumperJumpsAndEscapeCloses();
    void shiftF10OpensTheContextMenuAtTheCurrentTabAndLine();
    void returnOrSpaceLoadsTheHighlightedTab_data();
    void returnOrSpaceLoadsTheHighlightedTab();
    void closeRequestToTheDisabledMainWindowIsIgnored();
};

void tst_Keyboard::ctrlOOpensAFileAndF1ShowsTheHelp()
{
    WindowFixture f;
    // Form1's shortcuts only see the key once it is the active window.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    f.chosenFile = f.write("keys.ini", "[b]\nk=1\n[a]\nx=2\n");
    // The key goes to Form1 itself, not to a child control, so the open command must answer
    // anywhere in the window. The dialog log must then show exactly one Open dialog.
    QTest::keyClick(Form1, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.dialogs, QList<FileDialog::Kind>{FileDialog::Kind::Open});
    // The tabs keep the file's order, b before a, and the first tab's keys are loaded.
    QCOMPARE(f.tabs(), (QStringList{"b", "a"}));
    QCOMPARE(f.keyLines(), QStringList{"k=1"});
    // The shortcuts take no place in the tab order.
    QStringList tabOrder;
    // Walks the focus chain once round, from Form1 back to itself, counting only visible widgets
    // that accept focus by Tab.
    for (QWidget *w = Form1->nextInFocusChain(); w != Form1; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(Form1))
            tabOrder.append(w->objectName());
    }
    // Exactly three Tab stops: the tab strip, the key list and the pad, in that order.
    QCOMPARE(tabOrder, (QStringList{"TabControl1", "ListBox1", "Memo1"}));

    // Points the help command at a small page the fixture writes, so F1 has something to show.
    Form1->HelpFile = f.write("Quelmark.hlp", "<html><body>help</body></html>");
    QTest::keyClick(Form1, Qt::Key_F1);
    QVERIFY(HelpViewer::window());
    // QTRY because the viewer may appear after the key event has returned.
    QTRY_VERIFY(HelpViewer::window()->isVisible());
    HelpViewer::quit();
}

void tst_Keyboard::returnSavesAndEscapeCancelsInEditValue()
{
    WindowFixture f;
    const QString file = f.openNew("[s]\nport=1\n");
    f.selectLine(0);
    // selectLine(0) gives EditSelectedValue a line to work on.
    EditSelectedValue();
    QVERIFY(Form2->isVisible());
    // Keys reach Form2's edit only once Form2 is the active window.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form2));
    Form2->ui->Edit1->setText(QStringLiteral("2"));
    QTest::keyClick(Form2->ui->Edit1, Qt::Key_Return);
    QVERIFY(!Form2->isVisible());
    QVERIFY(Form1->isEnabled());
    // Return writes the file at once: port=2 is on disk with no separate save step.
    QCOMPARE(WindowFixture::read(file), QByteArray("[s]\nport=2\n"));
    QCOMPARE(f.keyLines(), QStringList{"port=2"});

    f.selectLine(0);
    EditSelectedValue();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form2));
    Form2->ui->Edit1->setText(QStringLiteral("3"));
    // Escape after typing 3 discards it; the file still holds the 2 from the first pass.
    QTest::keyClick(Form2->ui->Edit1, Qt::Key_Escape);
    QVERIFY(!Form2->isVisible());
    QVERIFY(Form1->isEnabled());
    QCOMPARE(WindowFixture::read(file), QByteArray("[s]\nport=2\n"));
}

void tst_Keyboard::returnAddsAndEscapeCancelsInAddKey()
{
    WindowFixture f;
    const QString file = f.openNew("[s]\nport=1\n");
    // Triggering the action directly skips the menu, but the add-key window must still become
    // active before typing.
    Form1->AddKey1->trigger();
    QVERIFY(Form5->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form5));
    QTest::keyClicks(Form5->ui->Edit1, QStringLiteral("host"));
    // The focus is moved by hand here. Return in the name field is covered by
    // returnInTheKeyNameMovesToTheValue.
    Form5->ui->Edit2->setFocus();
    QTest::keyClicks(Form5->ui->Edit2, QStringLiteral("db"));
    // Keypad Enter, with the modifier the numeric pad sends, must save like Return.
    QTest::keyClick(Form5->ui->Edit2, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!Form5->isVisible());
    QVERIFY(Form1->isEnabled());
    // The new key is appended after the existing one.
    QCOMPARE(f.keyLines(), (QStringList{"port=1", "host=db"}));

    Form1->AddKey1->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form5));
    QTest::keyClicks(Form5->ui->Edit1, QStringLiteral("user"));
    QTest::keyClick(Form5->ui->Edit1, Qt::Key_Escape);
    QVERIFY(!Form5->isVisible());
    QVERIFY(Form1->isEnabled());
    // Escape from the name field writes nothing, so the typed name never reaches the file.
    QVERIFY(!WindowFixture::read(file).contains("user"));
}

void tst_Keyboard::returnInTheKeyNameMovesToTheValue_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Both Return keys, the main one and the keypad's, must act alike in the add-key window.
    QTest::newRow("return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

void tst_Keyboard::returnInTheKeyNameMovesToTheValue()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    WindowFixture f;
    const QString file = f.openNew("[s]\nport=1\n");
    Form1->AddKey1->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form5));
    // The add-key window opens with the focus in the name field.
    QCOMPARE(QApplication::focusWidget(), Form5->ui->Edit1);
    QTest::keyClicks(Form5->ui->Edit1, QStringLiteral("host"));
    QTest::keyClick(Form5->ui->Edit1, Qt::Key(key), modifiers);
    // A name alone is not yet a key: nothing is written, and the value comes next.
    QVERIFY(Form5->isVisible());
    QCOMPARE(WindowFixture::read(file), QByteArray("[s]\nport=1\n"));
    QCOMPARE(QApplication::focusWidget(), Form5->ui->Edit2);
    QCOMPARE(Form5->ui->Edit1->text(), QStringLiteral("host"));

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("db"));
    // The strokes go to whatever has the focus now, so the second key reaching the value field
    // proves the earlier move.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    QVERIFY(!Form5->isVisible());
    QVERIFY(Form1->isEnabled());
    // The exact bytes show the new line after port=1, with its own trailing newline.
    QCOMPARE(WindowFixture::read(file), QByteArray("[s]\nport=1\nhost=db\n"));
    QCOMPARE(f.keyLines(), (QStringList{"port=1", "host=db"}));
}

void tst_Keyboard::ctrlReturnAddsASectionWhileReturnBreaksTheLine()
{
    WindowFixture f;
    const QString file = f.openNew("[s]\nport=1\n");
    Form1->AddSection1->trigger();
    QVERIFY(Form4->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form4));
    Form4->ui->Edit1->setText(QStringLiteral("new"));
    Form4->ui->Memo1->setFocus();
    QTest::keyClicks(Form4->ui->Memo1, QStringLiteral("a=1"));
    // Return in the memo only breaks the line; the window stays open and active.
    QTest::keyClick(Form4->ui->Memo1, Qt::Key_Return);
    QTest::keyClicks(Form4->ui->Memo1, QStringLiteral("b=2"));
    QVERIFY(Form4->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form4));
    QCOMPARE(Form4->ui->Memo1->toPlainText(), QStringLiteral("a=1\nb=2"));
    // Ctrl+Return saves here because plain Return belongs to the memo.
    QTest::keyClick(Form4->ui->Memo1, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!Form4->isVisible());
    QVERIFY(Form1->isEnabled());
    QCOMPARE(f.tabs(), (QStringList{"s", "new"}));
    // The section is written with both lines in memo order.
    QVERIFY(WindowFixture::read(file).contains("[new]\na=1\nb=2\n"));
}

void tst_Keyboard::escapeCancelsAddSection()
{
    WindowFixture f;
    const QString file = f.openNew("[s]\nport=1\n");
    Form1->AddSection1->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form4));
    Form4->ui->Edit1->setText(QStringLiteral("new"));
    QTest::keyClick(Form4->ui->Edit1, Qt::Key_Escape);
    QVERIFY(!Form4->isVisible());
    QVERIFY(Form1->isEnabled());
    // Escape also empties the name field, so a reopened window starts blank.
    QCOMPARE(Form4->ui->Edit1->text(), QString());
    // Nothing is written: the file is byte for byte as opened.
    QCOMPARE(WindowFixture::read(file), QByteArray("[s]\nport=1\n"));
}

void tst_Keyboard::addSectionOpensInTheNameField_data()
{
    QTest::addColumn<bool>("added"); // left by adding, else by Escape
    QTest::newRow("after a cancel from the keys box") << false;
    QTest::newRow("after an add from the keys box") << true;
}

void tst_Keyboard::addSectionOpensInTheNameField()
{
    QFETCH(bool, added);
    WindowFixture f;
    f.openNew("[s]\nport=1\n");
    Form1->AddSection1->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form4));
    QCOMPARE(QApplication::focusWidget(), Form4->ui->Edit1);
    QTest::keyClicks(Form4->ui->Edit1, QStringLiteral("new"));
    // Tab from the name field lands in the memo; the reopen below must start back in the name
    // field.
    QTest::keyClick(Form4->ui->Edit1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Form4->ui->Memo1);
    QTest::keyClicks(Form4->ui->Memo1, QStringLiteral("a=1"));
    if (added)
        QTest::keyClick(Form4->ui->Memo1, Qt::Key_Return, Qt::ControlModifier);
    else
        QTest::keyClick(Form4->ui->Memo1, Qt::Key_Escape);
    QVERIFY(!Form4->isVisible());
    // Wait for Form1 to be active again, so the second open starts from the same state as the
    // first.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form1));

    Form1->AddSection1->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form4));
    // Whether the window was left by adding or by Escape, it reopens in the name field, not where
    // the focus was left in the memo.
    QCOMPARE(QApplication::focusWidget(), Form4->ui->Edit1);
}

void tst_Keyboard::tooltipsNameTheKeys_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    // Each row names a button as window.object, plus the key its tooltip must end with. The open
    // key is built from QKeySequence::Open in native text, since its spelling differs by platform.
    QTest::newRow("open") << "Form1.SpeedButton1" << QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText);
    QTest::newRow("edit value save") << "Form2.SpeedButton1" << "Return";
    QTest::newRow("edit value cancel") << "Form2.SpeedButton2" << "Esc";
    QTest::newRow("add section") << "Form4.SpeedButton1" << "Ctrl+Return";
    QTest::newRow("add key save") << "Form5.SpeedButton1" << "Return";
    QTest::newRow("add key cancel") << "Form5.SpeedButton2" << "Esc";
    QTest::newRow("sort tabs") << "Form1.SpeedButton6" << "Ctrl+Shift+T";
    QTest::newRow("tab jumper") << "Form1.SpeedButton5" << "Ctrl+J";
    QTest::newRow("copy to clipboard") << "Form1.SpeedButton2" << "Ctrl+Shift+B";
    QTest::newRow("clear scratch pad") << "Form1.SpeedButton3" << "Ctrl+Shift+L";
    QTest::newRow("append scratch pad") << "Form1.SpeedButton4" << "Ctrl+Shift+P";
}

void tst_Keyboard::tooltipsNameTheKeys()
{
    QFETCH(QString, button);
    QFETCH(QString, key);
    WindowFixture f;
    // parts[0] is the window's object name and parts[1] the button's.
    const QStringList parts = button.split(u'.');
    QWidget *window = nullptr;
    // Searches the top-level widgets for the window of that name; if several share it, the last
    // one found wins.
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        if (candidate->objectName() == parts[0])
            window = candidate;
    }
    QVERIFY(window);
    auto *control = window->findChild<QAbstractButton *>(parts[1]);
    QVERIFY(control);
    // The tooltip ends with the key in brackets, such as "(Ctrl+J)". The next check requires it to
    // start with the button's caption.
    QVERIFY2(control->toolTip().endsWith(QStringLiteral("(%1)").arg(key)), qPrintable(control->toolTip()));
    QVERIFY(control->toolTip().startsWith(control->text().trimmed()));
    // A screen reader gives the same words as the button's description.
    QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description), control->toolTip());
}

void tst_Keyboard::commandKeysLeaveStandardAndEditingKeysAlone()
{
    WindowFixture f;
    // Within one window no key may start two things: two shortcuts of a key collide unless both
    // work only while their own, different, controls have the focus.
    for (QWidget *window : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form2), static_cast<QWidget *>(Form3),
                            static_cast<QWidget *>(Form4), static_cast<QWidget *>(Form5)}) {
        const QList<QShortcut *> shortcuts = window->findChildren<QShortcut *>();
        for (const QShortcut *one : shortcuts) {
            for (const QShortcut *other : shortcuts) {
                // For a WidgetShortcut, the parent is the control that must have the focus, so
                // different parents cannot both be live at once.
                const bool apart = one->context() == Qt::WidgetShortcut && other->context() == Qt::WidgetShortcut
                                   && one->parent() != other->parent();
                if (one == other || apart)
                    continue;
                // Every ordered pair is visited, so a key shared in either direction is caught; a
                // failure names the window and the key.
                for (const QKeySequence &key : one->keys())
                    QVERIFY2(!other->keys().contains(key), qPrintable(window->objectName() + u' ' + key.toString()));
            }
        }
    }

    // Gathers every binding of every StandardKey on this platform by walking the enum through
    // QMetaEnum, so no platform list is written out by hand.
    QList<QKeySequence> standard;
    const QMetaEnum standardKeys = QMetaEnum::fromType<QKeySequence::StandardKey>();
    for (int i = 0; i < standardKeys.keyCount(); ++i)
        standard += QKeySequence::keyBindings(QKeySequence::StandardKey(standardKeys.value(i)));
    // Ctrl and Ctrl+Shift with A, C, V, X and Z: the chords a text control uses for select-all,
    // copy, paste, cut and undo, which the pad must keep.
    QList<QKeySequence> padEditing;
    for (const Qt::Key letter : {Qt::Key_A, Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Z})
        padEditing << QKeySequence(Qt::CTRL | letter) << QKeySequence(Qt::CTRL | Qt::SHIFT | letter);

    Ui::TForm1 &ui = f.main();
    QList<QKeySequence> mainKeys;
    // Every key bound by a shortcut in Form1, so each tooltip's key is shown to be really bound.
    for (const QShortcut *shortcut : Form1->findChildren<QShortcut *>())
        mainKeys += shortcut->keys();
    // The five main-window buttons whose tooltips name a command key.
    for (const QAbstractButton *button : {static_cast<QAbstractButton *>(ui.SpeedButton6), static_cast<QAbstractButton *>(ui.SpeedButton5),
                                          static_cast<QAbstractButton *>(ui.SpeedButton2), static_cast<QAbstractButton *>(ui.SpeedButton3),
                                          static_cast<QAbstractButton *>(ui.SpeedButton4)}) {
        const QKeySequence key = keyInToolTip(button);
        const QByteArray what = (button->objectName() + u' ' + key.toString()).toUtf8();
        // count() == 1: the key is one chord, not a sequence of several.
        QVERIFY2(key.count() == 1 && mainKeys.contains(key), what.constData());
        QVERIFY2(!standard.contains(key), what.constData());
        QVERIFY2(!padEditing.contains(key), what.constData());
        // Alt and a letter picks a tab whose name has that accelerator.
        QVERIFY2(!(key[0].keyboardModifiers() & Qt::AltModifier), what.constData());
    }
}

void tst_Keyboard::everyTaskByKeysAlone_data()
{
    QTest::addColumn<Strokes>("strokes");
    QTest::addColumn<Facts>("expected");
    const QString file = QString::fromLatin1(TaskFile);
    // The open leaves the focus in the pad, and the tab order is strip, list, pad. One Shift+Tab
    // therefore reaches the key list and two reach the tab strip.
    const Strokes toList = keys("Shift+Tab");
    const Strokes toStrip = keys("Shift+Tab", 2);
    // Shift+F10, then the wait for the popup.
    const Strokes menu = keys("Shift+F10") + Strokes{Stroke()};
    // Types a section line, a line break and a key line into the pad.
    const Strokes padText = typed("[x]") + keys("Return") + typed("k=v");

    // Ctrl+O alone: tabs in file order, the first current, its keys shown, and the focus in the
    // pad.
    QTest::newRow("open") << Strokes() << Facts{{"tabs", "beta,Alpha,gamma"}, {"current tab", "0"}, {"keys", "port=1"},
                                                {"section", "Section: [beta]"}, {"focus", "Form1.Memo1"}};
    // Right twice on the strip moves the highlight to gamma, and Return loads it as index 2.
    QTest::newRow("move to a section") << toStrip + keys("Right", 2) + keys("Return")
                                       << Facts{{"current tab", "2"}, {"keys", "g=1"}, {"section", "Section: [gamma]"},
                                                {"focus", "Form1.Memo1"}};
    // The rows imply the menu order: one Down reaches send, two add section, three delete section,
    // four add key, five edit value and six delete key. Down in the list first selects port=1, and
    // Ctrl+A selects the old value so typing 2 replaces it.
    QTest::newRow("edit a value") << toList + keys("Down") + menu + keys("Down", 5) + keys("Return") + keys("Ctrl+A")
                                         + typed("2") + keys("Return")
                                  << Facts{{"file", QString(file).replace("port=1", "port=2")}, {"keys", "port=2"},
                                           {"focus", "Form1.ListBox1"}};
    // No line is selected before the menu, yet add key works. The name field's Return moves on to
    // the value, whose Return saves.
    QTest::newRow("add a key") << toList + menu + keys("Down", 4) + keys("Return") + typed("host") + keys("Return")
                                      + typed("db") + keys("Return")
                               << Facts{{"file", QString(file).replace("port=1\n", "port=1\nhost=db\n")},
                                        {"keys", "port=1|host=db"}, {"focus", "Form1.ListBox1"}};
    // The fixture answers the confirmation box, and its text is recorded in messages; deleting the
    // only key leaves the list empty.
    QTest::newRow("delete a key") << toList + keys("Down") + menu + keys("Down", 6) + keys("Return")
                                  << Facts{{"file", QString(file).remove("port=1\n")}, {"keys", ""},
                                           {"messages", "Are you sure you want to delete the Key and Value?"}};
    // Tab moves from the name to the memo and Ctrl+Return saves. The file already ends in a
    // newline, so the new section follows a blank line.
    QTest::newRow("add a section") << toStrip + menu + keys("Down", 2) + keys("Return") + typed("new") + keys("Tab")
                                          + typed("a=1") + keys("Ctrl+Return")
                                   << Facts{{"file", file + "\n[new]\na=1\n"}, {"tabs", "beta,Alpha,gamma,new"},
                                            {"focus", "Form1.TabControl1"}};
    // Deleting the current section leaves no tab current (-1) and an empty key list.
    QTest::newRow("delete a section") << toStrip + menu + keys("Down", 3) + keys("Return")
                                      << Facts{{"file", QString(file).remove("[beta]\nport=1\n")}, {"tabs", "Alpha,gamma"},
                                               {"current tab", "-1"}, {"keys", ""}, {"focus", "Form1.TabControl1"},
                                               {"messages", "Are you sure you want to delete the entire section?"}};
    // send puts the current section's text, header first, into the pad.
    QTest::newRow("send") << toStrip + menu + keys("Down") + keys("Return")
                          << Facts{{"pad", "[beta]\nport=1\n"}, {"focus", "Form1.TabControl1"}};
    // copy puts the pad's text on the clipboard and leaves the pad as it was.
    QTest::newRow("copy") << padText + keys("Ctrl+Shift+B")
                          << Facts{{"clipboard", "[x]\nk=v"}, {"pad", "[x]\nk=v"}, {"focus", "Form1.Memo1"}};
    QTest::newRow("clear") << padText + keys("Ctrl+Shift+L") << Facts{{"pad", ""}, {"focus", "Form1.Memo1"}};
    // append writes the pad to other.ini, the file the fixture's dialog returns, with CRLF line
    // ends, and shows a confirmation.
    QTest::newRow("append") << padText + keys("Ctrl+Shift+P")
                            << Facts{{"other file", "[x]\r\nk=v\r\n"}, {"messages", "Information Successfully Saved"},
                                     {"focus", "Form1.Memo1"}};
    // Sorting keeps beta current, which moves from index 0 to 1 with Alpha before it.
    QTest::newRow("sort") << keys("Ctrl+Shift+T") << Facts{{"tabs", "Alpha,beta,gamma"}, {"current tab", "1"},
                                                           {"section", "Section: [beta]"}, {"focus", "Form1.Memo1"}};
    // Ctrl+J opens the tab jumper; Down then Return there load gamma at index 2.
    QTest::newRow("jump") << keys("Ctrl+J") + keys("Down") + keys("Return")
                          << Facts{{"current tab", "2"}, {"keys", "g=1"}, {"section", "Section: [gamma]"},
                                   {"focus", "Form1.Memo1"}};
    QTest::newRow("help") << keys("F1") << Facts{{"help", "shown"}};
    // The quit row ends with Form1 closed and the closed signal counted once.
    QTest::newRow("quit") << Strokes{{AltF4, {}}} << Facts{{"closed", "1"}};
}

// Each task from a freshly opened file, with nothing but keys: the file dialogs and the message
// boxes are answered by the fixture, the rest goes where the focus is.
void tst_Keyboard::everyTaskByKeysAlone()
{
    QFETCH(Strokes, strokes);
    QFETCH(Facts, expected);
    WindowFixture f;
    // The spy is attached before any stroke, so the quit row can count the close.
    QSignalSpy closed(Form1, &TForm1::closed);
    Form1->HelpFile = f.write("Quelmark.hlp", "<html><body>help</body></html>");
    const QString file = f.write("edit.ini", TaskFile);
    const QString other = f.path("other.ini");
    // Emptied so text left from an earlier run cannot satisfy the copy row.
    QGuiApplication::clipboard()->clear();
    QVERIFY(QTest::qWaitForWindowActive(Form1));

    // The open must get edit.ini. Every later dialog, including the append's, gets other.ini.
    f.chosenFile = file;
    press(keys("Ctrl+O").first());
    f.chosenFile = other; // for the append's file dialog
    for (const Stroke &stroke : std::as_const(strokes)) {
        press(stroke);
        // Stop at the first failed stroke; the rest would go to the wrong window and hide the
        // cause.
        if (QTest::currentTestFailed())
            return;
    }
    // Settle before reading: either the window has closed, a menu is open, or an enabled window is
    // active again after a dialog.
    QTRY_VERIFY(!Form1->isVisible() || QApplication::activePopupWidget()
                || (QApplication::activeWindow() && QApplication::activeWindow()->isEnabled()));

    const QWidget *focus = QApplication::focusWidget();
    // Every fact is read each time, but only those the row names are compared, so a row states
    // just what its task should change.
    const Facts actual{
        {"file", QString::fromUtf8(WindowFixture::read(file))},
        {"tabs", f.tabs().join(u',')},
        {"current tab", QString::number(f.main().TabControl1->currentIndex())},
        {"keys", f.keyLines().join(u'|')},
        {"section", f.main().Label2->text()},
        {"pad", f.main().Memo1->toPlainText()},
        {"clipboard", QGuiApplication::clipboard()->text()},
        {"other file", QString::fromUtf8(WindowFixture::read(other))},
        {"messages", f.messages.join(u'|')},
        {"help", HelpViewer::window() && HelpViewer::window()->isVisible() ? "shown" : "hidden"},
        {"closed", QString::number(closed.count())},
        {"focus", focus ? focus->window()->objectName() + u'.' + focus->objectName() : QString()},
    };
    HelpViewer::quit();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key()));
        // The fact's name is prefixed on both sides, so a failure shows which fact differs.
        QCOMPARE(it.key() + ": " + actual.value(it.key()), it.key() + ": " + it.value());
    }
}

// The two tab buttons show once a file is open; their keys wait for them.
void tst_Keyboard::tabToolKeysWaitForAFile()
{
    WindowFixture f;
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // With no file open, neither key may open the jumper, disable the main window or raise an
    // error the fixture records.
    for (const char *key : {"Ctrl+J", "Ctrl+Shift+T"}) {
        press(keys(key).first());
        QVERIFY(!Form3->isVisible());
        QVERIFY(Form1->isEnabled());
        QCOMPARE(f.errors, QStringList());
    }
}

void tst_Keyboard::returnInTheTabJumperJumpsAndEscapeCloses()
{
    WindowFixture f;
    f.openNew("[beta]\nb=1\n[Alpha]\na=1\n[gamma]\ng=1\n");
    // Opened with the mouse here; the keyboard route is covered by the jump row of
    // everyTaskByKeysAlone.
    QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
    QVERIFY(Form3->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form3));
    KeyListBox *list = Form3->ui->ListBox1;
    list->setFocus();
    // Highlights gamma, the third section in file order, as the assertions below confirm.
    list->setItemIndex(2);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form1->isEnabled());
    QCOMPARE(f.main().TabControl1->currentIndex(), 2);
    QCOMPARE(CurrentSection, QStringLiteral("gamma"));
    QCOMPARE(f.keyLines(), QStringList{"g=1"});

    QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
    QVERIFY(Form3->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form3));
    QTest::keyClick(Form3->ui->ListBox1, Qt::Key_Escape);
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form1->isEnabled());
    // Escape leaves gamma the current section.
    QCOMPARE(CurrentSection, QStringLiteral("gamma"));
}

void tst_Keyboard::shiftF10OpensTheContextMenuAtTheCurrentTabAndLine()
{
    WindowFixture f;
    f.openNew("[a]\nk=1\n[b]\nm=2\nn=3\n");
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // Makes section b current, so the menu's position can be checked against the second tab.
    f.pressTab(1);
    QMenu *menu = Form1->PopupMenu1;
    TabControl *strip = f.main().TabControl1;
    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    // Opened from the keyboard, the menu appears at the centre of the current tab rather than at
    // the mouse.
    QCOMPARE(menu->pos(), strip->mapToGlobal(strip->tabRect(1).center()));
    menu->hide();

    KeyListBox *list = f.main().ListBox1;
    f.selectLine(1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    // The line's rectangle is in viewport coordinates, so it is mapped from the viewport, not from
    // the list.
    const QRect line = list->visualRect(list->model()->index(1, 0));
    QCOMPARE(menu->pos(), list->viewport()->mapToGlobal(line.center()));
    // The menu is the key list's: a line is selected, so the key commands are there.
    QVERIFY(Form1->EditValue1->isEnabled());
    menu->hide();
}

void tst_Keyboard::returnOrSpaceLoadsTheHighlightedTab_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void tst_Keyboard::returnOrSpaceLoadsTheHighlightedTab()
{
    QFETCH(int, key);
    WindowFixture f;
    f.openNew("[a]\nk=1\n[b]\nm=2\n[c]\nz=3\n");
    TabControl *strip = f.main().TabControl1;
    strip->setFocus();
    // Two Rights move the highlight to c without loading it: CurrentSection is still a.
    QTest::keyClick(strip, Qt::Key_Right);
    QTest::keyClick(strip, Qt::Key_Right);
    QCOMPARE(CurrentSection, QStringLiteral("a"));
    QTest::keyClick(strip, Qt::Key(key));
    QCOMPARE(strip->currentIndex(), 2);
    QCOMPARE(CurrentSection, QStringLiteral("c"));
    QCOMPARE(f.keyLines(), QStringList{"z=3"});
    QCOMPARE(f.main().Label2->text(), QStringLiteral("Section: [c]"));
    // Loading a tab also moves the focus to the pad.
    QCOMPARE(QApplication::focusWidget(), f.main().Memo1);
}

void tst_Keyboard::closeRequestToTheDisabledMainWindowIsIgnored()
{
    WindowFixture f;
    f.openNew("[s]\nport=1\n");
    QSignalSpy closed(Form1, &TForm1::closed);
    Form1->AddKey1->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form5));
    // The add-key window keeps Form1 disabled while it is open.
    QVERIFY(!Form1->isEnabled());
    // What the close box and Alt+F4 deliver: a close request from the window system.
    Form1->windowHandle()->close();
    // The request is ignored: Form1 stays visible and closed is not emitted.
    QVERIFY(Form1->isVisible());
    QCOMPARE(closed.count(), 0);

    QTest::keyClick(Form5->ui->Edit1, Qt::Key_Escape);
    QVERIFY(Form1->isEnabled());
    // Once Form1 is enabled again, the same request closes it and emits closed once.
    Form1->windowHandle()->close();
    QCOMPARE(closed.count(), 1);
}

// The help's keyboard table names each main-window button's key beside its caption.
void tst_Keyboard::helpNamesEveryButtonsKey()
{
    WindowFixture f;
    // Reads the shipped help page from the source tree, not the one the fixture writes.
    QFile help(QFINDTESTDATA("../resources/Quelmark.hlp"));
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(help.readAll());
    const qsizetype table = text.indexOf(QStringLiteral("<a name=\"keyboard\">"));
    QVERIFY(table >= 0);
    // The keyboard table runs from its anchor to the next </table>.
    const QString keyboard = text.mid(table, text.indexOf(QStringLiteral("</table>"), table) - table);
    for (const QAbstractButton *button : Form1->findChildren<QAbstractButton *>()) {
        const QKeySequence key = keyInToolTip(button);
        // Buttons whose tooltip names no key are skipped.
        if (key.isEmpty())
            continue;
        // Each key must open a row as its own first cell, in native text, and that same row must
        // show the button's caption in bold.
        const QString row = QStringLiteral("<tr><td>%1</td>").arg(key.toString(QKeySequence::NativeText));
        const qsizetype at = keyboard.indexOf(row);
        QVERIFY2(at >= 0, qPrintable(row));
        const QString rowText = keyboard.mid(at, keyboard.indexOf(QStringLiteral("</tr>"), at) - at);
        QVERIFY2(rowText.contains(QStringLiteral("<b>%1</b>").arg(button->text().trimmed())), qPrintable(rowText));
    }
}

QTEST_MAIN(tst_Keyboard)
#include "tst_keyboard.moc"
