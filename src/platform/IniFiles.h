#pragma once

#include "IniFileOnDisk.h"

#include <QString>
#include <QStringList>

#include <vector>

// One INI file as the windows read and write it, section by section, through the engine's
// IniFileOnDisk: the file is the only store, every call sees it as it is on disk now, and every
// write replaces it safely under its lock.
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName) // reads nothing
        : m_file(fileName)
    {
    }

    const QString &FileName() const { return m_file.fileName(); }

    // Empties strings, then lists every section once, in file order.
    void ReadSections(QStringList &strings) const { m_file.readSections(strings); }
    // Appends the section's key names in file order; a repeated name is listed again.
    void ReadSection(const QString &section, QStringList &strings) const { m_file.readSection(section, strings); }
    // Name-value assignment into strings, which is not emptied first.
    void ReadSectionValues(const QString &section, QStringList &strings) const
    {
        m_file.readSectionValues(section, strings);
    }
    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
    {
        return m_file.readString(section, ident, defaultValue);
    }
    bool SectionExists(const QString &section) const { return m_file.sectionExists(section); }

    void WriteString(const QString &section, const QString &ident, const QString &value)
    {
        m_file.writeString(section, ident, value);
    }
    void EraseSection(const QString &section) { m_file.eraseSection(section); }
    void DeleteKey(const QString &section, const QString &ident) { m_file.deleteKey(section, ident); }
    // The changes, in order, as one write: all of them, or none when one is refused
    // (RefusedChange says which).
    void WriteChanges(const std::vector<IniChange> &changes) { m_file.writeChanges(changes); }

private:
    IniFileOnDisk m_file;
};
