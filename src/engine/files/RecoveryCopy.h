#pragma once

#include "Posix.h"

#include <string>
#include <string_view>

struct stat;

// The old bytes of a file about to be rewritten in place, kept on disk in the user's cache
// folder ($XDG_CACHE_HOME or ~/.cache, subfolder quelmark; failing that a private folder in the
// temporary folder), readable by the user alone, so that a rewrite cut short by a crash loses
// nothing. Only folders of the user's own that no one else may write are used, each reached
// without following a link another user planted. A copy stays until remove(); those that
// writers of the same file left go with removeAll(), once a write of the file succeeds.
class RecoveryCopy
{
public:
    // The copy of bytes, the content of the file of that status. Check made(): errno tells why
    // no copy could be kept.
    RecoveryCopy(const std::string &fileName, const struct stat &file, std::string_view bytes);

    bool made() const { return !m_name.empty(); }
    const std::string &path() const { return m_path; }
    void remove();

    // Removes every copy of the file of that status.
    static void removeAll(const struct stat &file);

private:
    Posix::Descriptor m_folder;
    std::string m_name; // in m_folder
    std::string m_path; // as messages name it
};
