#pragma once

#include "ByteSplice.h"
#include "FileIdentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace AtomicFile {

// Replaces the file's content with the pieces, one after another: a new file in the same folder,
// flushed to disk and renamed over the old one, with the old file's owner, mode and extended
// attributes (its ACL among them). Where these cannot all be kept, where the file has further
// hard links, or where the folder takes no new file, the file is rewritten in place instead. A
// symbolic link stays and its target is replaced, unless another user planted it in a shared
// sticky folder. A file the caller may not write, or one without any write bit, is refused.
// Throws WriteError "Unable to write to <path>", the file left as it was. Returns the identity of
// the file now on disk.
FileIdentity write(const QString &path, const std::vector<QByteArrayView> &pieces);
// The same for one piece.
FileIdentity write(const QString &path, QByteArrayView bytes);

// What the caller read of the file: all of its bytes, and the identity they were read under.
struct ReadContent
{
    QByteArrayView bytes;
    FileIdentity identity;
};

// The same, where the pieces that lie within the bytes read are copied from the old file in the
// kernel as long as it still has the identity read; where it has not, or where the kernel cannot
// copy, the pieces are written from memory. They are the truth either way.
FileIdentity write(const QString &path, const std::vector<QByteArrayView> &pieces, const ReadContent &read);

// The same, where the new content is the old file's own bytes with the splices made, which lie
// in file order within its planned size: its runs are read from it a chunk at a time as the new
// file is written, never held whole. Nothing, and the file left as it is, when the file is no
// longer the version planned on (another writer changed it, before or during the copy): the
// caller plans again on what the file holds now.
std::optional<FileIdentity> writeSpliced(const QString &path, const std::vector<ByteSplice> &splices,
                                         const FileIdentity &planned);

} // namespace AtomicFile
