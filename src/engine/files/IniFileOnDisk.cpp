#include "IniFileOnDisk.h"

#include "AtomicFile.h"
#include "FileContents.h"
#include "FileIdentity.h"
#include "FileWrite.h"
#include "IniDocument.h"
#include "IniEdit.h"
#include "IniError.h"
#include "WritePlanner.h"
#include "IniText.h"
#include "KeyLineAssignment.h"
#include "ScannedChanges.h"
#include "Posix.h"
#include "TextEncoding.h"
#include "Utf16Text.h"


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>

// The parsed file together with the identity of the file it was read from (none: missing).
// After a write, identity is that of the written file, which holds document with pending applied.
// The document of a UTF-16 file is its UTF-8 view; that of a file it refuses is empty.
class IniFileOnDisk::Snapshot
{
public:
    std::optional<FileIdentity> identity;
    IniDocument document;
    std::optional<IniEdit> pending;
    TextEncoding::Kind encoding = TextEncoding::Kind::Bytes;
    std::optional<Utf16Text::ByteOrder> utf16;
    std::string notUtf16; // why a file with a UTF-16 mark is not valid UTF-16

    // Why the file is neither read nor written; empty when it is.
    std::string refusal(TextEncoding::Access access) const
    {
        return notUtf16.empty() ? TextEncoding::refusal(encoding, access) : notUtf16;
    }
};

IniFileOnDisk::IniFileOnDisk(const QString &fileName, std::chrono::milliseconds lockPatience)
    : m_fileName(fileName)
    , m_path(Posix::absolutePath(IniText::nativePath(fileName)))
    , m_lockPatience(lockPatience)
{
}

IniFileOnDisk::~IniFileOnDisk() = default;

const IniFileOnDisk::Snapshot &IniFileOnDisk::current(FileAccess::WhenLocked whenLocked) const
{
    // Every call looks at the file: another program's edit shows at the next read.
    const std::optional<FileIdentity> identity = FileAccess::identify(m_path);
    if (m_snapshot && m_snapshot->identity == identity) {
        if (m_snapshot->pending) {
            // Taken out while it changes: should applying throw, the next call reads the file.
            std::unique_ptr<Snapshot> taken = std::move(m_snapshot);
            taken->document.apply(*taken->pending);
            taken->pending.reset();
            m_snapshot = std::move(taken);
        }
        return *m_snapshot;
    }
    m_snapshot.reset(); // never hold two versions of a large file
    auto fresh = std::make_unique<Snapshot>();
    if (identity) {
        if (std::optional<FileContents> contents = FileAccess::read(m_path, whenLocked)) {
            fresh->identity = contents->identity;
            fresh->document = decoded(std::move(contents->bytes), *fresh);
        }
    }
    m_snapshot = std::move(fresh);
    return *m_snapshot;
}

IniDocument IniFileOnDisk::decoded(QByteArray bytes, Snapshot &snapshot)
{
    snapshot.encoding = TextEncoding::of(IniText::bytesOf(bytes));
    const std::optional<Utf16Text::ByteOrder> order = Utf16Text::byteOrder(snapshot.encoding);
    if (!order) // nothing is kept of a text that is refused
        return snapshot.encoding == TextEncoding::Kind::Bytes ? IniDocument(std::move(bytes)) : IniDocument();
    std::optional<QByteArray> view = Utf16Text::toUtf8(bytes, *order, snapshot.notUtf16);
    if (!view)
        return IniDocument();
    snapshot.utf16 = order;
    bytes = QByteArray(); // never hold both forms of a large file longer than needed
    return IniDocument(std::move(*view));
}

FileWrite::Outcome IniFileOnDisk::write(const IniEdit &edit) const
{
    // The document's bytes are the file's as read, for an 8-bit text: the writer keeps them for a
    // rewrite in place.
    const std::vector<std::string_view> pieces = edit.pieces();
    if (!m_snapshot->utf16) {
        const std::string_view read = IniText::bytesOf(m_snapshot->document.bytes());
        return FileWrite::ofPlanned(AtomicFile::write(m_path, pieces, { read, m_snapshot->identity }));
    }
    // NOTE: the view keeps its UTF-8 mark in front, where no edit reaches, so the file keeps its own.
    const std::optional<QByteArray> encoded = Utf16Text::fromUtf8(pieces, *m_snapshot->utf16);
    if (!encoded)
        throw WriteError("Unable to write to " + m_path, "the text is not valid UTF-8");
    return FileWrite::ofPlanned(AtomicFile::write(m_path, { IniText::bytesOf(*encoded) }, { {}, m_snapshot->identity }));
}

const IniDocument &IniFileOnDisk::documentForWrite() const
{
    // A write never replaces content it could not read.
    try {
        const Snapshot &snapshot = current(FileAccess::WhenLocked::Refuse);
        // Refused before any plan: even a change that changes nothing must not look done.
        if (const std::string why = snapshot.refusal(TextEncoding::Access::Write); !why.empty())
            throw WriteError("Unable to write to " + m_path, why);
        return snapshot.document;
    } catch (const ReadError &error) {
        throw WriteError("Unable to write to " + m_path, error.reason());
    }
}

void IniFileOnDisk::change(const Plan &plan)
{
    m_lastWriteChanged = false;
    // Planned first on the file as last seen: a change that changes nothing takes no lock and
    // creates no file.
    std::optional<IniEdit> edit = plan(documentForWrite());
    if (!edit)
        return;
    const std::optional<FileIdentity> written = FileWrite::underLock(m_path, [&](bool again) -> FileWrite::Outcome {
        if (again || FileAccess::identify(m_path) != m_snapshot->identity)
            edit = plan(documentForWrite());
        if (!edit)
            return {};
        return write(*edit); // in the encoding of the file as read under the lock
    }, m_lockPatience);
    if (written)
        remember(*edit, *written);
    m_lastWriteChanged = written.has_value();
}

void IniFileOnDisk::remember(const IniEdit &edit, const FileIdentity &written)
{
    // Only once the file holds the change does the snapshot take it, so that a large file is
    // neither copied nor parsed again. It takes it at the next call that finds the file
    // unchanged: a one-shot write (quelmark-ini) then never pays for it.
    m_snapshot->pending = edit;
    m_snapshot->identity = written;
}

const IniDocument &IniFileOnDisk::readable() const
{
    const Snapshot &snapshot = current();
    // An error, never an empty answer.
    if (const std::string why = snapshot.refusal(TextEncoding::Access::Read); !why.empty())
        throw ReadError("Unable to read " + m_path, why);
    return snapshot.document;
}

void IniFileOnDisk::readSections(QStringList &strings) const
{
    // Assigned, not appended: a million names are not moved one by one.
    strings = readable().sectionNames();
}

void IniFileOnDisk::readSection(const QString &section, QStringList &strings) const
{
    strings.append(readable().keyNames(section));
}

void IniFileOnDisk::readSectionValues(const QString &section, QStringList &strings) const
{
    const qsizetype given = strings.size();
    const IniDocument &document = readable();
    const bool distinct = document.appendKeyLines(section, strings);
    KeyLineAssignment::settle(strings, given, distinct, [&document] { return document.isUtf8(); });
}

QString IniFileOnDisk::readString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    return readable().value(section, ident).value_or(defaultValue);
}

bool IniFileOnDisk::sectionExists(const QString &section) const
{
    return readable().hasSection(section);
}

void IniFileOnDisk::writeString(const QString &section, const QString &ident, const QString &value)
{
    change([&](const IniDocument &document) { return document.planValue(section, ident, value); });
}

void IniFileOnDisk::writeStringOnce(const QString &section, const QString &ident, const QString &value)
{
    changeOnce(FileWrite::setOf(IniText::utf8Of(section), IniText::utf8Of(ident), IniText::utf8Of(value)),
               [&](const IniDocument &document) { return document.planValue(section, ident, value); });
}

void IniFileOnDisk::writeChangesOnce(const std::vector<IniChange> &changes)
{
    changeOnce([&](WritePlanner &planner) { return ScannedChanges::plan(planner, changes); },
               [&](const IniDocument &document) { return document.planChanges(changes); });
}

void IniFileOnDisk::changeOnce(const FileWrite::ScanPlan &planOnScan, const Plan &planOnDocument)
{
    m_lastWriteChanged = false;
    const FileWrite::ScannedWrite done = FileWrite::writeOnScan(m_path, planOnScan, [&] {
        const std::optional<IniEdit> edit = planOnDocument(documentForWrite());
        return edit ? write(*edit) : FileWrite::Outcome{};
    }, m_lockPatience);
    if (done.otherText)
        return change(planOnDocument);
    m_lastWriteChanged = done.changed;
}

void IniFileOnDisk::updateString(const QString &section, const QString &ident, const ValueUpdate &newValue,
                                 EmptyName emptyName)
{
    change([&](const IniDocument &document) -> std::optional<IniEdit> {
        const std::optional<QString> value = newValue(document.value(section, ident, emptyName));
        return value ? document.planValue(section, ident, *value, emptyName) : std::nullopt;
    });
}

void IniFileOnDisk::eraseSection(const QString &section)
{
    change([&](const IniDocument &document) { return document.planEraseSection(section); });
}

void IniFileOnDisk::deleteKey(const QString &section, const QString &ident)
{
    change([&](const IniDocument &document) { return document.planDeleteKey(section, ident); });
}

void IniFileOnDisk::writeChanges(const std::vector<IniChange> &changes)
{
    change([&](const IniDocument &document) { return document.planChanges(changes); });
}
