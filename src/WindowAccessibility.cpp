#include "WindowAccessibility.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "ui_Unit1.h"
#include "ui_Unit3.h"
#include "ui_Unit4.h"
#include "ui_Unit5.h"

#include "AccessibleRoles.h"

#include <QLabel>

void describeWindowsForAssistiveTools()
{
    AccessibleRoles::setRole(Form1, QAccessible::Window);
    for (QWidget *dialog : {static_cast<QWidget *>(Form2), static_cast<QWidget *>(Form3),
                            static_cast<QWidget *>(Form4), static_cast<QWidget *>(Form5)})
        AccessibleRoles::setRole(dialog, QAccessible::Dialog);

    Ui::TForm1 &mainWindow = *Form1->ui;
    mainWindow.TabControl1->setAccessibleName(QStringLiteral("Sections"));
    mainWindow.ListBox1->setAccessibleName(QStringLiteral("Keys"));
    mainWindow.Memo1->setAccessibleName(mainWindow.GroupBox1->title());
    Form3->ui->ListBox1->setAccessibleName(QStringLiteral("Sections"));

    // The Edit Value dialog's label is the key's name, which may hold an "&": the value field
    // is named when the dialog is filled instead (EditSelectedValue).
    Form4->ui->Label1->setBuddy(Form4->ui->Edit1);
    Form4->ui->Label2->setBuddy(Form4->ui->Memo1);
    Form5->ui->Label1->setBuddy(Form5->ui->Edit1);
    Form5->ui->Label2->setBuddy(Form5->ui->Edit2);

    AccessibleRoles::setRole(mainWindow.Image1, QAccessible::Button);
    mainWindow.Image1->setAccessibleName(mainWindow.Image1->toolTip());
    AccessibleRoles::setRole(mainWindow.Label4, QAccessible::Button);
    AccessibleRoles::setRole(mainWindow.Label3, QAccessible::Link);
}

namespace {

// Says a text once through a notification that has no size on screen: where the focus stays put,
// Qt 6.4 gives a screen reader nothing else that it speaks.
void announce(const QString &text)
{
    const QString name = QStringLiteral("sectionNotice");
    auto *notice = Form1->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly);
    if (!notice) {
        notice = new QLabel(Form1);
        notice->setObjectName(name);
        AccessibleRoles::setRole(notice, QAccessible::Notification);
        notice->setFixedSize(0, 0);
    }
    notice->hide();
    notice->setText(text);
    notice->setAccessibleName(text);
    notice->show();
}

} // namespace

void describeListedSection(const QString &section)
{
    // NOTE: set before a load moves the focus, so that a screen reader tells the focus with the
    // new description, and not the old one and then the change.
    const QString description = section.isEmpty() ? QString() : QStringLiteral("Section: ") + section;
    Form1->ui->ListBox1->setAccessibleDescription(description);
    Form1->ui->Memo1->setAccessibleDescription(description);
    if (Form1->ui->Memo1->hasFocus() && !description.isEmpty())
        announce(description);
}
