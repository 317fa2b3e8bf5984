#pragma once

struct stat;

namespace FileMetadata {

// Gives the file at to the owner, mode and extended attributes (its ACL and security labels
// among them) of the file at from, whose status is old, and removes any attribute from lacks.
// False when any of it cannot be kept: the file at to must not then replace the old one.
bool copy(int from, const struct stat &old, int to);

} // namespace FileMetadata
