/*
 * The Edit Value dialog writes one key's value into the current section of the open file. Save
 * reads the value from Edit1 and the key name from Label1, hides the dialog and hands control back
 * to the main window, writes the pair, then reloads the key list. Cancel and closing the window
 * only hide it and hand control back.
 */
#include "Unit2.h"
#include "ui_Unit2.h"

#include "Unit1.h"

#include "DialogConvention.h"
#include "FittedLabel.h"
#include "FormLook.h"
#include "GuardedConnect.h"
#include "IniFiles.h"
#include "PictureSpacing.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2()
    : ui(std::make_unique<Ui::TForm2>())
{
    ui->setupUi(this);
    applyFormLook(this);
    setPictureSpacing(ui->SpeedButton1, 8);
    ui->Label1->setTextFormat(Qt::PlainText);
    // A long key name stops before Save; Save still reads the whole name from the label.
    fitLabelBefore(ui->Label1, ui->SpeedButton1, Qt::ElideRight);
    // Made a secondary window of the main window Form1, with a tool window frame.
    DialogConvention::makeSecondary(this, Form1, DialogConvention::Frame::Tool);
    connectGuarded(ui->SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });
    connectGuarded(ui->SpeedButton2, &QAbstractButton::clicked, this, [this] { SpeedButton2Click(); });
}

TForm2::~TForm2() = default;

void TForm2::SpeedButton1Click()
{
    const QString value = ui->Edit1->text();
    hide();
    DialogConvention::giveBack(Form1);
    const QString key = ui->Label1->text();
    OpenIniFile().WriteString(CurrentSection, key, value);
    // Reloading shows the value just written in the main window's key list.
    ReloadKeyList();
}

void TForm2::SpeedButton2Click()
{
    close();
}

void TForm2::FormClose()
{
    hide();
    DialogConvention::giveBack(Form1);
}
