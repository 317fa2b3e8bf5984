#pragma once

#include "ByteSplice.h"
#include "EmptyName.h"

#include "FileIdentity.h"
#include "FileLock.h"
#include "FileWrite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IniDocument;
class IniEdit;
struct IniChange;

// One INI file on disk, read and written section by section. The file is the only store:
// every call sees the file as it is on disk now, and every write replaces it atomically, under
// the file's lock and planned on what the file holds then.
class IniFileOnDisk
{
public:
    // Reads nothing. A write waits the lock patience at most for another writer's lock.
    explicit IniFileOnDisk(const QString &fileName, std::chrono::milliseconds lockPatience = FileLock::DefaultPatience);
    ~IniFileOnDisk();
    IniFileOnDisk(const IniFileOnDisk &) = delete;
    IniFileOnDisk &operator=(const IniFileOnDisk &) = delete;

    const QString &fileName() const { return m_fileName; }
    // Whether the last write call changed the file: false for one that changed nothing.
    bool lastWriteChanged() const { return m_lastWriteChanged; }

    // Empties strings, then lists every section once, in file order.
    void readSections(QStringList &strings) const;
    // Appends the section's key names in file order; a repeated name is listed again.
    void readSection(const QString &section, QStringList &strings) const;
    // Name-value assignment into strings, which is not emptied first (see the .cpp).
    void readSectionValues(const QString &section, QStringList &strings) const;
    QString readString(const QString &section, const QString &ident, const QString &defaultValue) const;
    bool sectionExists(const QString &section) const;

    void writeString(const QString &section, const QString &ident, const QString &value);
    // The same for a caller that reads nothing from this object afterwards: planned on a scan
    // of the file's bytes instead of its whole index, and nothing of the file is kept.
    void writeStringOnce(const QString &section, const QString &ident, const QString &value);
    // A value worked out from the key's value in the file (nothing: no such key) at the moment
    // of writing, planned again on another writer's content as every write; nothing from
    // newValue leaves the file as it is.
    using ValueUpdate = std::function<std::optional<QString>(const std::optional<QString> &)>;
    void updateString(const QString &section, const QString &ident, const ValueUpdate &newValue,
                      EmptyName emptyName = EmptyName::Nothing);
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &ident);
    // The changes, in order, as one write: all of them, or none when one is refused
    // (RefusedChange says which).
    void writeChanges(const std::vector<IniChange> &changes);
    // The same for a caller that reads nothing from this object afterwards, as WriteStringOnce.
    void writeChangesOnce(const std::vector<IniChange> &changes);

private:
    class Snapshot;
    // A change as a function of the file's content, so that it can be planned again on the
    // content another writer left. Nothing: the change changes nothing.
    using Plan = std::function<std::optional<IniEdit>(const IniDocument &)>;
    // Planned on a scan of the file as it is read, and written from the file's own runs; a
    // UTF-16 file goes through its document.
    void changeOnce(const FileWrite::ScanPlan &planOnScan, const Plan &planOnDocument);

    const Snapshot &current(FileAccess::WhenLocked whenLocked = FileAccess::WhenLocked::ReadAnyway) const;
    // The current document for a read; ReadError for text that is neither read nor written.
    const IniDocument &readable() const;
    // The document of the file's bytes, decoded when they are UTF-16; notes their kind in
    // snapshot, and why when it is refused.
    static IniDocument decoded(QByteArray bytes, Snapshot &snapshot);
    // Writes the edit of the snapshot's document in the file's own encoding.
    FileWrite::Outcome write(const IniEdit &edit) const;
    const IniDocument &documentForWrite() const;
    void change(const Plan &plan);
    void remember(const IniEdit &edit, const FileIdentity &written);

    QString m_fileName;
    // Absolute, in the file system's bytes: messages name the full path, and a later change of
    // folder moves nothing.
    std::string m_path;
    // The last parsed state of the file, used only while the file's identity is unchanged.
    mutable std::unique_ptr<Snapshot> m_snapshot;
    bool m_lastWriteChanged = false;
    std::chrono::milliseconds m_lockPatience;
};
