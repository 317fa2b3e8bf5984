/*
 * The Add Key dialog adds a key with its value to the current section. Save reads both fields,
 * hides the dialog and hands control back, writes the pair into CurrentSection, reloads the key
 * list, then empties the fields for the next use.
 */
#include "Unit5.h"
#include "ui_Unit5.h"

#include "Unit1.h"

#include "DialogConvention.h"
#include "FormLook.h"
#include "GuardedConnect.h"
#include "IniFiles.h"
#include "PictureSpacing.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5()
    : ui(std::make_unique<Ui::TForm5>())
{
    ui->setupUi(this);
    applyFormLook(this);
    setPictureSpacing(ui->SpeedButton1, 8);
    DialogConvention::makeSecondary(this, Form1, DialogConvention::Frame::Tool);
    connectGuarded(ui->SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });
    connectGuarded(ui->SpeedButton2, &QAbstractButton::clicked, this, [this] { SpeedButton2Click(); });
}

TForm5::~TForm5() = default;

void TForm5::SpeedButton1Click()
{
    const QString key = ui->Edit1->text();
    const QString value = ui->Edit2->text();
    hide();
    DialogConvention::giveBack(Form1);
    OpenIniFile().WriteString(CurrentSection, key, value);
    ReloadKeyList();
    ui->Edit1->clear();
    ui->Edit2->clear();
}

void TForm5::SpeedButton2Click()
{
    close();
}

void TForm5::FormClose()
{
    // Closing the dialog keeps what was typed; only Save empties the fields.
    hide();
    DialogConvention::giveBack(Form1);
}
