#pragma once

#include "FileIdentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace AtomicFile {

// Replaces the file's content with the pieces, one after another: a temporary file in the same folder, flushed to disk,
// renamed over the old one, with the old file's mode and, where allowed, its owner. A symbolic
// link stays and its target is replaced. Where the folder takes no new file, the file is
// rewritten in place. Throws WriteError "Unable to write to <path>", the file left as it was.
// Returns the identity of the file now on disk.
FileIdentity write(const QString &path, const std::vector<QByteArrayView> &pieces);
// The same for one piece.
FileIdentity write(const QString &path, QByteArrayView bytes);

} // namespace AtomicFile
