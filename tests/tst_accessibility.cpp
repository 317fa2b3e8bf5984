/*
 * Checks what a screen reader learns of the windows through QAccessible: roles and names of
 * windows and controls, the tab strip's tabs and scroll buttons, events told when the highlight or
 * the loaded section changes, press actions, edit fields' text, and the descriptions of
 * confirmation boxes. One update handler, installed once for the whole case, files the events it
 * hears into three static lists, and init() empties them before each test. Each test builds a
 * fresh WindowFixture, writes and opens an INI file, drives the windows with clicks, keys or
 * accessible actions, and reads the results back through accessibility interfaces.
 */
#include "WindowFixture.h"

#include "HelpViewer.h"
#include "ModalAnswer.h"
#include "TabControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

// Events that the tab strip tells assistive tools, as (event type, child index).
using Told = QList<QPair<QAccessible::Event, int>>;
// Static because recordEvent is installed as a plain function pointer and has no test object to
// write into.
static Told told;
// Events told of the scratch pad, in order.
static QList<QAccessible::Event> toldOfPad;
// The texts of the notifications shown, in order.
static QStringList notified;

// Sees every event QAccessible is told once installed, and files it by what it is about: tab strip
// events with their child index, scratch pad events by type, and shown notifications by their
// spoken name.
static void recordEvent(QAccessibleEvent *event)
{
    if (event->object() && qobject_cast<TabControl *>(event->object()))
        told.append({event->type(), event->child()});
    // Form1 is tested first, since events can be told while no window set exists.
    if (Form1 && event->object() == Form1->ui->Memo1)
        toldOfPad.append(event->type());
    // Only ObjectShow events are asked for their interface; a notification is known by its role
    // and kept by its name.
    QAccessibleInterface *shown = event->type() == QAccessible::ObjectShow ? event->accessibleInterface() : nullptr;
    if (shown && shown->role() == QAccessible::Notification)
        notified.append(shown->text(QAccessible::Name));
}

// Registered as the https URL handler in helpControlsAndLinkArePressable, so pressing the web link
// records its URL and opens no browser; open must be a slot because the handler is called by that
// slot's name.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// What a screen reader learns of the windows, read through QAccessible as assistive-tool
// bridges read it.
class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test: the lists outlive every test, so without this one test's events would
    // show up in the next.
    void init()
    {
        told.clear();
        toldOfPad.clear();
        notified.clear();
    }
    void tabStripIsAListOfNamedPageTabs();
    void highlightMovesAreTold();
    void pressingATabLoadsItsSection();
    void manyTabsMakeInterfacesOnlyForTheTabsAskedAbout();
    void windowsAndControlsHaveRolesAndNames_data();
    void windowsAndControlsHaveRolesAndNames();
    void editValueFieldIsNamedByItsKey();
    void everyLoadNamesTheListedSection_data();
    void everyLoadNamesTheListedSection();
    void aLoadThatKeepsTheFocusSaysTheSection_data();
    void aLoadThatKeepsTheFocusSaysTheSection();
    void helpControlsAndLinkArePressable();
    void editFieldsTellTheirWholeText();
    void confirmationsNameWhatTheyAreAbout_data();
    void confirmationsNameWhatTheyAreAbout();
};

static QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

void tst_Accessibility::initTestCase()
{
    // As a screen reader on the bus would: no events are told while nobody listens.
    QAccessible::installUpdateHandler(recordEvent);
    // Accessibility is switched on at the platform, as a connected screen reader would switch it
    // on; a platform that has none skips the whole case.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (!platform)
        QSKIP("this platform has no accessibility");
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void tst_Accessibility::tabStripIsAListOfNamedPageTabs()
{
    WindowFixture f;
    // The names show how a section becomes a tab name: a single & is dropped ("Tom&Jerry" gives
    // "TomJerry") and a doubled one leaves one ("R&&D" gives "R&D").
    f.openNew("[a]\nk=1\n[Tom&Jerry]\nm=2\n[R&&D]\nx=3\n");
    QAccessibleInterface *strip = accessible(f.main().TabControl1);
    QVERIFY(strip && strip->isValid());
    QCOMPARE(strip->role(), QAccessible::PageTabList);
    QCOMPARE(strip->text(QAccessible::Name), QStringLiteral("Sections"));
    // Three tabs, then the two scroll buttons as children 3 and 4.
    QCOMPARE(strip->childCount(), 3 + 2);

    const QStringList names{"a", "TomJerry", "R&D"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *tab = strip->child(i);
        QVERIFY(tab && tab->isValid());
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->text(QAccessible::Name), names[i]);
        // Right after opening, only the first tab is selected.
        QCOMPARE(tab->state().selected, i == 0);
        QCOMPARE(tab->parent(), strip);
        QCOMPARE(strip->indexOfChild(tab), i);
        QCOMPARE(strip->child(i), tab); // made once, then kept
        const QRect onScreen = tab->rect();
        // A hit test at the tab's screen centre must lead back to the same interface.
        QCOMPARE(strip->childAt(onScreen.center().x(), onScreen.center().y()), tab);
    }
    for (int arrow = 0; arrow < 2; ++arrow) {
        QAccessibleInterface *button = strip->child(3 + arrow);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name),
                 arrow == 0 ? QStringLiteral("Scroll tabs left") : QStringLiteral("Scroll tabs right"));
        QCOMPARE(strip->indexOfChild(button), 3 + arrow);
    }
    // Index 5 is past the last child, so no interface comes back.
    QVERIFY(!strip->child(5));

    // Fewer tabs after opening another file: the interface of a tab that went is no longer valid.
    QAccessibleInterface *third = strip->child(2);
    f.open(f.write("one.ini", "[only]\nk=1\n"));
    QCOMPARE(strip->childCount(), 1 + 2);
    QVERIFY(!third->isValid());
    QCOMPARE(strip->indexOfChild(third), -1);
}

void tst_Accessibility::highlightMovesAreTold()
{
    WindowFixture f;
    f.openNew("[a]\nk=1\n[b]\nm=2\n[c]\nz=3\n");
    TabControl *tabs = f.main().TabControl1;
    tabs->setFocus();
    told.clear();
    // Right arrow moves the highlight from tab 0 to tab 1. The exact list also requires Focus to
    // come before Selection, with nothing else told of the strip.
    QTest::keyClick(tabs, Qt::Key_Right);
    QCOMPARE(told, (Told{{QAccessible::Focus, 1}, {QAccessible::Selection, 1}}));
    QAccessibleInterface *strip = accessible(tabs);
    QVERIFY(strip->child(1)->state().focused);
    QVERIFY(strip->child(1)->state().selected);
    QVERIFY(!strip->child(0)->state().selected);
    QCOMPARE(strip->focusChild(), strip->child(1));

    // A click moves the focus on to the scratch pad: the selection is told all the same.
    told.clear();
    f.pressTab(2);
    // Checked with contains rather than as an exact list, since the click may tell more than the
    // selection.
    QVERIFY(told.contains({QAccessible::Selection, 2}));
    QVERIFY(strip->child(2)->state().selected);
}

void tst_Accessibility::pressingATabLoadsItsSection()
{
    WindowFixture f;
    f.openNew("[a]\nk=1\n[b]\nm=2\n");
    QAccessibleInterface *tab = accessible(f.main().TabControl1)->child(1);
    QAccessibleActionInterface *actions = tab->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // The press must do what a click does: the strip's current index, the global CurrentSection
    // and the key list all move to section b.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f.main().TabControl1->currentIndex(), 1);
    QCOMPARE(CurrentSection, QStringLiteral("b"));
    QCOMPARE(f.keyLines(), QStringList{"m=2"});
}

// Interfaces get consecutive ids: the ids handed out before and after a click tell how many
// interfaces the click made.
static QAccessible::Id nextInterfaceId()
{
    QWidget probe;
    // Registering returns the next free id. The interface is deleted at once, before probe is
    // destroyed at the end of the function.
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(new QAccessibleWidget(&probe));
    QAccessible::deleteAccessibleInterface(id);
    return id;
}

void tst_Accessibility::manyTabsMakeInterfacesOnlyForTheTabsAskedAbout()
{
    WindowFixture f;
    QByteArray ini;
    // 10,000 sections make 10,000 tabs, so making one interface per tab would use thousands of
    // ids.
    for (int i = 0; i < 10000; ++i)
        ini += "[section" + QByteArray::number(i) + "]\nk=v\n";
    f.openNew(ini);
    QAccessibleInterface *strip = accessible(f.main().TabControl1);
    QCOMPARE(strip->childCount(), 10000 + 2);
    const QAccessible::Id before = nextInterfaceId();
    // This click and the two lookups below, one near the start and one at the end, are what ask
    // for tab interfaces here.
    f.pressTab(3);
    QCOMPARE(strip->child(3)->text(QAccessible::Name), QStringLiteral("section3"));
    QCOMPARE(strip->child(9999)->text(QAccessible::Name), QStringLiteral("section9999"));
    const QAccessible::Id after = nextInterfaceId();
    // Fewer than 50 new ids leaves room for the tabs asked about and whatever the click's events
    // make, and is far below one per tab.
    QVERIFY2(after - before < 50, qPrintable(QStringLiteral("%1 interfaces made").arg(after - before)));
}

void tst_Accessibility::windowsAndControlsHaveRolesAndNames_data()
{
    // control names a window by its object name, or a control inside it as "Window.Child"; role is
    // stored as an int in the table.
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("main window") << "Form1" << int(QAccessible::Window) << "Quelmark  2005 - ver1.0";
    QTest::newRow("edit value") << "Form2" << int(QAccessible::Dialog) << "Edit Value";
    QTest::newRow("tab jumper") << "Form3" << int(QAccessible::Dialog) << "Tab Jumper";
    QTest::newRow("add section") << "Form4" << int(QAccessible::Dialog) << "Quelmark - Add A Section";
    QTest::newRow("add key") << "Form5" << int(QAccessible::Dialog) << "Add Key and Value to Section";
    QTest::newRow("key list") << "Form1.ListBox1" << int(QAccessible::List) << "Keys";
    QTest::newRow("scratch pad") << "Form1.Memo1" << int(QAccessible::EditableText) << "Scratch Pad";
    QTest::newRow("jumper list") << "Form3.ListBox1" << int(QAccessible::List) << "Sections";
    QTest::newRow("section name") << "Form4.Edit1" << int(QAccessible::EditableText) << "Section Name:";
    QTest::newRow("section keys") << "Form4.Memo1" << int(QAccessible::EditableText)
                                  << "Keys and Values:     Format - \"Key=Value\"";
    QTest::newRow("new key") << "Form5.Edit1" << int(QAccessible::EditableText) << "New Key:";
    QTest::newRow("key value") << "Form5.Edit2" << int(QAccessible::EditableText) << "Key Value:";
    // The help picture and label are buttons and the web label is a link;
    // helpControlsAndLinkArePressable presses each of them.
    QTest::newRow("help picture") << "Form1.Image1" << int(QAccessible::Button) << "Help & License";
    QTest::newRow("help label") << "Form1.Label4" << int(QAccessible::Button) << "Help/Info";
    QTest::newRow("web link") << "Form1.Label3" << int(QAccessible::Link) << "quelmark.org";
}

void tst_Accessibility::windowsAndControlsHaveRolesAndNames()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    WindowFixture f;
    const QStringList parts = control.split(u'.');
    QWidget *widget = nullptr;
    // The first part is matched against each top-level widget's object name; the second, when
    // present, is looked up among that window's descendants.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == parts[0])
            widget = parts.size() == 1 ? window : window->findChild<QWidget *>(parts[1]);
    }
    // A missing window or child leaves widget null, and the test fails here.
    QVERIFY(widget);
    QAccessibleInterface *iface = accessible(widget);
    QVERIFY(iface && iface->isValid());
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

void tst_Accessibility::editValueFieldIsNamedByItsKey()
{
    WindowFixture f;
    f.openNew("[s]\nport=1\n");
    f.selectLine(0);
    // EditSelectedValue opens Edit Value for the selected line, whose field must be named after
    // its key, "port".
    EditSelectedValue();
    QCOMPARE(accessible(Form2->ui->Edit1)->text(QAccessible::Name), QStringLiteral("port"));
}

void tst_Accessibility::everyLoadNamesTheListedSection_data()
{
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("description");
    // description is the section the key list shows after the load: the first section opened, the
    // tab pressed, and whatever Sort Tabs and the Tab Jumper's first entry lead to.
    QTest::newRow("opening a file") << "open" << "Section: beta";
    QTest::newRow("a click on a tab") << "press" << "Section: gamma";
    QTest::newRow("Sort Tabs") << "sort" << "Section: beta";
    QTest::newRow("a jump from the Tab Jumper") << "jump" << "Section: Alpha";
}

// The focus goes to the scratch pad at each load: the list's section must go with it.
void tst_Accessibility::everyLoadNamesTheListedSection()
{
    QFETCH(QString, load);
    QFETCH(QString, description);
    WindowFixture f;
    // Before any file is opened, the pad has no description.
    QCOMPARE(accessible(f.main().Memo1)->text(QAccessible::Description), QString());
    // For the loads other than opening, a three-section file is opened first, and toldOfPad is
    // emptied only afterwards, so only the events of the load under test count.
    if (load != "open") {
        f.openNew("[beta]\nb=2\n[Alpha]\na=1\n[gamma]\ng=3\n");
        f.main().TabControl1->setFocus(); // so that the load moves the focus
    }
    toldOfPad.clear();

    if (load == "open") {
        f.openNew("[beta]\nb=2\n[Alpha]\na=1\n");
    } else if (load == "press") {
        f.pressTab(2);
    } else if (load == "sort") {
        // SpeedButton6 is Sort Tabs.
        QTest::mouseClick(f.main().SpeedButton6, Qt::LeftButton);
    } else {
        // SpeedButton5 shows the Tab Jumper; a click selects its first row and a double click
        // jumps to it.
        QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
        KeyListBox *list = Form3->ui->ListBox1;
        const QPoint first = list->visualRect(list->model()->index(0, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first);
    }

    // Checked both on the widgets and through their interfaces, which are what an assistive-tool
    // bridge reads.
    QCOMPARE(f.main().Memo1->accessibleDescription(), description);
    QCOMPARE(f.main().ListBox1->accessibleDescription(), description);
    QCOMPARE(accessible(f.main().Memo1)->text(QAccessible::Description), description);
    QCOMPARE(accessible(f.main().ListBox1)->text(QAccessible::Description), description);
    // Told before the focus arrives, which a screen reader then tells with the new description.
    QTRY_VERIFY(QApplication::focusWidget() == f.main().Memo1);
    // DescriptionChanged must come before Focus. If Focus never came, indexOf gives -1 and the
    // comparison below fails.
    const qsizetype changed = toldOfPad.indexOf(QAccessible::DescriptionChanged);
    QVERIFY(changed >= 0);
    QVERIFY2(changed < toldOfPad.indexOf(QAccessible::Focus), qPrintable(QString::number(changed)));
}

void tst_Accessibility::aLoadThatKeepsTheFocusSaysTheSection_data()
{
    QTest::addColumn<bool>("focusInPad");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the focus stays in the pad") << true << QStringList{ "Section: beta" };
    QTest::newRow("the focus moves to the pad") << false << QStringList();
}

// A focus that does not move tells nothing: the section is said by a notification instead.
void tst_Accessibility::aLoadThatKeepsTheFocusSaysTheSection()
{
    QFETCH(bool, focusInPad);
    QFETCH(QStringList, expected);
    WindowFixture f;
    f.openNew("[beta]\nb=2\n[Alpha]\na=1\n");
    (focusInPad ? static_cast<QWidget *>(f.main().Memo1) : f.main().TabControl1)->setFocus();
    QTRY_VERIFY(f.main().Memo1->hasFocus() == focusInPad);
    // Emptied after the open, so only what Sort Tabs makes is compared.
    notified.clear();

    QTest::mouseClick(f.main().SpeedButton6, Qt::LeftButton);

    // Either way the pad ends up with the focus, so the two rows differ only in whether the focus
    // moved.
    QTRY_VERIFY(QApplication::focusWidget() == f.main().Memo1);
    QCOMPARE(notified, expected);
}

void tst_Accessibility::helpControlsAndLinkArePressable()
{
    WindowFixture f;
    for (QWidget *control : std::initializer_list<QWidget *>{f.main().Image1, f.main().Label4}) {
        // Each pass writes the help file again and points HelpFile at it before pressing; quit()
        // closes the viewer, so the next control's press has to open it again.
        Form1->HelpFile = f.write("Quelmark.hlp", "<html><body>help</body></html>");
        QAccessibleActionInterface *actions = accessible(control)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(HelpViewer::window());
        HelpViewer::quit();
    }

    LinkCatcher catcher;
    // The link press goes through QDesktopServices to the catcher. The handler is unset right
    // away, before the local catcher goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    accessible(f.main().Label3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The link must open exactly one URL: MakerWebAddress.
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QString::fromLatin1(MakerWebAddress))});
}

// A screen reader joins the text's attribute runs from the start to find what to speak: runs
// that do not cover their characters lost the last one ("abc=" for "abc==").
void tst_Accessibility::editFieldsTellTheirWholeText()
{
    WindowFixture f;
    // A value that ends in repeated "=" shows whether the attribute runs cover the last character.
    f.openNew("[s]\ntoken=abc==\n");
    f.selectLine(0);
    EditSelectedValue();
    QLineEdit *field = Form2->ui->Edit1;
    QTRY_VERIFY(field->hasFocus());
    QAccessibleInterface *iface = accessible(field);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("token"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("abc=="));
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 5);
    // The field opens with the cursor after the whole five-character value.
    QCOMPARE(text->cursorPosition(), 5);

    int spoken = 0;
    // Walks the runs as a reader does. Each run must start at or before offset and end after it,
    // or the walk would stop short or never move on.
    for (int offset = 0; offset < text->characterCount();) {
        int start = -1;
        int end = -1;
        text->attributes(offset, &start, &end);
        QVERIFY2(start <= offset && end > offset, qPrintable(QString("run %1-%2 at %3").arg(start).arg(end).arg(offset)));
        spoken = end;
        offset = end;
    }
    // spoken is where the last run ended, so the text up to that point must be the whole value.
    QCOMPARE(text->text(0, spoken), QStringLiteral("abc=="));
    int start = -1;
    int end = -1;
    // At the cursor (offset 5, the end of the text), the line must still be the whole value.
    QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
             QStringLiteral("abc=="));

    // Typing reaches the field through the interface as through the keyboard.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("abc="));
    // Backspace at the end removes one "=", leaving 4 characters with the cursor at 4.
    QCOMPARE(text->cursorPosition(), 4);
}

void tst_Accessibility::confirmationsNameWhatTheyAreAbout_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("description");
    // command picks the action; text is the box's label and description is what its accessible
    // description must name.
    QTest::newRow("delete section") << "DeletefromFile1" << "Are you sure you want to delete the entire section?"
                                    << "Section: db";
    QTest::newRow("delete key") << "DeleteKey1" << "Are you sure you want to delete the Key and Value?"
                                << "Key: port";
}

void tst_Accessibility::confirmationsNameWhatTheyAreAbout()
{
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(QString, description);
    WindowFixture f;
    const QString file = f.openNew("[db]\nhost=x\nport=1\n");
    // Row 1 is "port=1", so the key deletion names "Key: port" and the section deletion names
    // "Section: db".
    f.selectLine(1);
    setMessageResponder({}); // the real box, as a screen reader meets it

    QString shownText;
    QString told;
    // Armed before the action, since the box's own event loop runs the timer. The answer reads the
    // label and the accessible description, then rejects the box.
    answerWhenShown<QDialog>([&](QDialog *box) {
        if (const QLabel *label = box->findChild<QLabel *>())
            shownText = label->text();
        told = accessible(box)->text(QAccessible::Description);
        box->reject();
    });
    QAction *action = command == "DeleteKey1" ? Form1->DeleteKey1 : Form1->DeletefromFile1;
    action->trigger();

    QCOMPARE(shownText, text);
    QCOMPARE(told, description);
    QCOMPARE(WindowFixture::read(file), QByteArray("[db]\nhost=x\nport=1\n")); // not answered Yes
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
