#include "FastWrite.h"

#include "FileWrite.h"
#include "IniBytes.h"
#include "IniError.h"
#include "ToolFailure.h"

#include <algorithm>
#include <exception>

namespace {

// Thrown before anything is written, where the full tool must take over.
struct HandOver
{
};

bool namesTop(const std::string &section)
{
    return IniBytes::trimmed(section).empty();
}

std::optional<FileWrite::ScanPlan> editOf(const std::vector<FastRead::Set> &given)
{
    if (std::any_of(given.begin(), given.end(), [](const FastRead::Set &set) { return namesTop(set.section); }))
        return std::nullopt;
    std::vector<GivenSet> sets;
    for (const FastRead::Set &set : given)
        sets.push_back({ set.section, set.key, set.value, EmptyName::TopKeys });
    return FileWrite::setsOf(std::move(sets));
}

// The plan of the write; nothing where the full tool must make it. Only a plan of changes says
// which keys the empty name names.
std::optional<FileWrite::ScanPlan> planOf(const FastRead &read)
{
    using Command = FastRead::Command;
    if (read.command == Command::Edit)
        return editOf(read.sets);
    if (namesTop(read.section))
        return std::nullopt;
    switch (read.command) {
    case Command::Set:
        return FileWrite::setOf(read.section, read.key, read.value);
    case Command::DeleteKey:
        return FileWrite::keyDeletionOf(read.section, read.key, EmptyName::TopKeys);
    case Command::DeleteSection:
        return FileWrite::sectionDeletionOf(read.section);
    default:
        return std::nullopt; // a read
    }
}

// A plan that fails hands over: a refusal is worded by the full tool (an edit names the change
// as the user gave it), and sets into Latin-1 text are replayed there on a document.
FileWrite::ScanPlan handingOverOnFailure(FileWrite::ScanPlan plan)
{
    return [plan = std::move(plan)](WritePlanner &planner) {
        try {
            return plan(planner);
        } catch (const std::exception &) {
            throw HandOver{};
        }
    };
}

} // namespace

namespace FastWrite {

std::optional<int> write(const FastRead &read, const std::string &path)
{
    const std::optional<FileWrite::ScanPlan> plan = planOf(read);
    if (!plan)
        return std::nullopt;
    try {
        // UTF-16 text, and text that is refused, are the full tool's to plan on a document.
        const FileWrite::ScannedWrite done = FileWrite::writeOnScan(path, handingOverOnFailure(*plan),
                                                                    []() -> FileWrite::Outcome { throw HandOver{}; });
        return done.otherText ? std::nullopt : std::optional(0);
    } catch (const HandOver &) {
        return std::nullopt;
    } catch (const WriteError &error) {
        return reportFailure(error.what(), error.reason());
    } catch (const std::exception &error) {
        return reportFailure(error.what(), std::string());
    }
}

} // namespace FastWrite
