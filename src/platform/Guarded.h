#pragma once

#include <functional>

// The error guard: runs an event handler; any std::exception it throws is shown in the error
// box and the program carries on. With TApplication::notify, the only code that stops an error:
// every other catch tidies up or puts the error in other words, and throws it on.
void guarded(const std::function<void()> &handler);
