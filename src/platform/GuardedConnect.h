#pragma once

#include "Guarded.h"

#include <QObject>

#include <functional>

// Connects a signal to an event handler that runs through the error guard, so that no
// exception crosses Qt's signal machinery.
template <typename Sender, typename Signal>
void connectGuarded(Sender *sender, Signal signal, QWidget *context, std::function<void()> handler)
{
    QObject::connect(sender, signal, context,
                     [handler = std::move(handler)] { guarded(handler); });
}
