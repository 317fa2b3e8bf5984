#pragma once

#include "ByteSplice.h"
#include "FileIdentity.h"
#include "FileLock.h"
#include "GivenSet.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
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
// The plan of one set of a value, section, key and value given as UTF-8, as IniDocument::planValue
// plans it.
ScanPlan setOf(std::string section, std::string key, std::string value);
// The plan of sets alone, as WritePlanner::planSets plans them; the sets' text must outlive it.
ScanPlan setsOf(std::vector<GivenSet> sets);
// The plans of one removal, as IniDocument::planDeleteKey and planEraseSection plan them.
ScanPlan keyDeletionOf(std::string section, std::string key, EmptyName emptyName);
ScanPlan sectionDeletionOf(std::string section);

// What a change planned on a scan came to: whether the file changed; or, where the text before
// the lock was not 8-bit (UTF-16, or text that is refused), nothing done, for a document to plan.
struct ScannedWrite
{
    bool otherText = false;
    bool changed = false;
};

// A change planned on a scan of the file and written under its lock. It is planned first
// without the lock, so that a change that changes nothing takes no lock and creates no file, and
// planned again under it wherever the file changed since. Where the file turns to text that is
// not 8-bit under the lock, onOtherText makes the write. A missing file is planned on as empty
// and created. Throws WriteError "Unable to write to <path>", as underLock does; the reason of
// a ReadError of the first plan ("Locked by another program" among them) becomes its reason.
ScannedWrite writeOnScan(const std::string &path, const ScanPlan &plan, const std::function<Outcome()> &onOtherText,
                         std::chrono::milliseconds patience = FileLock::DefaultPatience);

} // namespace FileWrite
