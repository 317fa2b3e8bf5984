#pragma once

#include <string>

// A failure as the tool reports every one, whichever of its two programs meets it:
// "quelmark-ini: MESSAGE (REASON)" on standard error, the reason left out when there is none.
// Returns the exit status of a failure, 2.
int reportFailure(const std::string &message, const std::string &reason);
