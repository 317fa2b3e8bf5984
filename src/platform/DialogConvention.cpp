#include "DialogConvention.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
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

// NOTE: asked of the native window, not the widget: the widget learns its frame only when it
// moves, and a window the window manager frames where it was asked to be never moves.
QMargins frameMargins(const QWidget *window)
{
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

QRect frameGeometry(const QWidget *window)
{
    return window->windowHandle() ? window->windowHandle()->frameGeometry() : window->frameGeometry();
}

// Puts the window's frame, of the given margins, in the middle of the main window's frame.
void centreOverFrame(QWidget *window, const QWidget *mainWindow, const QMargins &frame)
{
    const QRect main = frameGeometry(mainWindow);
    const QSize outer = window->size().grownBy(frame);
    const QPoint frameTopLeft(main.x() + (main.width() - outer.width()) / 2,
                              main.y() + (main.height() - outer.height()) / 2);
    // NOTE: move() of a window whose frame Qt does not know yet places its client area, not its frame;
    // setGeometry() always places the client area, so say where that goes.
    window->setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), window->size()));
}

// Centres a window again once the window manager has told its real frame (by its first painting),
// which may differ from the guess it was first placed with: a tool window's frame is not the main
// window's. Goes when done, or when the window is hidden first.
class FrameWatch : public QObject
{
public:
    FrameWatch(QWidget *window, QWidget *mainWindow, const QMargins &guess)
        : QObject(window)
        , m_window(window)
        , m_mainWindow(mainWindow)
        , m_guess(guess)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || m_done)
            return false;
        if (event->type() == QEvent::Hide) {
            finish();
        } else if (event->type() == QEvent::Paint || event->type() == QEvent::Move) {
            const QMargins frame = frameMargins(m_window);
            if (!frame.isNull()) {
                if (frame != m_guess)
                    centreOverFrame(m_window, m_mainWindow, frame);
                finish();
            }
        }
        return false;
    }

private:
    void finish()
    {
        m_done = true;
        deleteLater();
    }

    QWidget *m_window;
    QWidget *m_mainWindow;
    QMargins m_guess;
    bool m_done = false;
};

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
        // Before its first showing a window's frame is unknown; the main window's is a fair guess.
        const QMargins guess = frameMargins(mainWindow);
        centreOverFrame(window, mainWindow, guess);
        if (!guess.isNull())
            new FrameWatch(window, mainWindow, guess);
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
