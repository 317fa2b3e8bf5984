#pragma once

#include <QString>

#include <functional>

class QWidget;

// The text the error box shows: a period is added when the message's last character
// has a higher code than '.'.
QString errorBoxText(const QString &message);

// The default error box: caption "Quelmark", the stop icon, one OK button.
void showErrorBox(const QString &message);

// Runs an event handler; any std::exception it throws is shown in the error box and the
// program carries on. The only place besides TApplication::notify that catches.
void guarded(QWidget *context, const std::function<void()> &handler);

// Tests see the boxes' texts here instead of a person; an empty responder brings back the real box.
using ErrorResponder = std::function<void(const QString &shownText)>;
void setErrorResponder(ErrorResponder responder);
