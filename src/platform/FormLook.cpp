#include "FormLook.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

namespace {

// Liberation Sans keeps the narrow metrics that the layouts' fixed label widths were made for;
// the desktop's own sans-serif font stands in where it is missing.
QFont formFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    if (QFontInfo(font).family() != font.family())
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    return font;
}

} // namespace

void applyFormLook(QWidget *form)
{
    static const QFont font = formFont();
    form->setFont(font);
}
