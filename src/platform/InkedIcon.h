#pragma once

class QAbstractButton;
class QString;

// Gives button the SVG picture at svgPath with its ink, the dark grey #37474F, drawn in the
// palette's button text colour, and draws it again whenever the colour scheme changes: that
// grey vanishes on a dark window.
void setInkedIcon(QAbstractButton *button, const QString &svgPath);
