#pragma once

class QWidget;

// Keeps each child widget at its distances from the parent edges that its "anchors" property
// names ("left,top,right,bottom"; left,top when absent) as the parent is resized.
// Call once on a window after setupUi; it covers all the window's descendants.
void installAnchors(QWidget *window);
