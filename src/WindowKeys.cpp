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

// key presses button; its tooltip names the key.
void pressOnKeys(QAbstractButton *button, const QList<QKeySequence> &keys)
{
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

} // namespace

void installWindowKeys()
{
    mainWindowKeys();
    dialogKeys(Form2->ui->SpeedButton1, returnKeys(), Form2->ui->SpeedButton2);
    dialogKeys(Form5->ui->SpeedButton1, returnKeys(), Form5->ui->SpeedButton2);
    // Return is a line break in the key lines' memo.
    dialogKeys(Form4->ui->SpeedButton1, returnKeys(Qt::ControlModifier), Form4->ui->SpeedButton2);
    onKeys(Form3, {EscapeKey}, Qt::WindowShortcut, [] { Form3->close(); });
}
