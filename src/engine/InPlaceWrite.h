#pragma once

#include "FileIdentity.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace InPlaceWrite {

// Rewrites the file open for reading and writing as fd (the one at path) with the pieces, keeping
// its inode, and so its links, owner and attributes. The new size is claimed before any old byte
// changes, and a copy of the old bytes waits in the user's cache until the new ones are on disk.
// Throws WriteError "Unable to write to <path>" with the file as it was, restored if need be; a
// failure after old bytes were overwritten names the recovery copy in its reason.
FileIdentity rewrite(const QString &path, int fd, const std::vector<QByteArrayView> &pieces);

} // namespace InPlaceWrite
