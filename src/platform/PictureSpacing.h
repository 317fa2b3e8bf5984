#pragma once

class QToolButton;

// Puts pixels of space between a flat button's picture and its caption (picture left, caption
// beside it); Qt's own styles leave a fixed 2 pixels there.
void setPictureSpacing(QToolButton *button, int pixels);
