/*
 * Tests FileDialog, which asks for a file to open or save. A test either installs a responder that
 * answers in place of the dialog, or registers a callback before Execute. The callback inspects
 * the real QFileDialog once it appears, types a name, and accepts or cancels. Results are noted in
 * a SeenDialog on the test's stack and checked after Execute returns. cleanup removes any
 * responder after each test, and the last test checks that choosing through the completion list
 * gives the parent window its activation and focus back.
 */
#include "FileDialog.h"
#include "ModalAnswer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Registering Kind lets it be a QTest data column and be read back by QFETCH.
Q_DECLARE_METATYPE(FileDialog::Kind)

namespace {

// How the file dialog was set up, and what it did, noted while it was up.
struct SeenDialog
{
    // Stays false if the dialog never appeared.
    bool found = false;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::Options options;
    QStringList nameFilters;
    QString defaultSuffix;
    bool sizeGrip = false;
    QString directory;
    QStringList offered; // the files selected when the dialog opened
    bool acceptEnabled = false; // once the name was typed
    QStringList questions;      // boxes the dialog asked, answered No
};

// Once the dialog is up, notes its settings; then, in folder, types name and presses the
// accept button if it is enabled, else cancels. An empty name cancels at once.
void answerDialogWhenShown(SeenDialog *seen, const QString &folder, const QString &name)
{
    // The callback copies folder and name because callers pass temporaries that are gone by the
    // time the dialog shows inside Execute. seen is copied as a pointer to a SeenDialog that
    // outlives Execute.
    answerWhenShown<QFileDialog>([=](QFileDialog *dialog) {
        seen->found = true;
        seen->acceptMode = dialog->acceptMode();
        seen->fileMode = dialog->fileMode();
        seen->options = dialog->options();
        seen->nameFilters = dialog->nameFilters();
        seen->defaultSuffix = dialog->defaultSuffix();
        seen->sizeGrip = dialog->isSizeGripEnabled();
        // Read before setDirectory, so it is the folder the dialog opened in, which
        // lastChoiceIsOfferedAgain checks.
        seen->directory = dialog->directory().absolutePath();
        seen->offered = dialog->selectedFiles();
        // An empty name rejects at once, before anything is changed, so Execute returns false.
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }

        dialog->setDirectory(folder);
        // These object names belong to Qt's widget-based dialog, which is used because the options
        // include DontUseNativeDialog. If either widget is missing, the dialog is rejected rather
        // than left open.
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        if (!edit || !buttons) {
            dialog->reject();
            return;
        }
        // Clearing first removes the name the dialog preselected, so only the typed name remains.
        edit->clear();
        QTest::keyClicks(edit, name);
        // The accept button is Open or Save, by mode. Its enabled state tells whether the dialog
        // takes the typed name, and the tests expect it to match acceptance.
        QPushButton *accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                                              : QDialogButtonBox::Save);
        seen->acceptEnabled = accept && accept->isEnabled();
        // Queued before the click: if accepting opens a modal message box, that box's nested event
        // loop runs this timer, which notes the text and answers No so the click can return. The
        // tests expect no such box.
        QTimer::singleShot(0, qApp, [seen] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen->questions << box->text();
                box->reject();
            }
        });
        if (seen->acceptEnabled)
            accept->click();
        // A refused name leaves the dialog up; rejecting it lets Execute return.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Notes whether a popup (a completion list) was still open when the watched window hid.
class HideWatch : public QObject
{
public:
    bool hidden = false;
    bool popupOpenAtHide = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the hide of a top-level window counts, not that of its children. The active popup
        // at that moment is the completion list, if it is still open.
        if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
            hidden = true;
            popupOpenAtHide = QApplication::activePopupWidget() != nullptr;
        }
        // Returning false lets every event through unchanged.
        return false;
    }
};

void writeFile(const QString &path)
{
    QFile file(path);
    // QVERIFY returns only from this helper; the failure is still recorded against the running
    // test.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[a]\nk=v\n");
}

} // namespace

class tst_FileDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void filterBecomesQtNameFilters_data();
    void filterBecomesQtNameFilters();

    void responderAnswersInsteadOfTheDialog_data();
    void responderAnswersInsteadOfTheDialog();

    void dialogIsSetUpForItsKind_data();
    void dialogIsSetUpForItsKind();

    void typedNameIsChosen_data();
    void typedNameIsChosen();

    void lastChoiceIsOfferedAgain();

    void mainWindowIsActiveAfterReturnInTheCompletionList_data();
    void mainWindowIsActiveAfterReturnInTheCompletionList();
};

void tst_FileDialog::cleanup()
{
    FileDialog::setResponder({});
}

void tst_FileDialog::filterBecomesQtNameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("nameFilters");
    // Each description|patterns pair becomes "description (patterns)", with the semicolons between
    // patterns turned into blanks: "Settings|*.ini;*.cfg" gives "Settings (*.ini *.cfg)". A
    // trailing description without patterns is dropped, and an empty filter gives no filters.
    QTest::newRow("one pair") << "Ini|*.ini" << QStringList{"Ini (*.ini)"};
    QTest::newRow("two pairs") << "Ini|*.ini|All files|*.*" << QStringList{"Ini (*.ini)", "All files (*.*)"};
    QTest::newRow("several patterns") << "Settings|*.ini;*.cfg" << QStringList{"Settings (*.ini *.cfg)"};
    QTest::newRow("description without patterns") << "Ini|*.ini|Odd" << QStringList{"Ini (*.ini)"};
    QTest::newRow("empty") << "" << QStringList();
}

void tst_FileDialog::filterBecomesQtNameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, nameFilters);
    QCOMPARE(qtNameFilters(filter), nameFilters);
}

void tst_FileDialog::responderAnswersInsteadOfTheDialog_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("a file chosen") << false;
    QTest::newRow("cancelled") << true;
}

void tst_FileDialog::responderAnswersInsteadOfTheDialog()
{
    QFETCH(bool, cancel);
    FileDialog dialog(FileDialog::Kind::Save, "Ini|*.ini", "ini");
    const FileDialog *asked = nullptr;
    // The responder gets the FileDialog itself and returns the chosen path, or nullopt to cancel.
    // No window is shown, as the final check on activeModalWidget confirms.
    FileDialog::setResponder([&](const FileDialog &d) -> std::optional<QString> {
        asked = &d;
        if (cancel)
            return std::nullopt;
        return QString("/tmp/other.ini");
    });

    // Execute returns true only when a path came back, and FileName then holds it; a cancel leaves
    // FileName empty.
    QCOMPARE(dialog.Execute(nullptr), !cancel);
    QCOMPARE(asked, &dialog);
    QCOMPARE(dialog.FileName(), cancel ? QString() : QString("/tmp/other.ini"));
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_FileDialog::dialogIsSetUpForItsKind_data()
{
    QTest::addColumn<FileDialog::Kind>("kind");
    QTest::addColumn<QFileDialog::AcceptMode>("acceptMode");
    QTest::addColumn<QFileDialog::FileMode>("fileMode");
    QTest::newRow("open") << FileDialog::Kind::Open << QFileDialog::AcceptOpen << QFileDialog::ExistingFile;
    QTest::newRow("save") << FileDialog::Kind::Save << QFileDialog::AcceptSave << QFileDialog::AnyFile;
}

void tst_FileDialog::dialogIsSetUpForItsKind()
{
    QFETCH(FileDialog::Kind, kind);
    QFETCH(QFileDialog::AcceptMode, acceptMode);
    QFETCH(QFileDialog::FileMode, fileMode);

    FileDialog dialog(kind, "Ini|*.ini", "ini");
    SeenDialog seen;
    // An empty folder and name cancel at once, so only the dialog's initial settings are observed.
    answerDialogWhenShown(&seen, QString(), QString());
    QVERIFY(!dialog.Execute(nullptr));

    QVERIFY(seen.found);
    QCOMPARE(seen.acceptMode, acceptMode);
    QCOMPARE(seen.fileMode, fileMode);
    // Save dialogs must not ask before overwriting, and the ReadOnly option stays off for both
    // kinds.
    QVERIFY(seen.options.testFlag(QFileDialog::DontUseNativeDialog));
    if (kind == FileDialog::Kind::Save)
        QVERIFY(seen.options.testFlag(QFileDialog::DontConfirmOverwrite));
    QVERIFY(!seen.options.testFlag(QFileDialog::ReadOnly));
    QCOMPARE(seen.nameFilters, QStringList{"Ini (*.ini)"});
    QCOMPARE(seen.defaultSuffix, QString("ini"));
    QVERIFY(seen.sizeGrip);
    QCOMPARE(dialog.FileName(), QString());
}

void tst_FileDialog::typedNameIsChosen_data()
{
    QTest::addColumn<FileDialog::Kind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("chosen"); // in the folder, which holds a.ini
    QTest::newRow("open an existing file") << FileDialog::Kind::Open << "a.ini" << true << "a.ini";
    // Typing "a" is accepted as a.ini because the default suffix is added and that file exists.
    QTest::newRow("open adds the suffix") << FileDialog::Kind::Open << "a" << true << "a.ini";
    // A missing file or folder disables the Open button, so no click happens and Execute returns
    // false.
    QTest::newRow("open refuses a missing file") << FileDialog::Kind::Open << "missing.ini" << false << "";
    QTest::newRow("open refuses a missing folder") << FileDialog::Kind::Open << "nowhere/a.ini" << false << "";
    QTest::newRow("save a new file") << FileDialog::Kind::Save << "new.ini" << true << "new.ini";
    QTest::newRow("save adds the suffix") << FileDialog::Kind::Save << "new" << true << "new.ini";
    // A typed suffix is kept; the default one is added only when there is none.
    QTest::newRow("save keeps a suffix") << FileDialog::Kind::Save << "new.txt" << true << "new.txt";
    // a.ini already exists, yet the save is accepted without a question, which the empty questions
    // list checks.
    QTest::newRow("save over an existing file, unasked") << FileDialog::Kind::Save << "a" << true << "a.ini";
}

void tst_FileDialog::typedNameIsChosen()
{
    QFETCH(FileDialog::Kind, kind);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, chosen);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFile(folder.filePath("a.ini"));

    FileDialog dialog(kind, "Ini|*.ini", "ini");
    SeenDialog seen;
    answerDialogWhenShown(&seen, folder.path(), typed);
    QCOMPARE(dialog.Execute(nullptr), accepted);

    QVERIFY(seen.found);
    // The button's state must match acceptance, so a refused name is refused before any click
    // rather than by a message box.
    QCOMPARE(seen.acceptEnabled, accepted);
    QCOMPARE(dialog.FileName(), accepted ? folder.filePath(chosen) : QString());
    QCOMPARE(seen.questions, QStringList());
}

void tst_FileDialog::lastChoiceIsOfferedAgain()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFile(folder.filePath("a.ini"));
    FileDialog dialog(FileDialog::Kind::Open, "Ini|*.ini", "ini");
    SeenDialog first;
    answerDialogWhenShown(&first, folder.path(), "a.ini");
    // The first run chooses a.ini in the temporary folder.
    QVERIFY(dialog.Execute(nullptr));

    SeenDialog second;
    // The second run cancels at once, so it records only where the dialog opened and what it
    // preselected.
    answerDialogWhenShown(&second, QString(), QString());
    QVERIFY(!dialog.Execute(nullptr));

    QVERIFY(second.found);
    QCOMPARE(second.directory, QDir(folder.path()).absolutePath());
    QCOMPARE(second.offered, QStringList{folder.filePath("a.ini")});
    QCOMPARE(dialog.FileName(), folder.filePath("a.ini")); // cancelling keeps the last choice
}

void tst_FileDialog::mainWindowIsActiveAfterReturnInTheCompletionList_data()
{
    QTest::addColumn<FileDialog::Kind>("kind");
    QTest::newRow("open") << FileDialog::Kind::Open;
    QTest::newRow("save") << FileDialog::Kind::Save;
}

// The natural way to choose a file by name: type it, and press Return while the completion
// list still offers it.
void tst_FileDialog::mainWindowIsActiveAfterReturnInTheCompletionList()
{
    QFETCH(FileDialog::Kind, kind);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFile(folder.filePath("servers.ini"));
    // A plain window with a focused field acts as the parent; the test checks that both get
    // activation and focus back.
    QWidget mainWindow;
    auto *field = new QLineEdit(&mainWindow);
    mainWindow.show();
    mainWindow.activateWindow();
    // The final checks compare against this window, so it must be active before the dialog opens.
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    field->setFocus();

    bool listWasOpen = false;
    HideWatch watch;
    answerWhenShown<QFileDialog>([&](QFileDialog *dialog) {
        // The filter sees the dialog's own Hide event and records whether the completion list was
        // still open then.
        dialog->installEventFilter(&watch);
        dialog->setDirectory(folder.path());
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        QAbstractItemView *list = edit && edit->completer() ? edit->completer()->popup() : nullptr;
        // The folder is read in the background: the list offers the name once it is read.
        listWasOpen = list && QTest::qWaitFor([&] {
            // Each try retypes the name from scratch, so the completer filters again against
            // whatever part of the folder has been read. qWaitFor gives up after its default
            // timeout.
            edit->clear();
            QTest::keyClicks(edit, "servers.ini");
            return list->isVisible();
        });
        // Return in the list takes the offered name and accepts it in one step. If the dialog is
        // still visible afterwards, it is rejected below and Execute fails the check.
        if (listWasOpen)
            QTest::keyClick(list, Qt::Key_Return);
        if (dialog->isVisible())
            dialog->reject();
    });
    FileDialog dialog(kind, "Ini|*.ini", "ini");
    // Execute must return true, meaning Return chose the file rather than only completing the
    // name.
    QVERIFY(dialog.Execute(&mainWindow));

    QVERIFY(listWasOpen);
    QCOMPARE(dialog.FileName(), folder.filePath("servers.ini"));
    // A list that closes after its dialog leaves no window active on the desktop.
    QVERIFY(watch.hidden);
    // The list must already be closed when the dialog hides, and no popup may linger afterwards.
    QVERIFY(!watch.popupOpenAtHide);
    QVERIFY(!QApplication::activePopupWidget());
    // QTRY_COMPARE waits because activation returns to the parent through the window system, not
    // at once.
    QTRY_COMPARE(QApplication::activeWindow(), &mainWindow);
    // The field that had the focus before the dialog must get it back.
    QCOMPARE(QApplication::focusWidget(), field);
}

// QTEST_MAIN builds a QApplication, which the widget dialogs need, and runs every private slot.
QTEST_MAIN(tst_FileDialog)
#include "tst_filedialog.moc"
