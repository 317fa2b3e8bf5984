#pragma once

#include <functional>

class QWidget;

// Runs handler (through the error guard) when widget is clicked with the left mouse button:
// pressed and released over it. For labels and pictures, which have no clicked signal.
void onClick(QWidget *widget, std::function<void()> handler);
