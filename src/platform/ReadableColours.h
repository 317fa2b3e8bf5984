#pragma once

#include <QColor>

class QLabel;
class QPalette;

// The program's blue, for the current tab's text and the two link-like labels.
inline const QColor ProgramBlue{0, 0, 255};

// The contrast ratio of two colours as accessibility guidelines define it: 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// Whether the program's blue reads on the palette's tooltip colour: a ratio of 4.5 or more.
// A dark colour scheme fails this, and then the palette's own colours stand in.
bool blueReads(const QPalette &palette);

// Shows label in the program's blue where blue reads, else in the palette's link colour;
// follows later changes of the colour scheme.
void keepBlueLabelReadable(QLabel *label);
