#include "Unit3.h"
#include "ui_Unit3.h"

#include "Unit1.h"
#include "ui_Unit1.h"

#include "Anchors.h"
#include "DialogConvention.h"
#include "FormLook.h"
#include "GuardedConnect.h"
#include "KeyShortcuts.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3()
    : ui(std::make_unique<Ui::TForm3>())
{
    ui->setupUi(this);
    applyFormLook(this);
    QFont bold = ui->ListBox1->font();
    bold.setBold(true);
    ui->ListBox1->setFont(bold);
    setWindowIcon(QIcon(QStringLiteral(":/icons/window-tabjumper.svg")));
    DialogConvention::makeSecondary(this, Form1, DialogConvention::Frame::FixedSingle);
    installAnchors(this);
    connectGuarded(ui->ListBox1, &KeyListBox::lineDoubleClicked, this, [this] { ListBox1DblClick(); });
    // Return on a line jumps as a double-click does.
    onKeys(ui->ListBox1, returnKeys(), Qt::WidgetShortcut, [this] { ListBox1DblClick(); });
    Form1->installEventFilter(this);
}

TForm3::~TForm3() = default;

// However it was opened (a key, a click, a screen reader's action), the keys go to the list:
// while it is shown the main window is disabled, and keys there would go nowhere.
void TForm3::showEvent(QShowEvent *event)
{
    SecondaryWindow::showEvent(event);
    takeTheKeyboard();
}

void TForm3::takeTheKeyboard()
{
    ui->ListBox1->setFocus(Qt::ActiveWindowFocusReason);
    raise();
    activateWindow();
}

// A desktop may refuse a window the activation it asks for, or give it back to the main window
// (a click there, Alt+Tab): then the activation is handed on to the Tab Jumper.
bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Form1 && event->type() == QEvent::WindowActivate && isVisible() && !Form1->isEnabled())
        QMetaObject::invokeMethod(this, &TForm3::takeTheKeyboard, Qt::QueuedConnection);
    return SecondaryWindow::eventFilter(watched, event);
}

void TForm3::ListBox1DblClick()
{
    // Nothing chosen: stay open rather than leave the main window disabled with nothing to return from.
    const int selected = ui->ListBox1->itemIndex();
    if (selected < 0)
        return;
    hide();
    const QString name = ui->ListBox1->line(selected);
    TabControl *tabs = Form1->ui->TabControl1;
    tabs->setCurrentIndex(tabs->indexOf(name));
    ui->ListBox1->clear();
    DialogConvention::giveBack(Form1);
    LoadCurrentSection();
}

void TForm3::FormClose()
{
    DialogConvention::giveBack(Form1);
}
