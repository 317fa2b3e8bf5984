#pragma once

#include "FastRead.h"

#include <optional>
#include <string>

// A set, an edit of sets alone or a deletion of a key or a section that the front end makes
// itself, through the engine's one planner and writer, as the full tool makes it: of named
// sections in 8-bit text. Nothing, with
// nothing written, where only the full tool can make it: the keys above the first header, text
// in UTF-16 or of a kind that is refused, an edit of Latin-1 text, and a plan that fails or is
// refused. Otherwise the exit status, a failure of the write reported as the full tool reports it.
namespace FastWrite {

std::optional<int> write(const FastRead &read, const std::string &absolutePath);

} // namespace FastWrite
