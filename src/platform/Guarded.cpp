#include "Guarded.h"

#include "ErrorBox.h"

#include <QString>

#include <exception>

// The box belongs to the application, not to the window whose handler failed: that window
// may just have been hidden.
void guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        showErrorBoxFor(error);
    }
}
