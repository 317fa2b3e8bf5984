#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>

class QWidget;

// Runs handler, through the error guard, when one of keys is pressed in owner's window
// (Qt::WindowShortcut) or while owner has the focus (Qt::WidgetShortcut). A shortcut takes no
// focus and changes no tab order.
void onKeys(QWidget *owner, const QList<QKeySequence> &keys, Qt::ShortcutContext context,
            std::function<void()> handler);

// Shift+F10 opens widget's context menu as the Menu key does: at the place the widget gives for
// its cursor (the current tab, the current line).
void openContextMenuOnShiftF10(QWidget *widget);

// Return and Enter (the keypad's).
QList<QKeySequence> returnKeys(Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A button's tooltip that names the key that presses it: "Save (Enter)".
QString tooltipWithKey(const QString &caption, const QKeySequence &key);
