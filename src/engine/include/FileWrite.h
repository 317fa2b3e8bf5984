#pragma once

#include "AtomicFile.h"
#include "ByteSplice.h"
#include "FileIdentity.h"
#include "FileLock.h"
#include "Utf16Text.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WritePlanner;

// One write of a file, made as every writer makes it: under the file's lock, planned on what the
// file holds then, and planned again each time a program that takes no lock changed the file
// under it, five times at most. Paths are the file system's bytes.
namespace FileWrite {

// One try at a write: the identity of the file written; none where nothing was left to change;
// or stale, where a program that takes no lock changed the file under it.
struct Outcome
{
    std::optional<FileIdentity> identity;
    bool stale = false;
};
// The outcome of a write planned on what was read, which writes nothing where that is stale.
Outcome ofPlanned(const std::optional<FileIdentity> &written);

// Runs attempt under the file's lock, again (told so) while it comes back stale. The identity
// of the file written, or nothing when no change was left to make. Throws WriteError "Unable to
// write to <path>": "Locked by another program" where the lock stayed held past the patience,
// "Another program kept changing the file" where every try came back stale, and the reason of
// a ReadError that an attempt threw.
std::optional<FileIdentity> underLock(const std::string &path, const std::function<Outcome(bool again)> &attempt,
                                      std::chrono::milliseconds patience = FileLock::DefaultPatience);

// A change planned on a scan of a file's 8-bit text, as splices of its bytes.
using ScanPlan = std::function<std::optional<std::vector<ByteSplice>>(WritePlanner &)>;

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
ScannedPlan planOnScan(const std::string &path, const ScanPlan &plan);

// The splices planned on the scan written, from the file's own runs, or as the new file where
// there was none; stale where the file is no longer the version planned on.
Outcome writeScanned(const std::string &path, const ScannedPlan &planned);

// The pieces of a text's UTF-8 view written in the file's own encoding: as they are, or as UTF-16
// in the byte order, planned on what was read (whose bytes count only for an 8-bit text, where
// they are the file's). Throws WriteError where the pieces are no valid UTF-8 for UTF-16.
Outcome writeInEncoding(const std::string &path, const std::vector<std::string_view> &pieces,
                        std::optional<Utf16Text::ByteOrder> utf16, const AtomicFile::ReadContent &read);

} // namespace FileWrite
