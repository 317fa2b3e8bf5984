#pragma once

class QString;

// The tooltip for a text that is cut off on screen: the whole text as plain text (markup in it
// is shown, not obeyed), wrapped to a readable width, and cut short when it is very long.
QString wholeTextTip(const QString &text);
