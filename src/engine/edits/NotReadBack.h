#pragma once

// The reason of a refused write whose result, parsed again, would not be what was asked for:
// shared by the rules of single lines and those of the whole result.
inline constexpr const char *NotReadBack = "This change would not read back as written.";
