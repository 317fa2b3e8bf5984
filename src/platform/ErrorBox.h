#pragma once

#include <QString>

#include <functional>

// The text the error box shows: a period is added when the message's last character
// has a higher code than '.'.
QString errorBoxText(const QString &message);

// The default error box: caption "Quelmark", the stop icon, one OK button.
void showErrorBox(const QString &message);

// Tests see the boxes' texts here instead of a person; an empty responder brings back the real box.
using ErrorResponder = std::function<void(const QString &shownText)>;
void setErrorResponder(ErrorResponder responder);
