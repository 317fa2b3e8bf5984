#pragma once

#include "ByteSplice.h"
#include "FileIdentity.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AtomicFile {

// Replaces the file's content with the pieces, one after another: a new file in the same folder,
// flushed to disk and renamed over the old one, with the old file's owner, mode and extended
// attributes (its ACL among them). A file that was not there appears only then, complete. Where
// the attributes cannot all be kept, where the file has further hard links, or where the folder
// takes no new file, the file is rewritten in place instead. Symbolic links on the path stay and
// the file they lead to is replaced, unless another user planted one in a shared sticky folder. A
// file the caller may not write, or one without any write bit, is refused. Throws WriteError
// "Unable to write to <path>", the file left as it was. Returns the identity of the file now on
// disk. The caller holds the file's lock (FileLock): a new file's staging name is then its own.
// The path is the file system's bytes.
FileIdentity write(const std::string &path, const std::vector<std::string_view> &pieces);
// The same for one piece.
FileIdentity write(const std::string &path, std::string_view bytes);

// What the caller planned on: the file's bytes, and the identity they were read under; no
// identity for a file that was not there. Bytes of another size than the identity's are taken
// for none.
struct ReadContent
{
    std::string_view bytes;
    std::optional<FileIdentity> identity;
};

// The same for pieces planned on what was read. Nothing, and the file left as it is, when the
// file is no longer the version read (a program that takes no lock changed it, before or during
// the write): the caller plans again on what the file holds now.
std::optional<FileIdentity> write(const std::string &path, const std::vector<std::string_view> &pieces,
                                  const ReadContent &read);

// The same, where the new content is the old file's own bytes with the splices made, which lie
// in file order within its planned size: its runs are read from it a chunk at a time as the new
// file is written, never held whole. Nothing, and the file left as it is, when the file is no
// longer the version planned on (another writer changed it, before or during the copy): the
// caller plans again on what the file holds now.
std::optional<FileIdentity> writeSpliced(const std::string &path, const std::vector<ByteSplice> &splices,
                                         const FileIdentity &planned);

} // namespace AtomicFile
