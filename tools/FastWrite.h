#pragma once

#include "FastRead.h"

#include <optional>
#include <string>

// A set that the front end makes itself, through the engine's one planner and writer, where it is
// plain: an existing file of 8-bit text and a named section. Nothing when only the full tool can
// make it, and then nothing was written: a text in UTF-16, a missing file, a set the rules refuse,
// a file that another program holds locked. Otherwise the exit status; a failure of the write
// itself is reported as the full tool reports it.
namespace FastWrite {

std::optional<int> set(const FastRead &read, const std::string &absolutePath);

} // namespace FastWrite
