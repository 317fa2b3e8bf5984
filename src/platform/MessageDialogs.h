#pragma once

#include <QString>

#include <functional>

enum class MessageButtons { Ok, YesNo };
enum class MessageResult { None, Ok, Yes, No }; // None: closed by the close box

// A modal question or notice: caption "Quelmark", no icon, centred on the screen;
// "OK" alone (default and Escape) or "&Yes" / "&No" (Yes default, No on Escape). about names what
// the box is about (a section, a key) to assistive tools, as its description; the text stays as it is.
MessageResult MessageDlg(const QString &text, MessageButtons buttons, const QString &about = QString());

// Tests answer the boxes here instead of a person; an empty responder brings back the real boxes.
using MessageResponder = std::function<MessageResult(const QString &text, MessageButtons buttons)>;
void setMessageResponder(MessageResponder responder);
