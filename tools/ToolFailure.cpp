/*
 * Prints a failure to standard error in the tool's one format and returns the failure exit status.
 */
#include "ToolFailure.h"

#include <cstdio>

int reportFailure(const std::string &message, const std::string &reason)
{
    if (reason.empty())
        std::fprintf(stderr, "quelmark-ini: %s\n", message.c_str());
    else
        std::fprintf(stderr, "quelmark-ini: %s (%s)\n", message.c_str(), reason.c_str());
    return 2;
}
