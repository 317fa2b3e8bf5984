#include "WindowKeys.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "ui_Unit1.h"
#include "ui_Unit2.h"
#include "ui_Unit4.h"
#include "ui_Unit5.h"

#include "Guarded.h"
#include "KeyShortcuts.h"
#include "TabControl.h"

#include <QAbstractButton>

namespace {

const QKeySequence EscapeKey(Qt::Key_Escape);

// key presses button anywhere in its window, or only in field when one is given; the button's
// tooltip, and so what a screen reader gives as its description, names the key. A window-wide
// key belongs to the button itself, so that it does nothing while the button is hidden.
void pressOnKeys(QAbstractButton *button, const QList<QKeySequence> &keys, QWidget *field = nullptr)
{
    if (field)
        onKeys(field, keys, Qt::WidgetShortcut, [button] { button->click(); });
    else
        onKeys(button, keys, Qt::WindowShortcut, [button] { button->click(); });
    button->setToolTip(tooltipWithKey(button->text(), keys.first()));
}

// Ctrl and Ctrl+Shift with letters that no standard key of Qt's takes on any desktop, and none
// of the scratch pad's editing keys (Ctrl+A, C, V, X, Z and their Shift forms); never Alt, which
// belongs to the tabs' accelerators.
const QKeySequence SortTabsKey(Qt::CTRL | Qt::SHIFT | Qt::Key_T);
const QKeySequence TabJumperKey(Qt::CTRL | Qt::Key_J);
const QKeySequence CopyPadKey(Qt::CTRL | Qt::SHIFT | Qt::Key_B);
const QKeySequence ClearPadKey(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
const QKeySequence AppendPadKey(Qt::CTRL | Qt::SHIFT | Qt::Key_P);

// A dialog's action button, and its Cancel button on Escape.
void dialogKeys(QAbstractButton *action, const QList<QKeySequence> &actionKeys, QAbstractButton *cancel)
{
    pressOnKeys(action, actionKeys);
    pressOnKeys(cancel, {EscapeKey});
}

void mainWindowKeys()
{
    Ui::TForm1 &ui = *Form1->ui;
    pressOnKeys(ui.SpeedButton1, {QKeySequence::Open});
    pressOnKeys(ui.SpeedButton6, {SortTabsKey});
    pressOnKeys(ui.SpeedButton5, {TabJumperKey});
    pressOnKeys(ui.SpeedButton2, {CopyPadKey});
    pressOnKeys(ui.SpeedButton3, {ClearPadKey});
    pressOnKeys(ui.SpeedButton4, {AppendPadKey});
    onKeys(Form1, {QKeySequence::HelpContents}, Qt::WindowShortcut, [] { ShowHelpContents(); });
    openContextMenuOnShiftF10(ui.TabControl1);
    openContextMenuOnShiftF10(ui.ListBox1);
    // Return or Space on the strip runs what a click on the tab runs.
    QObject::connect(ui.TabControl1, &TabControl::activated, Form1, [] { guarded([] { LoadCurrentSection(); }); });
}

// Return in the name goes on to the value: saving a name alone would write an empty value,
// which the key list does not show. Return in the value saves.
void addKeyKeys()
{
    Ui::TForm5 &ui = *Form5->ui;
    onKeys(ui.Edit1, returnKeys(), Qt::WidgetShortcut, [&ui] { ui.Edit2->setFocus(Qt::TabFocusReason); });
    pressOnKeys(ui.SpeedButton1, returnKeys(), ui.Edit2);
    pressOnKeys(ui.SpeedButton2, {EscapeKey});
}

} // namespace

void installWindowKeys()
{
    mainWindowKeys();
    dialogKeys(Form2->ui->SpeedButton1, returnKeys(), Form2->ui->SpeedButton2);
    addKeyKeys();
    // Return is a line break in the key lines' memo.
    dialogKeys(Form4->ui->SpeedButton1, returnKeys(Qt::ControlModifier), Form4->ui->SpeedButton2);
    onKeys(Form3, {EscapeKey}, Qt::WindowShortcut, [] { Form3->close(); });
}
