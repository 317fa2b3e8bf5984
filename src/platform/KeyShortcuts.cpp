/*
 * Small keyboard helpers: shortcuts whose handlers run through the error guard, a Shift+F10 route
 * to a widget's context menu, the main and keypad Return keys, and button tooltips that name a
 * key.
 */
#include "KeyShortcuts.h"

#include "Guarded.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QShortcut>
#include <QWidget>

void onKeys(QWidget *owner, const QList<QKeySequence> &keys, Qt::ShortcutContext context,
            std::function<void()> handler)
{
    // The shortcut is a child of owner and goes with it; the connection below is also dropped once
    // owner is destroyed.
    auto *shortcut = new QShortcut(owner);
    shortcut->setKeys(keys);
    shortcut->setContext(context);
    // Holding a key down runs the handler once, not once per repeat.
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, owner,
                     [handler = std::move(handler)] { guarded(handler); });
}

void openContextMenuOnShiftF10(QWidget *widget)
{
    onKeys(widget, {QKeySequence(Qt::SHIFT | Qt::Key_F10)}, Qt::WidgetShortcut, [widget] {
        // A widget that answers ImCursorRectangle places the menu there; the tab strip answers
        // with its current tab.
        QPoint pos = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        // An item view's current line lies in its viewport.
        if (auto *view = qobject_cast<QAbstractItemView *>(widget))
            pos = view->viewport()->mapTo(widget, view->visualRect(view->currentIndex()).center());
        QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, widget->mapToGlobal(pos));
        QCoreApplication::sendEvent(widget, &event);
    });
}

QList<QKeySequence> returnKeys(Qt::KeyboardModifiers modifiers)
{
    return {QKeySequence(modifiers | Qt::Key_Return), QKeySequence(modifiers | Qt::Key_Enter)};
}

QString tooltipWithKey(const QString &caption, const QKeySequence &key)
{
    // Trimming drops stray spaces from the caption, so " Save " still gives "Save (…)", with the
    // key spelled as the platform spells it.
    return QStringLiteral("%1 (%2)").arg(caption.trimmed(), key.toString(QKeySequence::NativeText));
}
