#pragma once

#include "FileIdentity.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace InPlaceWrite {

// Rewrites the file open for reading and writing as fd (the one at path, of that status, holding
// oldBytes) with the pieces, keeping its inode, and so its links, owner and attributes. A copy of
// the old bytes waits in the user's cache until the new ones are on disk; once it is made, and
// before any byte changes, stillPlanned() tells whether the file is still the version the pieces
// were planned on: nothing is written, and nothing returned, where it is not. The new size is
// claimed before any old byte changes. Throws WriteError "Unable to write to <path>" with the file
// as it was, restored if need be; the reason names the recovery copy only where the file could
// not be restored.
std::optional<FileIdentity> rewrite(const std::string &path, int fd, const struct stat &status,
                                    std::string_view oldBytes, const std::vector<std::string_view> &pieces,
                                    const std::function<bool()> &stillPlanned);

} // namespace InPlaceWrite
