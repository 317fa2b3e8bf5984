#include "Application.h"
#include "Unit1.h"
#include "Windows.h"

#include <QTest>
#include <QWindow>

// The application object as the program makes it, given a command line that Qt would act on.
class tst_Application : public QObject
{
    Q_OBJECT

private slots:
    void qtOptionsOnTheCommandLineChangeNothing();
};

void tst_Application::qtOptionsOnTheCommandLineChangeNothing()
{
    WindowSet windows;
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCOMPARE(Form1->windowHandle()->title(), QStringLiteral("Quelmark  2005 - ver1.0"));
}

// Our own main: the application object must see the command line, the test runner must not.
int main(int argc, char **argv)
{
    char title[] = "Injected Title";
    char option[] = "-qwindowtitle";
    char *commandLine[] = {argv[0], option, title, nullptr};
    TApplication application(commandLine);
    tst_Application test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
