#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string>

// The text the error box shows: a period is added when the message's last character
// has a higher code than '.'.
QString errorBoxText(const QString &message);

// The default error box: caption "Quelmark", the stop icon, one OK button.
void showErrorBox(const QString &message);

// The box's text for an error: its message as the first line; a failed read or write adds
// why on a second line, in the user's words, and a failed append the file it is about.
QString errorBoxTextOf(const std::exception &error);
void showErrorBoxFor(const std::exception &error);

// The system's account of a failure ("No space left on device") in the user's words
// ("The disk is full."); an account not known here, as it is, as a sentence.
QString reasonInUsersWords(const std::string &reason);

// Tests see the boxes' texts here instead of a person; an empty responder brings back the real box.
using ErrorResponder = std::function<void(const QString &shownText)>;
void setErrorResponder(ErrorResponder responder);
