#pragma once

#include "ByteSplice.h"
#include "IniChange.h"

#include <optional>
#include <vector>

class WritePlanner;

// Many changes of a scanned text, planned as IniDocument::planChanges plans them, on only the lines
// they depend on: the first line, the blocks of every section they name and the last line. Sets
// alone and one removal are the planner's own, as the tool's front end plans them; a document of
// those lines plans the rest. Throws as planChanges does.
namespace ScannedChanges {

std::optional<std::vector<ByteSplice>> plan(WritePlanner &planner, const std::vector<IniChange> &changes);

} // namespace ScannedChanges
