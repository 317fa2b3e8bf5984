#include "DialogConvention.h"

#include <QApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

const char PlacedProperty[] = "quelmarkSecondaryPlaced";
const char FocusMemoryName[] = "quelmarkFocusMemory";

// Remembers the main window's last focused control: disabling the window takes the focus
// away from it, and giving the window back should return the focus where the user left it.
class FocusMemory : public QObject
{
public:
    explicit FocusMemory(QWidget *mainWindow)
        : QObject(mainWindow)
        , m_mainWindow(mainWindow)
    {
        setObjectName(QLatin1String(FocusMemoryName));
        if (QWidget *focus = mainWindow->focusWidget())
            m_last = focus;
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (now && now != m_mainWindow && now->window() == m_mainWindow)
                m_last = now;
        });
    }

    QWidget *last() const
    {
        if (m_last && m_last->window() == m_mainWindow && m_last->isVisible() && m_last->isEnabled())
            return m_last;
        return nullptr;
    }

private:
    QWidget *m_mainWindow;
    QPointer<QWidget> m_last;
};

// NOTE: a change of window flags makes a new native window, which drops the tie; so tie again
// before every showing.
void tieToMainWindow(QWidget *window, QWidget *mainWindow)
{
    window->winId(); // makes the native windows, which the tie needs
    mainWindow->winId();
    if (window->windowHandle()->transientParent() != mainWindow->windowHandle())
        window->windowHandle()->setTransientParent(mainWindow->windowHandle());
}

FocusMemory *focusMemory(QWidget *mainWindow)
{
    return mainWindow->findChild<FocusMemory *>(QLatin1String(FocusMemoryName), Qt::FindDirectChildrenOnly);
}

} // namespace

namespace DialogConvention {

void makeSecondary(QWidget *window, QWidget *mainWindow, Frame frame)
{
    Q_ASSERT(!window->parentWidget()); // a parent would pass its disabling on

    const Qt::WindowFlags buttons = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                    | Qt::WindowCloseButtonHint;
    window->setWindowFlags((frame == Frame::Tool ? Qt::Tool : Qt::Dialog) | buttons);
    window->setFixedSize(window->size());

    tieToMainWindow(window, mainWindow);

    if (!focusMemory(mainWindow))
        new FocusMemory(mainWindow);
}

void showSecondary(QWidget *window, QWidget *mainWindow)
{
    if (!window->property(PlacedProperty).toBool()) {
        const QRect main = mainWindow->frameGeometry();
        // Before its first showing a window's frame is unknown; the main window's is a fair guess.
        QSize outer = window->frameGeometry().size();
        if (outer == window->size())
            outer += main.size() - mainWindow->size();
        window->move(main.x() + (main.width() - outer.width()) / 2, main.y() + (main.height() - outer.height()) / 2);
        window->setProperty(PlacedProperty, true);
    }
    // Later showings leave the position alone: Qt keeps where the window was when it was hidden.
    tieToMainWindow(window, mainWindow);
    window->show();
    window->raise();
    window->activateWindow();
}

void giveBack(QWidget *mainWindow)
{
    mainWindow->setEnabled(true);
    mainWindow->activateWindow();
    const FocusMemory *memory = focusMemory(mainWindow);
    QWidget *control = memory ? memory->last() : nullptr;
    (control ? control : mainWindow)->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace DialogConvention
