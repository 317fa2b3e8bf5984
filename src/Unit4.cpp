/*
 * The Add Section dialog writes a section name from Edit1 and its key lines from Memo1 into the
 * open file through writeKeyLines. After Save, the dialog hides and empties both fields. The main
 * window's tabs are then rebuilt from the sections the file now lists, and control goes back to
 * the main window. Closing the dialog empties the fields without writing anything.
 */
#include "Unit4.h"
#include "ui_Unit4.h"

#include "Unit1.h"
#include "ui_Unit1.h"

#include "DialogConvention.h"
#include "FormLook.h"
#include "GuardedConnect.h"
#include "IniFiles.h"
#include "MemoLines.h"
#include "PictureSpacing.h"
#include "TextLines.h"

TForm4 *Form4 = nullptr;

TForm4::TForm4()
    : ui(std::make_unique<Ui::TForm4>())
{
    ui->setupUi(this);
    applyFormLook(this);
    setPictureSpacing(ui->SpeedButton2, 8);
    ui->Label2->setText(QStringLiteral("Keys and Values:     Format - \"Key=Value\""));
    DialogConvention::makeSecondary(this, Form1, DialogConvention::Frame::Tool);
    connectGuarded(ui->SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });
    connectGuarded(ui->SpeedButton2, &QAbstractButton::clicked, this, [this] { SpeedButton2Click(); });
}

TForm4::~TForm4() = default;

void TForm4::SpeedButton1Click()
{
    TIniFile &ini = OpenIniFile();
    writeKeyLines(ini, ui->Edit1->text(), textLines(ui->Memo1->toPlainText()));
    hide();
    ui->Edit1->clear();
    ui->Memo1->clear();
    QStringList sections;
    // Read again from the file so that the new section appears as a tab.
    ini.ReadSections(sections);
    Form1->ui->TabControl1->setTabs(sections);
    DialogConvention::giveBack(Form1);
}

void TForm4::SpeedButton2Click()
{
    close();
}

void TForm4::FormClose()
{
    ui->Edit1->clear();
    ui->Memo1->clear();
    DialogConvention::giveBack(Form1);
}
