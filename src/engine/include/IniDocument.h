#pragma once

#include "EmptyName.h"
#include "IniChange.h"
#include "IniEdit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace IniIndex {
class LineIndex;
}

// One INI text: its bytes, held once, and an index of its lines and sections. Reading never
// fails. An edit is planned, then applied in place; it changes only the lines it touches.
class IniDocument
{
public:
    IniDocument();
    explicit IniDocument(QByteArray bytes);
    // Bytes whose character set is known already: whole lines of a text whose UTF-8 was checked
    // as a whole are UTF-8 exactly when that text is.
    IniDocument(QByteArray bytes, bool isUtf8);
    ~IniDocument();
    IniDocument(IniDocument &&other) noexcept;
    IniDocument &operator=(IniDocument &&other) noexcept;
    // Copies are explicit (copy()): a document may hold a large file.
    IniDocument(const IniDocument &) = delete;
    IniDocument &operator=(const IniDocument &) = delete;
    IniDocument copy() const;

    const QByteArray &bytes() const { return m_bytes; }
    // Valid UTF-8 is read and written as UTF-8; anything else byte for byte as Latin-1.
    bool isUtf8() const;

    // The reads and writes of a section take the empty name as emptyName says; the keys above
    // the first header are always there to read, even when there are none.
    QStringList sectionNames() const;
    bool hasSection(const QString &section, EmptyName emptyName = EmptyName::Nothing) const;
    QStringList keyNames(const QString &section, EmptyName emptyName = EmptyName::Nothing) const;
    std::optional<QString> value(const QString &section, const QString &key,
                                 EmptyName emptyName = EmptyName::Nothing) const;
    // Appends every key line of the section in file order as name "=" value, the value being
    // that of the name's first occurrence. Names hold no "=", so the first "=" splits each again.
    // Returns whether no name was appended twice (compared as the file compares names).
    bool appendKeyLines(const QString &section, QStringList &lines, EmptyName emptyName = EmptyName::Nothing) const;

    // The first key line below a header without a name ("[]"), which no read finds: for a
    // merge of the whole text, which must drop no key silently.
    struct Line
    {
        qsizetype number; // from 1
        QString text;
    };
    std::optional<Line> firstNamelessKey() const;

    // Each plan is empty when the text would not change, and throws RefusedWrite when the result
    // would not read back with exactly the change asked for.
    std::optional<IniEdit> planValue(const QString &section, const QString &key, const QString &value,
                                     EmptyName emptyName = EmptyName::Nothing) const;
    std::optional<IniEdit> planEraseSection(const QString &section) const;
    std::optional<IniEdit> planDeleteKey(const QString &section, const QString &key,
                                         EmptyName emptyName = EmptyName::Nothing) const;
    // Many changes as one edit: the result of making them one after another, each seeing the
    // ones before it. Checked whole before anything is written: throws RefusedChange naming
    // the first change that would be refused; MissingItem for the first whose required
    // section or key the text lacks before any change.
    std::optional<IniEdit> planChanges(const std::vector<IniChange> &changes) const;
    // Makes a change planned on this document as it is now.
    void apply(const IniEdit &edit);

private:
    friend class IniDocumentTesting;

    std::string_view text() const;
    // The section's number in the index, or -1.
    qsizetype findSection(const QString &section, EmptyName emptyName) const;
    std::optional<IniEdit> plan(std::vector<IniEdit::Splice> splices) const;
    std::optional<IniEdit> planChange(const IniChange &change) const;
    void checkRequirements(const std::vector<IniChange> &changes) const;
    std::optional<IniEdit> replayChanges(const std::vector<IniChange> &changes) const;
    // The edit that turns this document into result, as few whole lines as differ.
    IniEdit editTo(const IniDocument &result) const;

    QByteArray m_bytes;
    std::unique_ptr<IniIndex::LineIndex> m_index;
    quint64 m_generation; // of this state, unique in the process, so that a stale edit is caught
};
