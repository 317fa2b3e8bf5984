/*
 * Gives a tab's owner-draw handler a painter with the tab's brush colour, font and text colour, so
 * that it can fill the tab and write on it.
 */
#include "TabCanvas.h"

#include <QPainter>
#include <QRect>
#include <QString>

TabCanvas::TabCanvas(QPainter &painter, const QColor &brushColor, const QFont &font, const QColor &fontColor)
    : m_painter(painter)
    , m_brushColor(brushColor)
    , m_font(font)
    , m_fontColor(fontColor)
{
}

void TabCanvas::fillRect(const QRect &rect)
{
    m_painter.fillRect(rect, m_brushColor);
}

void TabCanvas::drawText(const QRect &rect, const QString &text, int flags)
{
    m_painter.save();
    m_painter.setFont(m_font);
    // The background goes only behind the text's own box, not over the whole rect.
    const QRect box = m_painter.boundingRect(rect, flags, text);
    // Intersecting with rect keeps the fill inside the tab even when the text runs wider than it.
    m_painter.fillRect(box & rect, m_brushColor);
    m_painter.setPen(m_fontColor);
    m_painter.drawText(rect, flags, text);
    m_painter.restore();
}
