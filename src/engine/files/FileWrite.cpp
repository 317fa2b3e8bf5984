#include "FileWrite.h"

#include "AtomicFile.h"
#include "IniError.h"
#include "Posix.h"
#include "TextEncoding.h"
#include "WritePlanner.h"

#include <string_view>
#include <system_error>

#include <unistd.h>

namespace {

bool startsAsOtherThanBytes(int fd)
{
    char first[TextEncoding::Telling];
    const ssize_t got = ::pread(fd, first, sizeof first, 0);
    return got > 0 && TextEncoding::of(std::string_view(first, size_t(got))) != TextEncoding::Kind::Bytes;
}

// A change planned on a scan of the file as it is: the splices, and the version of the file
// they hold for (none: the file is missing, and the splices are planned on an empty text). Text
// that is not 8-bit (UTF-16, or text that is refused) is not scanned: a document plans it.
struct ScannedPlan
{
    std::optional<FileIdentity> identity;
    bool notBytes = false;
    std::optional<std::vector<ByteSplice>> splices;
};

// Throws ReadError "Unable to read <path>", "Locked by another program" among the reasons.
ScannedPlan planOnScan(const std::string &path, const FileWrite::ScanPlan &plan)
{
    ScannedPlan planned;
    const std::optional<OpenFile> file = FileAccess::open(path, FileAccess::WhenLocked::Refuse);
    if (!file) {
        WritePlanner empty{ std::string_view() };
        planned.splices = plan(empty);
        return planned;
    }
    planned.identity = file->identity;
    planned.notBytes = startsAsOtherThanBytes(file->fd.get());
    if (planned.notBytes)
        return planned;
    try {
        WritePlanner planner(file->fd.get());
        planned.splices = plan(planner);
    } catch (const std::system_error &error) {
        Posix::failRead(path, error.code().value());
    }
    return planned;
}

// The splices planned on the scan written, from the file's own runs, or as the new file where
// there was none; stale where the file is no longer the version planned on.
FileWrite::Outcome writeScanned(const std::string &path, const ScannedPlan &planned)
{
    if (!planned.splices)
        return {};
    if (!planned.identity) {
        const std::vector<std::string_view> pieces = splicedPieces(std::string_view(), *planned.splices);
        return FileWrite::ofPlanned(AtomicFile::write(path, pieces, { std::string_view(), std::nullopt }));
    }
    return FileWrite::ofPlanned(AtomicFile::writeSpliced(path, *planned.splices, *planned.identity));
}

} // namespace

namespace FileWrite {

ScanPlan setOf(std::string section, std::string key, std::string value)
{
    return [=](WritePlanner &planner) { return planner.planSet(section, key, value); };
}

ScanPlan setsOf(std::vector<GivenSet> sets)
{
    return [sets = std::move(sets)](WritePlanner &planner) { return planner.planSets(sets); };
}

ScanPlan keyDeletionOf(std::string section, std::string key, EmptyName emptyName)
{
    return [=](WritePlanner &planner) { return planner.planDeleteKey(section, key, emptyName); };
}

ScanPlan sectionDeletionOf(std::string section)
{
    return [=](WritePlanner &planner) { return planner.planEraseSection(section); };
}

Outcome ofPlanned(const std::optional<FileIdentity> &written)
{
    return { written, !written };
}

std::optional<FileIdentity> underLock(const std::string &path, const std::function<Outcome(bool again)> &attempt,
                                      std::chrono::milliseconds patience)
{
    FileLock lock(path, FileLock::Access::ReadOnly, FileLock::DanglingLink::Follow, patience);
    lock.acquireForWriting();
    // Another writer may have changed the file between the plan and the lock; while the lock is
    // held, no writer that locks can, but a program that takes no lock still may.
    constexpr int MostPlans = 5;
    try {
        for (int plans = 0; plans < MostPlans; ++plans) {
            const Outcome outcome = attempt(plans > 0);
            if (!outcome.stale)
                return outcome.identity;
        }
    } catch (const ReadError &error) {
        throw WriteError("Unable to write to " + path, error.reason());
    }
    throw WriteError("Unable to write to " + path, "Another program kept changing the file");
}

ScannedWrite writeOnScan(const std::string &path, const ScanPlan &plan, const std::function<Outcome()> &onOtherText,
                         std::chrono::milliseconds patience)
{
    ScannedPlan planned;
    try {
        planned = planOnScan(path, plan);
    } catch (const ReadError &error) {
        throw WriteError("Unable to write to " + path, error.reason());
    }
    if (planned.notBytes)
        return { true, false };
    if (!planned.splices)
        return {};
    const std::optional<FileIdentity> written = underLock(path, [&](bool again) {
        if (again || FileAccess::identify(path) != planned.identity)
            planned = planOnScan(path, plan);
        return planned.notBytes ? onOtherText() : writeScanned(path, planned);
    }, patience);
    return { false, written.has_value() };
}

} // namespace FileWrite
