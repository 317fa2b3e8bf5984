#include "Application.h"
#include "Unit1.h"
#include "Windows.h"

int main(int /*argc*/, char *argv[])
{
    TApplication application(argv);
    // The program ends when the main window closes, whatever else is open.
    TApplication::setQuitOnLastWindowClosed(false);
    WindowSet windows;
    QObject::connect(Form1, &TForm1::closed, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    Form1->show();
    return TApplication::exec();
}
