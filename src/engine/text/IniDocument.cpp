#include "IniDocument.h"

#include "IniDocumentTesting.h"
#include "IniError.h"
#include "IniText.h"
#include "LargeBuffer.h"
#include "LineIndex.h"
#include "StoredSet.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

using IniBytes::Bom;
using IniIndex::NotFound;
using IniIndex::LineIndex;
using Splice = LineSplice;

namespace {

void copyBytes(char *to, const char *from, qsizetype n)
{
    if (n > 0)
        std::memmove(to, from, size_t(n));
}

qsizetype commonPrefix(const char *a, const char *b, qsizetype n)
{
    const qsizetype block = 4096;
    qsizetype at = 0;
    while (at + block <= n && std::memcmp(a + at, b + at, size_t(block)) == 0)
        at += block;
    while (at < n && a[at] == b[at])
        ++at;
    return at;
}

// Every state of every document gets a number of its own, so that an edit planned on one
// state is refused by any other, even by a new document at the same address.
quint64 nextGeneration()
{
    static std::atomic<quint64> last{ 0 };
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::unique_ptr<LineIndex> makeIndex(std::string_view bytes, bool utf8)
{
    auto index = std::make_unique<LineIndex>();
    index->parse(bytes, utf8);
    return index;
}

} // namespace


IniDocument::IniDocument()
    : IniDocument(QByteArray())
{
}

IniDocument::IniDocument(QByteArray bytes)
    : m_bytes(std::move(bytes))
    , m_index(makeIndex(IniText::bytesOf(m_bytes), IniBytes::isValidUtf8(IniText::bytesOf(m_bytes))))
    , m_generation(nextGeneration())
{
}

IniDocument::IniDocument(QByteArray bytes, bool isUtf8)
    : m_bytes(std::move(bytes))
    , m_index(makeIndex(IniText::bytesOf(m_bytes), isUtf8))
    , m_generation(nextGeneration())
{
}

IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument &&other) noexcept = default;
IniDocument &IniDocument::operator=(IniDocument &&other) noexcept = default;

IniDocument IniDocument::copy() const
{
    IniDocument c;
    c.m_bytes = m_bytes;
    c.m_index = std::make_unique<LineIndex>(m_index->clone());
    return c;
}

std::string_view IniDocument::text() const
{
    return IniText::bytesOf(m_bytes);
}

bool IniDocument::isUtf8() const
{
    return m_index->utf8;
}

QStringList IniDocument::sectionNames() const
{
    QStringList names;
    names.reserve(m_index->sectionCount());
    for (qsizetype s = 0; s < m_index->sectionCount(); ++s)
        names.append(IniText::decode(m_index->sectionName(text(), s), m_index->utf8));
    return names;
}

qsizetype IniDocument::findSection(const QString &section, EmptyName emptyName) const
{
    return m_index->findGivenSection(text(), IniText::utf8Of(section), emptyName);
}

bool IniDocument::hasSection(const QString &section, EmptyName emptyName) const
{
    return findSection(section, emptyName) != NotFound;
}

QStringList IniDocument::keyNames(const QString &section, EmptyName emptyName) const
{
    QStringList keys;
    const qsizetype sid = findSection(section, emptyName);
    if (sid == NotFound)
        return keys;
    m_index->forEachLine(sid, [&](qsizetype line) {
        if (m_index->kind(line) == IniBytes::LineKind::Key)
            keys.append(IniText::decode(m_index->keyName(text(), line), m_index->utf8));
    });
    return keys;
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key, EmptyName emptyName) const
{
    const qsizetype sid = findSection(section, emptyName);
    const auto keyName = IniText::storedName(key, m_index->utf8);
    if (sid == NotFound || !keyName)
        return std::nullopt;
    const qsizetype line = m_index->findKey(text(), sid, *keyName);
    if (line == NotFound)
        return std::nullopt;
    return IniText::decode(m_index->keyValue(text(), line), m_index->utf8);
}

bool IniDocument::appendKeyLines(const QString &section, QStringList &lines, EmptyName emptyName) const
{
    bool distinct = true;
    const qsizetype sid = findSection(section, emptyName);
    if (sid == NotFound)
        return distinct;
    qsizetype keys = 0;
    m_index->forEachLine(sid, [&](qsizetype line) { keys += m_index->kind(line) == IniBytes::LineKind::Key; });
    lines.reserve(lines.size() + keys);
    // One string per line: the bytes are joined first, then decoded once.
    std::string joined;
    m_index->forEachKeyValue(text(), sid, [&](std::string_view key, std::string_view value, bool first) {
        joined.clear();
        joined.append(key).append("=").append(value);
        lines.append(IniText::decode(joined, m_index->utf8));
        distinct &= first;
    });
    return distinct;
}

std::optional<IniDocument::Line> IniDocument::firstNamelessKey() const
{
    const qsizetype line = m_index->firstNamelessKey();
    if (line == NotFound)
        return std::nullopt;
    return Line{ line + 1, IniText::decode(m_index->lineText(text(), line), m_index->utf8) };
}

std::optional<IniEdit> IniDocument::planValue(const QString &section, const QString &key, const QString &value,
                                              EmptyName emptyName) const
{
    const std::optional<StoredSet> set = storedSet(IniText::utf8Of(section), IniText::utf8Of(key), IniText::utf8Of(value),
                                                   isUtf8(), emptyName);
    if (!set)
        return std::nullopt;
    // One set is planned as a plan of many sets is: one rule for where each line goes.
    try {
        return plan(m_index->planSets(text(), { *set }));
    } catch (const RefusedChange &refused) {
        throw RefusedWrite(refused.what());
    }
}

std::optional<IniEdit> IniDocument::planEraseSection(const QString &section) const
{
    const auto name = IniText::storedName(section, m_index->utf8);
    return plan(name ? m_index->planEraseSection(text(), *name) : std::vector<Splice>());
}

std::optional<IniEdit> IniDocument::planDeleteKey(const QString &section, const QString &key, EmptyName emptyName) const
{
    const qsizetype sid = findSection(section, emptyName);
    const auto keyName = IniText::storedName(key, m_index->utf8);
    return plan(keyName ? m_index->planDeleteKey(text(), sid, *keyName) : std::vector<Splice>());
}

std::optional<IniEdit> IniDocument::plan(std::vector<Splice> splices) const
{
    if (splices.empty())
        return std::nullopt;
    IniEdit edit;
    edit.m_document = this;
    edit.m_generation = m_generation;
    for (Splice &s : splices) {
        s.from = m_index->lineStart(s.fromLine);
        s.to = m_index->lineStart(s.toLine);
    }
    edit.m_splices = std::move(splices);
    edit.m_utf8 = checkResult(edit.pieces(), isUtf8(), size_t(m_index->bom));
    return edit;
}

void IniDocument::apply(const IniEdit &edit)
{
    if (edit.m_document != this || edit.m_generation != m_generation)
        throw std::logic_error("IniDocument::apply: the edit was planned on another state");
    const std::vector<Splice> &splices = edit.m_splices;
    const qsizetype oldSize = m_bytes.size();
    const qsizetype newSize = edit.size();
    std::vector<std::ptrdiff_t> textAt(splices.size());
    // Copies the pieces from `from` to `to` left to right, the first `kept` bytes being there
    // already. In place, nothing is overwritten before it is moved: only a lone splice grows.
    auto spliceLeftToRight = [&](char *to, const char *from, qsizetype kept) {
        qsizetype w = kept;
        qsizetype r = kept;
        for (size_t k = 0; k < splices.size(); ++k) {
            const Splice &s = splices[k];
            copyBytes(to + w, from + r, s.from - r);
            w += s.from - r;
            textAt[k] = w;
            copyBytes(to + w, s.text.data(), std::ssize(s.text));
            w += std::ssize(s.text);
            r = s.to;
        }
        copyBytes(to + w, from + r, oldSize - r);
    };
    // In place, left to right only while no splice grows, right to left only for one splice.
    const bool someSpliceGrows = std::any_of(splices.begin(), splices.end(), [](const Splice &s) {
        return std::ssize(s.text) > s.to - s.from;
    });
    if (!m_bytes.isDetached() || newSize > LargeBuffer::roomToGrow(m_bytes)
        || (splices.size() > 1 && someSpliceGrows)) {
        // Shared bytes are never written to, and a full buffer is replaced by one with a little
        // room for later edits. NOTE: not QByteArray's own growth: it would copy into small pages.
        const qsizetype room = newSize > oldSize ? newSize / 64 + 4096 : 0;
        QByteArray spliced = LargeBuffer::uninitialized(newSize + room);
        spliced.resize(newSize);
        spliceLeftToRight(spliced.data(), m_bytes.constData(), 0);
        m_bytes = std::move(spliced);
    } else if (newSize <= oldSize) {
        Q_ASSERT(!someSpliceGrows);
        char *d = m_bytes.data();
        spliceLeftToRight(d, d, splices.front().from);
        m_bytes.truncate(newSize);
    } else {
        // In place, right to left: a text that grows has one splice.
        Q_ASSERT(splices.size() == 1);
        m_bytes.resize(newSize);
        char *d = m_bytes.data();
        const Splice &s = splices.front();
        copyBytes(d + s.from + std::ssize(s.text), d + s.to, oldSize - s.to);
        copyBytes(d + s.from, s.text.data(), std::ssize(s.text));
        textAt[0] = s.from;
    }
    // No plan brings the bytes of a byte-order mark to the front: checkResult refuses it.
    Q_ASSERT(m_index->bom == (text().starts_with(Bom) ? std::ssize(Bom) : 0));
    if (!m_index->update(text(), splices, textAt, edit.m_utf8))
        m_index = makeIndex(text(), edit.m_utf8);
    m_generation = nextGeneration();
}

std::optional<IniEdit> IniDocument::planChange(const IniChange &change) const
{
    switch (change.kind) {
    case IniChange::Kind::Set:
        return planValue(change.section, change.key, change.value, change.emptyName);
    case IniChange::Kind::DeleteKey:
        return planDeleteKey(change.section, change.key, change.emptyName);
    case IniChange::Kind::EraseSection:
        return planEraseSection(change.section);
    }
    return std::nullopt;
}

void IniDocument::checkRequirements(const std::vector<IniChange> &changes) const
{
    using Requirement = IniChange::Requirement;
    for (size_t i = 0; i < changes.size(); ++i) {
        const IniChange &change = changes[i];
        if (change.required == Requirement::Nothing)
            continue;
        const bool sectionFound = hasSection(change.section, change.emptyName);
        if (!sectionFound || (change.required == Requirement::Key && !value(change.section, change.key, change.emptyName)))
            throw MissingItem(i, sectionFound);
    }
}

std::optional<IniEdit> IniDocument::planChanges(const std::vector<IniChange> &changes) const
{
    checkRequirements(changes);
    // Sets alone into UTF-8 text are planned in one pass; anything else is replayed, which
    // costs a copy of the text and a splice per change.
    const bool onlySets = std::all_of(changes.begin(), changes.end(),
                                      [](const IniChange &c) { return c.kind == IniChange::Kind::Set; });
    // One change needs no copy to replay it on: its own plan is the edit, and it stays as local
    // as its lines, so that a plan on an excerpt of a large file keeps to the excerpt.
    if (changes.size() == 1 && !onlySets) {
        try {
            return planChange(changes.front());
        } catch (const RefusedWrite &refused) {
            throw RefusedChange(0, refused.what());
        }
    }
    if (!onlySets || !isUtf8())
        return replayChanges(changes);
    const StoredSets stored = storedSets(IniText::Utf8Sets(changes).sets());
    std::vector<Splice> splices = m_index->planSets(text(), stored.sets);
    if (stored.refusedEarly)
        throw *stored.refusedEarly;
    return plan(std::move(splices));
}

// Each change planned and made on a copy, exactly as one write after another would make it.
std::optional<IniEdit> IniDocument::replayChanges(const std::vector<IniChange> &changes) const
{
    std::optional<IniDocument> work; // copied at the first change that changes anything
    for (size_t i = 0; i < changes.size(); ++i) {
        const IniDocument &now = work ? *work : *this;
        std::optional<IniEdit> edit;
        try {
            edit = now.planChange(changes[i]);
        } catch (const RefusedWrite &refused) {
            throw RefusedChange(i, refused.what());
        }
        if (!edit)
            continue;
        if (!work) {
            work = copy();
            edit->m_document = &*work;
            edit->m_generation = work->m_generation;
        }
        work->apply(*edit);
    }
    if (!work || work->m_bytes == m_bytes)
        return std::nullopt;
    return editTo(*work);
}

IniEdit IniDocument::editTo(const IniDocument &result) const
{
    const QByteArray &after = result.m_bytes;
    const qsizetype common = std::min(m_bytes.size(), after.size());
    const qsizetype prefix = commonPrefix(m_bytes.constData(), after.constData(), common);
    qsizetype suffix = 0;
    while (suffix < common - prefix && m_bytes[m_bytes.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // From the line holding the first differing byte to the first line whose line break before
    // it lies in the common end too: both are line starts in the result as well.
    const LineIndex &index = *m_index;
    qsizetype lo = 0;
    qsizetype hi = index.lineCount();
    while (lo + 1 < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        (index.lineStart(mid) <= prefix ? lo : hi) = mid;
    }
    const qsizetype from = lo;
    const qsizetype tailFrom = m_bytes.size() - suffix;
    lo = from;
    hi = index.lineCount();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (index.lineStart(mid) > tailFrom)
            hi = mid;
        else
            lo = mid + 1;
    }
    const qsizetype fromByte = index.lineStart(from);
    const qsizetype toByte = index.lineStart(lo);
    const qsizetype textSize = after.size() - (m_bytes.size() - toByte) - fromByte;
    Splice splice{ { fromByte, toByte, std::string(after.constData() + fromByte, size_t(textSize)) }, from, lo };
    IniEdit edit;
    edit.m_document = this;
    edit.m_generation = m_generation;
    edit.m_splices = { std::move(splice) };
    edit.m_utf8 = result.isUtf8();
    return edit;
}


std::optional<IniDocument> IniDocumentTesting::applied(const IniDocument &document, const std::optional<IniEdit> &edit)
{
    if (!edit)
        return std::nullopt;
    IniDocument next = document.copy();
    // The edit was planned on the document; the copy is the same state.
    IniEdit same = *edit;
    same.m_document = &next;
    same.m_generation = next.m_generation;
    next.apply(same);
    return next;
}

std::optional<IniDocument> IniDocumentTesting::withValue(const IniDocument &document, const QString &section,
                                                         const QString &key, const QString &value, EmptyName emptyName)
{
    return applied(document, document.planValue(section, key, value, emptyName));
}

std::optional<IniDocument> IniDocumentTesting::withoutSection(const IniDocument &document, const QString &section)
{
    return applied(document, document.planEraseSection(section));
}

std::optional<IniDocument> IniDocumentTesting::withoutKey(const IniDocument &document, const QString &section,
                                                          const QString &key, EmptyName emptyName)
{
    return applied(document, document.planDeleteKey(section, key, emptyName));
}

qsizetype IniDocumentTesting::memoryUsage(const IniDocument &document)
{
    return document.m_bytes.capacity() + qsizetype(sizeof(LineIndex)) + document.m_index->memoryUsage();
}

bool IniDocumentTesting::indexEquals(const IniDocument &document, const IniDocument &other)
{
    return document.m_bytes == other.m_bytes && document.m_index->equals(*other.m_index);
}
