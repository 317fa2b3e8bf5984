#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The old bytes of a file about to be rewritten in place, kept on disk in the user's cache
// folder ($XDG_CACHE_HOME or ~/.cache, subfolder quelmark; failing that a private folder in the
// temporary folder), readable by the user alone, so that a rewrite cut short by a crash loses
// nothing. It stays until remove().
class RecoveryCopy
{
public:
    // Check made(): errno tells why no copy could be kept.
    RecoveryCopy(const QByteArray &fileName, QByteArrayView bytes);

    bool made() const { return !m_path.isEmpty(); }
    const QByteArray &path() const { return m_path; }
    void remove();

private:
    QByteArray m_path;
};
