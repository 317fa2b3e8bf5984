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
// tooltip names the key.
void pressOnKeys(QAbstractButton *button, const QList<QKeySequence> &keys, QWidget *field = nullptr)
{
    if (field)
        onKeys(field, keys, Qt::WidgetShortcut, [button] { button->click(); });
    else
        onKeys(button->window(), keys, Qt::WindowShortcut, [button] { button->click(); });
    button->setToolTip(tooltipWithKey(button->text(), keys.first()));
}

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
