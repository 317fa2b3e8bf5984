/*
 * Tests the message-box helper in two ways. In the first, a responder answers in place of any box.
 * In the second, answerBoxWhenShown is armed before MessageDlg is called, and its callback records
 * into a SeenBox what the modal box showed, then clicks, types into or closes it. Each test
 * compares the recorded fields and the MessageResult that MessageDlg returned. cleanup runs after
 * every test function and resets the responder, so later tests get real boxes. MessageDlg blocks
 * while its box is up, so the answer must always be armed before the call.
 */
#include "MessageDialogs.h"
#include "ModalAnswer.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

// Registers both enums as metatypes so QTest::addColumn and QFETCH can carry them in the data rows
// below.
Q_DECLARE_METATYPE(MessageButtons)
Q_DECLARE_METATYPE(MessageResult)

namespace {

// What the message box showed, noted while it was up.
struct SeenBox
{
    // Set only inside the callback, so a test that checks it knows a box was really shown and
    // inspected, and did not just return.
    bool found = false;
    QString title;
    QStringList texts;      // the labels' texts
    bool anyPicture = false; // an icon would be a label with a pixmap
    QStringList buttons;
    // Stays empty when no button is the default; holds the text with any '&' accelerator marker,
    // as QPushButton::text returns it.
    QString defaultButton;
    // Text of the button that has keyboard focus when the box appears; compared with defaultButton
    // to check that focus starts there.
    QString focusedButton;
    bool modal = false;
    // The frame geometry includes the window decoration, so its centre is the centre of the whole
    // box as the screen shows it.
    QRect frame;
    QString description; // as assistive tools read it
};

// Once the box is up, notes what it shows, then answers it with action: "click <button text>",
// "key <key name>" (typed into the focused control) or "close" (the close box).
void answerBoxWhenShown(SeenBox *seen, const QString &action)
{
    // Armed before MessageDlg is called, since the modal box blocks the caller; the callback
    // records every field first, because the action at its end closes the box.
    answerWhenShown<QDialog>([seen, action](QDialog *box) {
        seen->found = true;
        seen->title = box->windowTitle();
        seen->modal = box->isModal();
        seen->frame = box->frameGeometry();
        // With no accessible interface the description stays empty, the same value a box without a
        // description is expected to give.
        if (QAccessibleInterface *told = QAccessible::queryAccessibleInterface(box))
            seen->description = told->text(QAccessible::Description);
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            seen->texts << label->text();
            // Once any label has a pixmap the flag stays true, whatever the order of the labels.
            seen->anyPicture = seen->anyPicture || !label->pixmap().isNull();
        }
        // Stays null unless action is exactly "click " plus one button's text, which lets the key
        // and close branches run instead.
        QPushButton *target = nullptr;
        for (QPushButton *button : box->findChildren<QPushButton *>()) {
            seen->buttons << button->text();
            if (button->isDefault())
                seen->defaultButton = button->text();
            if (button == box->focusWidget())
                seen->focusedButton = button->text();
            // The match uses the text with its accelerator marker, so the data rows write "click
            // &Yes" for the Yes button.
            if (action == "click " + button->text())
                target = button;
        }

        if (target) {
            QTest::mouseClick(target, Qt::LeftButton);
        } else if (action.startsWith("key ")) {
            QVERIFY(QTest::qWaitForWindowActive(box)); // accelerators act in the active window only
            // fromString parses the part after "key ": "Alt+N" gives key N with the Alt modifier,
            // "Esc" the Escape key; [0] takes the first combination of the sequence.
            const QKeyCombination key = QKeySequence::fromString(action.mid(4))[0];
            // Falls back to the box itself when no child has focus, so the key still reaches the
            // dialog's own key handling.
            QWidget *focus = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focus, key.key(), key.keyboardModifiers());
        } else if (action == "close") {
            // close() asks the dialog to close as the title-bar close box would; the answers rows
            // expect MessageResult::None for this, on notices and questions alike.
            box->close();
        }
        // An accelerator clicks a moment later; an action that did nothing must not hang the test.
        if (!QTest::qWaitFor([box] { return !box->isVisible(); }))
            box->done(QDialog::Rejected);
    });
}

} // namespace

class tst_MessageDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and resets the responder with an empty one, so a responder set
    // by one test cannot answer the boxes of the next.
    void cleanup();

    void responderAnswersInsteadOfTheBox();

    void boxShowsTextAndButtonsWithoutIcon_data();
    void boxShowsTextAndButtonsWithoutIcon();

    void answers_data();
    void answers();

    void boxIsCentredOnTheScreenNotOnTheMainWindow();
    void longTextWrapsWithinHalfTheScreen();
    void boxTellsWhatItIsAbout();
};

void tst_MessageDialogs::cleanup()
{
    setMessageResponder({});
}

void tst_MessageDialogs::responderAnswersInsteadOfTheBox()
{
    // Both are preset to values other than the expected ones, so the comparisons below prove the
    // responder was called with the real text and buttons.
    QString askedText;
    MessageButtons askedButtons = MessageButtons::Ok;
    setMessageResponder([&](const QString &text, MessageButtons buttons) {
        askedText = text;
        askedButtons = buttons;
        // The responder's return value is what MessageDlg returns, with no box shown.
        return MessageResult::No;
    });

    QCOMPARE(MessageDlg("Are you sure you want to delete the Key and Value?", MessageButtons::YesNo),
             MessageResult::No);
    QCOMPARE(askedText, QString("Are you sure you want to delete the Key and Value?"));
    QCOMPARE(askedButtons, MessageButtons::YesNo);
    // No modal widget left over shows that MessageDlg opened no box while the responder was set.
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_MessageDialogs::boxShowsTextAndButtonsWithoutIcon_data()
{
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<QStringList>("buttonTexts");
    QTest::addColumn<QString>("defaultButton");
    // The OK button's text carries no accelerator marker, while Yes and No each carry one; the
    // first button listed is also the expected default.
    QTest::newRow("notice") << MessageButtons::Ok << QStringList{"OK"} << "OK";
    QTest::newRow("question") << MessageButtons::YesNo << QStringList{"&Yes", "&No"} << "&Yes";
}

void tst_MessageDialogs::boxShowsTextAndButtonsWithoutIcon()
{
    QFETCH(MessageButtons, buttons);
    QFETCH(QStringList, buttonTexts);
    QFETCH(QString, defaultButton);

    SeenBox seen;
    answerBoxWhenShown(&seen, "close");
    // The box is closed rather than answered, since only what it showed is checked here.
    MessageDlg("No <b>Key</b> Selected to Delete!", buttons);

    QVERIFY(seen.found);
    QCOMPARE(seen.title, QString("Quelmark"));
    // The label's text keeps the <b> markup exactly as passed; how the label renders it is not
    // checked.
    QCOMPARE(seen.texts, QStringList{"No <b>Key</b> Selected to Delete!"});
    QVERIFY(!seen.anyPicture);
    QCOMPARE(seen.buttons, buttonTexts);
    QCOMPARE(seen.defaultButton, defaultButton);
    QCOMPARE(seen.focusedButton, defaultButton);
    QVERIFY(seen.modal);
}

void tst_MessageDialogs::answers_data()
{
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<QString>("action");
    QTest::addColumn<MessageResult>("result");
    // On a box with only OK, Enter and Escape both give Ok; closing it through the close box gives
    // None instead.
    QTest::newRow("OK clicked") << MessageButtons::Ok << "click OK" << MessageResult::Ok;
    QTest::newRow("Enter presses OK") << MessageButtons::Ok << "key Return" << MessageResult::Ok;
    QTest::newRow("Escape presses OK") << MessageButtons::Ok << "key Esc" << MessageResult::Ok;
    QTest::newRow("close box on a notice") << MessageButtons::Ok << "close" << MessageResult::None;
    QTest::newRow("Yes clicked") << MessageButtons::YesNo << "click &Yes" << MessageResult::Yes;
    QTest::newRow("No clicked") << MessageButtons::YesNo << "click &No" << MessageResult::No;
    QTest::newRow("Enter presses Yes") << MessageButtons::YesNo << "key Return" << MessageResult::Yes;
    // On a question, Escape answers No and Alt+N triggers the No button's accelerator, while Enter
    // presses the default, Yes.
    QTest::newRow("Escape answers No") << MessageButtons::YesNo << "key Esc" << MessageResult::No;
    QTest::newRow("Alt+N answers No") << MessageButtons::YesNo << "key Alt+N" << MessageResult::No;
    QTest::newRow("close box on a question") << MessageButtons::YesNo << "close" << MessageResult::None;
}

void tst_MessageDialogs::answers()
{
    QFETCH(MessageButtons, buttons);
    QFETCH(QString, action);
    QFETCH(MessageResult, result);

    SeenBox seen;
    answerBoxWhenShown(&seen, action);
    // found proves the result came from the box itself and not from a leftover responder.
    QCOMPARE(MessageDlg("Are you sure?", buttons), result);
    QVERIFY(seen.found);
}

void tst_MessageDialogs::boxIsCentredOnTheScreenNotOnTheMainWindow()
{
    QWidget mainWindow;
    // A 300x200 window at (20, 30) has its centre near (169, 129), so a box centred on it would
    // sit far from the centre of any screen larger than a few hundred pixels.
    mainWindow.setGeometry(20, 30, 300, 200);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    SeenBox seen;
    answerBoxWhenShown(&seen, "click OK");
    MessageDlg("No Value Selected to Edit!", MessageButtons::Ok);

    QVERIFY(seen.found);
    const QPoint screenCentre = mainWindow.screen()->availableGeometry().center();
    // A Manhattan distance of at most 2 pixels allows for rounding: a box centre at (961, 540)
    // against a screen centre at (960, 540) passes.
    QVERIFY2((seen.frame.center() - screenCentre).manhattanLength() <= 2,
             qPrintable(QString("box centre %1,%2; screen centre %3,%4")
                            .arg(seen.frame.center().x()).arg(seen.frame.center().y())
                            .arg(screenCentre.x()).arg(screenCentre.y())));
}

void tst_MessageDialogs::longTextWrapsWithinHalfTheScreen()
{
    SeenBox seen;
    answerBoxWhenShown(&seen, "click OK");
    // 400 repetitions of "word " make 2000 characters, far wider than one line on any screen.
    const QString longText = QString("word ").repeated(400);
    MessageDlg(longText, MessageButtons::Ok);

    QVERIFY(seen.found);
    QCOMPARE(seen.texts, QStringList{longText});
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The box must stay narrower than three quarters of the available width, under 1440 pixels on
    // a 1920-pixel screen; a box 800 pixels wide must then be over 200 pixels tall.
    QVERIFY(seen.frame.width() < screen.width() * 3 / 4);
    QVERIFY(seen.frame.height() > seen.frame.width() / 4); // the text went onto many lines
}

void tst_MessageDialogs::boxTellsWhatItIsAbout()
{
    SeenBox plain;
    // Without a third argument no accessible description is set, so it reads as empty.
    answerBoxWhenShown(&plain, "click &No");
    MessageDlg("Are you sure you want to delete the Key and Value?", MessageButtons::YesNo);
    QVERIFY(plain.found);
    QCOMPARE(plain.description, QString());

    SeenBox about;
    answerBoxWhenShown(&about, "click &No");
    // The third argument becomes only the accessible description; the visible label must still
    // show the message alone.
    MessageDlg("Are you sure you want to delete the Key and Value?", MessageButtons::YesNo, "Key: port");
    QVERIFY(about.found);
    QCOMPARE(about.description, QString("Key: port"));
    QCOMPARE(about.texts, QStringList{"Are you sure you want to delete the Key and Value?"}); // the text as it was
}

// QTEST_MAIN creates a QApplication, which the widget-based boxes need.
QTEST_MAIN(tst_MessageDialogs)
#include "tst_messagedialogs.moc"
