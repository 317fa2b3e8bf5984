#pragma once

class QWidget;

// Gives a window the program's look: the desktop's sans-serif font, 11 pixels high.
void applyFormLook(QWidget *form);
