/*
 * Installs a filter object, owned by the widget, that watches only that widget's mouse releases
 * and runs the handler through guarded when a left-button release lands inside the widget's own
 * rectangle.
 */
#include "ClickFilter.h"

#include "Guarded.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

class ClickFilter : public QObject
{
public:
    ClickFilter(QWidget *widget, std::function<void()> handler)
        : QObject(widget)
        , m_widget(widget)
        , m_handler(std::move(handler))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && m_widget->rect().contains(mouse->position().toPoint()))
                guarded(m_handler);
        }
        // Returns false even after a click, so the widget still receives and handles the release
        // itself.
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_handler;
};

} // namespace

void onClick(QWidget *widget, std::function<void()> handler)
{
    new ClickFilter(widget, std::move(handler));
}
