#include "FormLook.h"

#include <QFont>
#include <QFontDatabase>
#include <QWidget>

void applyFormLook(QWidget *form)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    form->setFont(font);
}
