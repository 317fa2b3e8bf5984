/*
 * Checks how the program reports errors: the text errorBoxText makes of a message, how guarded
 * runs a handler, reports what it throws and lets the program go on, the second line that read and
 * write errors gain from their reason, and the real message box. Most tests call collectShown,
 * which installs an error responder so that reported texts land in m_shown instead of a box.
 * cleanup removes the responder after every test, and realBoxHasCaptionStopIconAndOneOk relies on
 * that to get the real QMessageBox. A custom main builds the program's TApplication, which the
 * naming and notify tests need.
 */
#include "Application.h"
#include "ErrorBox.h"
#include "Guarded.h"
#include "IniError.h"
#include "ModalAnswer.h"
#include "TextFiles.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// An object whose event handler fails, as a window's handler may.
class FailingObject : public QObject
{
public:
    // Fail and Count are the first two user event types. Fail makes the handler throw a
    // WriteError; Count only bumps counted, so the test can see that the loop still delivered a
    // later event.
    static constexpr auto Fail = QEvent::Type(QEvent::User);
    static constexpr auto Count = QEvent::Type(QEvent::User + 1);
    // Raised once per Count event; notifyCatchesAnErrorFromAnEventHandler waits for it to reach 1.
    int counted = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == Fail)
            throw WriteError("Unable to write to /x/a.ini");
        if (event->type() == Count) {
            ++counted;
            return true;
        }
        // Every other event goes to QObject's handler, so the object still behaves normally for
        // events the test does not send.
        return QObject::event(event);
    }
};

// What the error box showed, noted while it was up.
struct SeenBox
{
    // Set inside the callback; if it stays false, the box never appeared.
    bool found = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // Read from the first button before it is clicked, so it names the button that answered the
    // box.
    QMessageBox::StandardButton standardButton = QMessageBox::NoButton;
    bool modal = false;
};

// Once the box is up, notes what it shows and presses its first button.
void inspectBoxWhenShown(SeenBox *seen)
{
    // answerWhenShown takes a callback for the next QMessageBox. seen points to a SeenBox on the
    // test's stack, which outlives the showErrorBox call that shows the box.
    answerWhenShown<QMessageBox>([seen](QMessageBox *box) {
        seen->found = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->modal = box->isModal();
        for (QAbstractButton *button : box->buttons())
            seen->buttons << button->text();
        // Clicking the first button answers the modal box so that showErrorBox can return; a box
        // with no buttons is only recorded.
        if (!box->buttons().isEmpty()) {
            seen->standardButton = box->standardButton(box->buttons().first());
            box->buttons().first()->click();
        }
    });
}

} // namespace

class tst_ErrorBox : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void periodIsAddedAfterAHigherCharacter_data();
    void periodIsAddedAfterAHigherCharacter();

    void guardedShowsTheErrorAndCarriesOn_data();
    void guardedShowsTheErrorAndCarriesOn();
    void errorsSayWhyOnASecondLine_data();
    void errorsSayWhyOnASecondLine();

    void applicationIsNamedQuelmark();
    void notifyCatchesAnErrorFromAnEventHandler();

    void realBoxHasCaptionStopIconAndOneOk();

private:
    // Texts passed to the responder, in report order; emptied by cleanup so each test starts from
    // none.
    QStringList m_shown;
    void collectShown()
    {
        // The responder takes the box's place and receives the final text, already with its period
        // and any second line, as the expected values show.
        setErrorResponder([this](const QString &text) { m_shown << text; });
    }
};

void tst_ErrorBox::cleanup()
{
    // An empty function removes the responder, so a test that does not call collectShown meets the
    // real box.
    setErrorResponder({});
    m_shown.clear();
}

void tst_ErrorBox::periodIsAddedAfterAHigherCharacter_data()
{
    // A period is appended only when the last character's code is above the period's (0x2E). The
    // slash at 0x2F, digits at 0x30 to 0x39 and letters get one. The '!' at 0x21, ')' at 0x29, '-'
    // at 0x2D, a blank at 0x20 and the period itself do not.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("path ending in .ini") << "Unable to write to /x/a.ini" << "Unable to write to /x/a.ini.";
    QTest::newRow("digit") << "Failed to retrieve tab at index 0" << "Failed to retrieve tab at index 0.";
    QTest::newRow("minus one is a digit") << "Failed to retrieve tab at index -1"
                                          << "Failed to retrieve tab at index -1.";
    QTest::newRow("slash, just above the period") << "Unable to read /x/" << "Unable to read /x/.";
    // Letters beyond ASCII have codes far above 0x2E, so they get a period too.
    QTest::newRow("letter beyond ascii") << QString::fromUtf8("Größe ä") << QString::fromUtf8("Größe ä.");
    QTest::newRow("exclamation mark") << "No Ini File Open!" << "No Ini File Open!";
    QTest::newRow("closing parenthesis") << "List index out of bounds (3)" << "List index out of bounds (3)";
    QTest::newRow("period itself") << "Done." << "Done.";
    QTest::newRow("hyphen, just below the period") << "a -" << "a -";
    QTest::newRow("trailing blank") << "Failed " << "Failed ";
    // An empty message stays empty rather than becoming a lone period.
    QTest::newRow("empty") << "" << "";
}

void tst_ErrorBox::periodIsAddedAfterAHigherCharacter()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorBoxText(message), shown);
}

void tst_ErrorBox::guardedShowsTheErrorAndCarriesOn_data()
{
    QTest::addColumn<QByteArray>("what"); // UTF-8, as what() gives it
    QTest::addColumn<bool>("asIniError");
    QTest::addColumn<QString>("shown");
    QTest::newRow("write error") << QByteArray("Unable to write to /x/a.ini") << true
                                 << "Unable to write to /x/a.ini.";
    // The literal is split before 'e' because a hex escape takes every hex digit that follows;
    // written together, the last escape would swallow the 'e'. The row checks that the bytes of
    // what() are decoded as UTF-8.
    QTest::newRow("utf-8 path") << QByteArray("Unable to write to /tmp/Gr\xC3\xB6\xC3\x9F" "e.ini") << true
                                << QString::fromUtf8("Unable to write to /tmp/Größe.ini.");
    // A plain std::runtime_error, not an IniError, is reported the same way.
    QTest::newRow("any std::exception") << QByteArray("Failed to clear tab control") << false
                                        << "Failed to clear tab control.";
}

void tst_ErrorBox::guardedShowsTheErrorAndCarriesOn()
{
    QFETCH(QByteArray, what);
    QFETCH(bool, asIniError);
    QFETCH(QString, shown);
    collectShown();

    // The lambda throws on both paths; guarded must catch either kind and pass what() on to the
    // responder.
    guarded([&] {
        if (asIniError)
            throw WriteError(what.toStdString());
        throw std::runtime_error(what.toStdString());
    });
    QCOMPARE(m_shown, QStringList{shown});

    // The program carries on: the next handler runs as usual.
    int runs = 0;
    guarded([&] { ++runs; });
    QCOMPARE(runs, 1);
    // A handler that throws nothing reports nothing, so the count stays at the single earlier
    // report.
    QCOMPARE(m_shown.size(), 1);
}

void tst_ErrorBox::errorsSayWhyOnASecondLine_data()
{
    QTest::addColumn<QString>("kind"); // write, read, append (code and path) or plain
    QTest::addColumn<QByteArray>("what");
    QTest::addColumn<QByteArray>("reason"); // the path for an append
    QTest::addColumn<QString>("shown");
    // system gives the C library's text for an errno value, so the rows feed guarded the same
    // reason a failed system call would, whatever the platform's wording.
    const auto system = [](int error) { return QByteArray(std::strerror(error)); };
    // With no reason, the message keeps a single line ending in the added period.
    QTest::newRow("no reason given") << "write" << QByteArray("Unable to write to /x/a.ini") << QByteArray()
                                     << "Unable to write to /x/a.ini.";
    QTest::newRow("a read-only file or folder") << "write" << QByteArray("Unable to write to /x/a.ini") << system(EACCES)
                                                << "Unable to write to /x/a.ini.\nThe file or its folder is read-only.";
    QTest::newRow("a read-only file system") << "write" << QByteArray("Unable to write to /x/a.ini") << system(EROFS)
                                             << "Unable to write to /x/a.ini.\nThe file system is read-only.";
    QTest::newRow("a full disk") << "write" << QByteArray("Unable to write to /x/a.ini") << system(ENOSPC)
                                 << "Unable to write to /x/a.ini.\nThe disk is full.";
    QTest::newRow("an immutable file") << "write" << QByteArray("Unable to write to /x/a.ini") << system(EPERM)
                                       << "Unable to write to /x/a.ini.\nThe file may not be changed.";
    QTest::newRow("a lock held elsewhere") << "write" << QByteArray("Unable to write to /x/a.ini")
                                           << QByteArray("Locked by another program")
                                           << "Unable to write to /x/a.ini.\nAnother program holds the file.";
    // Reasons that are not errno texts are matched as well. An unknown one is shown as given, with
    // its first letter raised and a period added.
    QTest::newRow("a reason not known here") << "write" << QByteArray("Unable to write to /x/a.ini")
                                             << QByteArray("the text is not valid UTF-8")
                                             << "Unable to write to /x/a.ini.\nThe text is not valid UTF-8.";
    QTest::newRow("a failed read") << "read" << QByteArray("Unable to read /x/a.ini") << system(EIO)
                                   << "Unable to read /x/a.ini.\nThe disk could not be read or written.";
    // For an append, the word after 'append' is the code and reason holds the path. The path goes
    // on the second line, without a period.
    QTest::newRow("an append names its file") << "append 5" << QByteArray() << QByteArray("/x/other.ini")
                                              << "File access denied.\n/x/other.ini";
    QTest::newRow("an append to a missing folder") << "append 3" << QByteArray() << QByteArray("/x/no/o.ini")
                                                   << "Invalid filename.\n/x/no/o.ini";
    QTest::newRow("other errors keep one line") << "plain" << QByteArray("No Ini File Open!") << QByteArray()
                                                << "No Ini File Open!";
}

void tst_ErrorBox::errorsSayWhyOnASecondLine()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, what);
    QFETCH(QByteArray, reason);
    QFETCH(QString, shown);
    collectShown();
    guarded([&] {
        if (kind == "write")
            throw WriteError(what.toStdString(), reason.toStdString());
        if (kind == "read")
            throw ReadError(what.toStdString(), reason.toStdString());
        // section(u' ', 1) takes the word after the first blank: 'append 5' gives "5", and toInt
        // gives 5.
        if (kind.startsWith("append"))
            throw InOutError(kind.section(u' ', 1).toInt(), QString::fromUtf8(reason));
        // Any other kind throws a bare IniError, whose text stays on one line.
        throw IniError(what.toStdString());
    });
    QCOMPARE(m_shown, QStringList{shown});
}

void tst_ErrorBox::applicationIsNamedQuelmark()
{
    QCOMPARE(QCoreApplication::applicationName(), QString("Quelmark"));
    // The cast succeeds only because main builds a TApplication rather than a plain application
    // object.
    QVERIFY(dynamic_cast<TApplication *>(QCoreApplication::instance()));
}

void tst_ErrorBox::notifyCatchesAnErrorFromAnEventHandler()
{
    collectShown();
    FailingObject object;

    // Delivered at once: notify reports the event as handled.
    QEvent failing(FailingObject::Fail);
    // sendEvent returns what notify returns; the test expects true once the throw has been caught
    // and reported.
    QVERIFY(QCoreApplication::sendEvent(&object, &failing));
    QCOMPARE(m_shown, QStringList{"Unable to write to /x/a.ini."});

    // Delivered by the event loop: the loop goes on with the next event.
    QCoreApplication::postEvent(&object, new QEvent(FailingObject::Fail));
    QCoreApplication::postEvent(&object, new QEvent(FailingObject::Count));
    QTRY_COMPARE(object.counted, 1);
    // Two reports in all: one from sendEvent and one from the posted event.
    QCOMPARE(m_shown.size(), 2);
    QCOMPARE(m_shown.last(), "Unable to write to /x/a.ini.");
}

void tst_ErrorBox::realBoxHasCaptionStopIconAndOneOk()
{
    SeenBox seen;
    // No responder is set here, so showErrorBox shows a real box. The callback must be registered
    // before the box appears.
    inspectBoxWhenShown(&seen);
    showErrorBox("Unable to write to /x/a.ini");

    QVERIFY(seen.found);
    QCOMPARE(seen.title, QString("Quelmark"));
    QCOMPARE(seen.text, QString("Unable to write to /x/a.ini."));
    // The box must use the critical icon, a single OK button, the application's name as its title,
    // and be modal.
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons.size(), 1);
    QCOMPARE(seen.standardButton, QMessageBox::Ok);
    QVERIFY(seen.modal);
}

// Our own main: the test needs the program's application object, not a plain one.
int main(int argc, char **argv)
{
    // TApplication is built from argv alone. AA_Use96Dpi makes Qt assume 96 DPI, so sizes do not
    // depend on the screen.
    TApplication app(argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_ErrorBox test;
    // QTEST_SET_MAIN_SOURCE_PATH records this file's folder for QFINDTESTDATA. qExec then runs
    // every private slot, calling cleanup after each.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorbox.moc"
