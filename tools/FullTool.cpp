/*
 * Replaces this process with the full tool that lies in the front end's own folder; when that
 * fails, it reports why on standard error and exits with status 2.
 */
#include "FullTool.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void cannotStart(const std::string &tool, const std::string &reason)
{
    std::fprintf(stderr, "quelmark-ini: Unable to start %s (%s)\n", tool.c_str(), reason.c_str());
    std::exit(2);
}

std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink does not add a terminator, so a result that fills the buffer may be cut short and
    // is treated as ENAMETOOLONG.
    if (length < 0 || size_t(length) == sizeof path) {
        const int error = length < 0 ? errno : ENAMETOOLONG;
        cannotStart(QUELMARK_FULL_TOOL, std::string("/proc/self/exe: ") + std::strerror(error));
    }
    const std::string self(path, size_t(length));
    // The trailing '/' is kept, so the tool's name can be appended directly.
    return self.substr(0, self.rfind('/') + 1);
}

} // namespace

namespace FullTool {

void handOver(char *argv[])
{
    const std::string tool = ownFolder() + QUELMARK_FULL_TOOL;
    ::execv(tool.c_str(), argv);
    // execv returns only when it fails, with errno set.
    cannotStart(tool, std::strerror(errno));
}

} // namespace FullTool
