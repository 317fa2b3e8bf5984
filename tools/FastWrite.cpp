#include "FastWrite.h"

#include "FileIdentity.h"
#include "FileWrite.h"
#include "IniBytes.h"
#include "IniError.h"
#include "WritePlanner.h"

#include <cstdio>
#include <exception>

namespace {

// Thrown before anything is written, where the full tool must take over.
struct HandOver
{
};

// As the full tool reports a failure.
int failure(const char *message, const std::string &reason)
{
    if (reason.empty())
        std::fprintf(stderr, "quelmark-ini: %s\n", message);
    else
        std::fprintf(stderr, "quelmark-ini: %s (%s)\n", message, reason.c_str());
    return 2;
}

} // namespace

namespace FastWrite {

std::optional<int> set(const FastRead &read, const std::string &path)
{
    // Only a plan of changes says which keys the empty name names.
    if (IniBytes::trimmed(read.section).empty())
        return std::nullopt;
    const FileWrite::ScanPlan planSet = [&](WritePlanner &planner) {
        return planner.planSet(read.section, read.key, read.value);
    };
    auto plan = [&] {
        try {
            FileWrite::ScannedPlan planned = FileWrite::planOnScan(path, planSet);
            if (!planned.identity || planned.notBytes)
                throw HandOver{};
            return planned;
        } catch (const IniError &) {
            throw HandOver{};
        }
    };
    try {
        FileWrite::ScannedPlan planned = plan();
        if (!planned.splices)
            return 0;
        FileWrite::underLock(path, [&](bool again) {
            if (again || FileAccess::identify(path) != planned.identity)
                planned = plan();
            return FileWrite::writeScanned(path, planned);
        });
        return 0;
    } catch (const HandOver &) {
        return std::nullopt;
    } catch (const WriteError &error) {
        return failure(error.what(), error.reason());
    } catch (const std::exception &error) {
        return failure(error.what(), std::string());
    }
}

} // namespace FastWrite
