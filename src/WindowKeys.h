#pragma once

// The keyboard's way through the five windows, beside the mouse's: shortcuts for the main
// window's commands, Return and Escape in the dialogs, Shift+F10 for the context menu.
void installWindowKeys();
