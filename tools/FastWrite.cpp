#include "FastWrite.h"

#include "FileWrite.h"
#include "IniBytes.h"
#include "IniError.h"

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
    try {
        // UTF-16 text, and text that is refused, are the full tool's to plan on a document.
        const FileWrite::ScannedWrite done = FileWrite::writeOnScan(
            path, FileWrite::setOf(read.section, read.key, read.value),
            []() -> FileWrite::Outcome { throw HandOver{}; });
        return done.otherText ? std::nullopt : std::optional(0);
    } catch (const HandOver &) {
        return std::nullopt;
    } catch (const WriteError &error) {
        return failure(error.what(), error.reason());
    } catch (const std::exception &error) {
        return failure(error.what(), std::string());
    }
}

} // namespace FastWrite
