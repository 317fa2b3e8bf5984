#include <QTest>
#include <QWidget>

namespace {

// Where a leaked block's address is dropped. Volatile, so that the compiler keeps the allocation.
char *volatile lastBlock = nullptr;

void leakABlock()
{
    lastBlock = new char[64];
    lastBlock = nullptr;
}

// Leaks from an event handler, with the Gui library's event delivery on the stack.
class LeakOnClick : public QWidget
{
protected:
    void mousePressEvent(QMouseEvent *) override { leakABlock(); }
};

} // namespace

// Deliberate leaks along the paths every test takes: the leak check must report both.
class tst_LeakCanary : public QObject
{
    Q_OBJECT

private slots:
    void leakFromATestSlot() { leakABlock(); }

    void leakFromAnEventHandler()
    {
        LeakOnClick widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTest::mouseClick(&widget, Qt::LeftButton);
    }
};

QTEST_MAIN(tst_LeakCanary)
#include "leak_canary.moc"
