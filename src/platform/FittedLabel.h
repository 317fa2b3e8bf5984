#pragma once

#include <Qt>

class QLabel;
class QString;
class QWidget;

// Keeps a one-line label at its place, as wide as its text but no further than the next control
// on its line (a sibling). A longer text is elided on screen only: text() stays whole for the code
// that reads it back, and the accessible name, which is the text, with it; the tooltip shows it.
void fitLabelBefore(QLabel *label, QWidget *next, Qt::TextElideMode mode);

// Sizes such a label to its text again; call after each setText.
void refitLabel(QLabel *label);

// The text the label shows: its text, or that text elided to the label's width.
QString shownLabelText(const QLabel *label);
