#include "FileWrite.h"

#include "IniError.h"
#include "WritePlanner.h"
#include "Posix.h"
#include "TextEncoding.h"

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

} // namespace

namespace FileWrite {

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

ScannedPlan planOnScan(const std::string &path, const ScanPlan &plan)
{
    ScannedPlan planned;
    const std::optional<OpenFile> file = FileAccess::open(path, FileAccess::WhenLocked::Refuse);
    if (!file) {
        WritePlanner empty{ QByteArrayView() };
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

Outcome writeScanned(const std::string &path, const ScannedPlan &planned)
{
    if (!planned.splices)
        return {};
    if (!planned.identity) {
        const std::vector<std::string_view> pieces = splicedPieces(std::string_view(), *planned.splices);
        return ofPlanned(AtomicFile::write(path, pieces, { std::string_view(), std::nullopt }));
    }
    return ofPlanned(AtomicFile::writeSpliced(path, *planned.splices, *planned.identity));
}

Outcome writeInEncoding(const std::string &path, const std::vector<std::string_view> &pieces,
                        std::optional<Utf16Text::ByteOrder> utf16, const AtomicFile::ReadContent &read)
{
    // The bytes read are the file's own: the writer keeps them for a rewrite in place.
    if (!utf16)
        return ofPlanned(AtomicFile::write(path, pieces, read));
    // NOTE: the view keeps its UTF-8 mark in front, where no edit reaches, so the file keeps its own.
    const std::optional<QByteArray> encoded = Utf16Text::fromUtf8(pieces, *utf16);
    if (!encoded)
        throw WriteError("Unable to write to " + path, "the text is not valid UTF-8");
    const std::string_view bytes(encoded->constData(), std::size_t(encoded->size()));
    return ofPlanned(AtomicFile::write(path, { bytes }, { std::string_view(), read.identity }));
}

} // namespace FileWrite
