#pragma once

#include <QColor>
#include <QFont>

class QPainter;
class QRect;
class QString;

// What a tab's owner-draw handler paints with. The strip resets brush and font before each tab.
class TabCanvas
{
public:
    TabCanvas(QPainter &painter, const QColor &brushColor, const QFont &font, const QColor &fontColor);

    QColor brushColor() const { return m_brushColor; }
    void setBrushColor(const QColor &color) { m_brushColor = color; }
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &color) { m_fontColor = color; }
    const QFont &font() const { return m_font; }

    void fillRect(const QRect &rect);
    // Draws text in the canvas font and colour on an opaque background of the brush colour.
    // flags are Qt::AlignmentFlag and Qt::TextFlag values; Qt::TextShowMnemonic makes "&x"
    // underline x and "&&" draw one "&".
    void drawText(const QRect &rect, const QString &text, int flags);

private:
    QPainter &m_painter;
    QColor m_brushColor;
    QFont m_font;
    QColor m_fontColor;
};
