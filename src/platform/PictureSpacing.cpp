/*
 * Makes one tool button draw its caption a chosen distance after its picture by giving it a proxy
 * style. For a text-beside-icon button with a picture, the base style paints the picture alone,
 * and the proxy then paints the caption itself at the new offset. Every other element, and every
 * other kind of tool button, goes through the base style unchanged.
 */
#include "PictureSpacing.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace {

// Qt's styles centre the picture in a box 4 pixels wider than it, and start the caption after the box.
constexpr int PictureMargin = 2;

// The application's style, except that the caption of a button with a picture beside it starts
// the given spacing after the picture.
class PictureSpacingStyle : public QProxyStyle
{
public:
    PictureSpacingStyle(int spacing, QObject *owner)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
        , m_spacing(spacing)
    {
        // Parented to the button, so it is deleted with it; QWidget::setStyle takes no ownership.
        setParent(owner);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
        if (element != CE_ToolButtonLabel || !button || button->toolButtonStyle != Qt::ToolButtonTextBesideIcon
            || button->icon.isNull()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionToolButton picture = *button;
        // With its text cleared, the base style draws only the picture.
        picture.text.clear();
        QProxyStyle::drawControl(element, &picture, painter, widget);
        drawCaption(*button, painter, widget);
    }

private:
    void drawCaption(const QStyleOptionToolButton &button, QPainter *painter, const QWidget *widget) const
    {
        QRect caption = button.rect;
        // Example: a 16-pixel picture and a spacing of 6 start the caption 2 + 16 + 6 = 24 pixels
        // into the button.
        caption.setLeft(caption.left() + PictureMargin + button.iconSize.width() + m_spacing);
        // A pressed or checked button shifts its caption by the same amount the style shifts its
        // picture.
        if (button.state & (State_Sunken | State_On))
            caption.translate(pixelMetric(PM_ButtonShiftHorizontal, &button, widget),
                              pixelMetric(PM_ButtonShiftVertical, &button, widget));
        int alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
        if (!styleHint(SH_UnderlineShortcut, &button, widget))
            alignment |= Qt::TextHideMnemonic;
        painter->setFont(button.font);
        // visualRect mirrors the caption's box in right-to-left layouts.
        drawItemText(painter, visualRect(button.direction, button.rect, caption), alignment, button.palette,
                     button.state & State_Enabled, button.text, QPalette::ButtonText);
    }

    int m_spacing;
};

} // namespace

void setPictureSpacing(QToolButton *button, int pixels)
{
    button->setStyle(new PictureSpacingStyle(pixels, button));
}
