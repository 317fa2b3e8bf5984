#pragma once

#include "FastRead.h"

#include <optional>
#include <string>

// A set that the front end makes itself, through the engine's one planner and writer, as the full
// tool makes it: of a named section in 8-bit text. Nothing, with nothing written, where only the
// full tool can make it: the keys above the first header, or text in UTF-16 or of a kind that is
// refused. Otherwise the exit status, any failure reported as the full tool reports it.
namespace FastWrite {

std::optional<int> set(const FastRead &read, const std::string &absolutePath);

} // namespace FastWrite
