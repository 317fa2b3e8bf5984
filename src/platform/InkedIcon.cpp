/*
 * Reads the SVG once, then lets an IconInker, owned by the button, repaint the icon in the
 * palette's button-text colour whenever the palette changes. It renders at 1x and 2x. A file that
 * cannot be read only logs a warning and leaves the button unchanged.
 */
#include "InkedIcon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

constexpr char Ink[] = "#37474F";

class IconInker : public QObject
{
public:
    IconInker(QAbstractButton *button, QByteArray svg)
        : QObject(button)
        , m_button(button)
        , m_svg(std::move(svg))
    {
        button->installEventFilter(this);
        ink();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
            ink();
        // Returning false lets the button handle the palette change as well.
        return false;
    }

private:
    void ink()
    {
        const QColor colour = m_button->palette().color(QPalette::ButtonText);
        // m_inked starts as an invalid colour, so the first call always draws; later calls skip
        // unchanged colours.
        if (colour == m_inked)
            return;
        m_inked = colour;
        QByteArray svg = m_svg;
        // A plain, case-sensitive byte replace: only that exact spelling of the ink changes.
        svg.replace(Ink, colour.name().toLatin1());
        QSvgRenderer renderer(svg);
        const QSize size = m_button->iconSize();
        QIcon icon;
        // Sharp on screens of double density as well; the disabled look is made from these.
        for (const qreal scale : {1.0, 2.0}) {
            QPixmap pixmap(size * scale);
            pixmap.setDevicePixelRatio(scale);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            // The target is in logical size; the device pixel ratio fills all pixels, e.g. 16x16
            // into 32x32.
            renderer.render(&painter, QRectF(QPointF(), QSizeF(size)));
            painter.end();
            icon.addPixmap(pixmap);
        }
        m_button->setIcon(icon);
    }

    QAbstractButton *m_button;
    QByteArray m_svg;
    QColor m_inked;
};

} // namespace

void setInkedIcon(QAbstractButton *button, const QString &svgPath)
{
    QFile file(svgPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("setInkedIcon: cannot read %s", qPrintable(svgPath));
        return;
    }
    new IconInker(button, file.readAll());
}
