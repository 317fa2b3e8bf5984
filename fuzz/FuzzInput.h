#pragma once

// How every engine fuzzer reads its input. Kept in one place so that one corpus serves all
// targets and a crashing input can be read by hand.
//
//   input      = text, or text 0x00 operations   (split at the LAST zero byte; without one the
//                                                 whole input is the text and nothing is changed)
//   operations = flags change*
//   flags      : one byte, read past: it chose an index width once; kept so that the corpus
//                and the seeds keep their meaning
//   change     = kind section [key] [value]      kind % 3: 0 set (key, value), 1 erase section,
//                                                 2 delete key (key); (kind / 3) % 2: the tool's
//                                                 change, whose "" names the keys above the
//                                                 first header
//   section, key, value: a name, chosen by its first byte s:
//     s % 6 == 0, 1  an existing one: next byte i picks the i-th (modulo their number) of the
//                    document's sections, of the section's keys, or for a value the key's value;
//                    (s / 6) % 4 keeps it, upper-cases, lower-cases or pads it with " " and "\t"
//     s % 6 == 2     n = next % 8 characters, each next % Pool.size() into Pool
//     s % 6 == 3     n = next % 16 raw bytes, as UTF-8 if (s / 6) % 2 else Latin-1, then an
//                    unpaired surrogate if (s / 6) % 4 >= 2
//     s % 6 == 4     a long run: n = (next * 256 + next) % 8192 times the character Pool[next]
//     s % 6 == 5     empty
// Bytes read past the end are 0; the changes stop when the operations are used up.

#include "ByteSplice.h"
#include "IniDocument.h"
#include "IniText.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace FuzzInput {

inline const QString Pool = QStringLiteral(" \t=[];#\"'abkKAB\r\n\u00E4\u00C4\u00E9\u212A\u03A9\u00FF");

class Reader
{
public:
    Reader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool atEnd() const { return m_at >= m_size; }
    quint8 next() { return atEnd() ? 0 : m_data[m_at++]; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct Input
{
    QByteArray text;
    Reader operations;
};

inline Input split(const uint8_t *data, size_t size)
{
    size_t zero = size;
    while (zero > 0 && data[zero - 1] != 0)
        --zero;
    if (zero == 0)
        return Input{ QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), Reader(nullptr, 0) };
    Input input{ QByteArray(reinterpret_cast<const char *>(data), qsizetype(zero - 1)),
                 Reader(data + zero, size - zero) };
    input.operations.next(); // the flags byte
    return input;
}

// Qt's decoder, told to keep a leading U+FEFF: inside a name it is part of the text.
inline QString fromUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}

// existing() lists the names to choose among; only a choice among them pays for the list.
template<typename Existing>
QString name(Reader &in, const Existing &existing)
{
    const quint8 s = in.next();
    const int variant = s / 6;
    switch (s % 6) {
    case 0:
    case 1: {
        const quint8 i = in.next();
        const QStringList names = existing();
        const QString chosen = names.isEmpty() ? QString() : names[i % names.size()];
        switch (variant % 4) {
        case 1:
            return chosen.toUpper();
        case 2:
            return chosen.toLower();
        case 3:
            return QStringLiteral(" ") + chosen + QStringLiteral("\t");
        default:
            return chosen;
        }
    }
    case 2: {
        QString chars;
        for (int n = in.next() % 8; n > 0; --n)
            chars += Pool[in.next() % Pool.size()];
        return chars;
    }
    case 3: {
        QByteArray raw;
        for (int n = in.next() % 16; n > 0; --n)
            raw += char(in.next());
        QString decoded = variant % 2 ? fromUtf8(raw) : QString::fromLatin1(raw);
        if (variant % 4 >= 2)
            decoded += QChar(0xDC00);
        return decoded;
    }
    case 4: {
        const int high = in.next();
        const int count = (high * 256 + in.next()) % 8192;
        return QString(count, Pool[in.next() % Pool.size()]);
    }
    default:
        return QString();
    }
}

// One change as the operations describe it, its names chosen among what doc holds.
inline IniChange change(Reader &in, const IniDocument &doc)
{
    IniChange c;
    const quint8 k = in.next();
    c.kind = std::array{ IniChange::Kind::Set, IniChange::Kind::EraseSection, IniChange::Kind::DeleteKey }[k % 3];
    // Half the changes are the tool's, whose empty name names the keys above the first header.
    c.emptyName = (k / 3) % 2 ? EmptyName::TopKeys : EmptyName::Nothing;
    c.section = name(in, [&] { return doc.sectionNames(); });
    if (c.kind == IniChange::Kind::EraseSection)
        return c;
    c.key = name(in, [&] { return doc.keyNames(c.section, c.emptyName); });
    if (c.kind == IniChange::Kind::Set)
        c.value = name(in, [&] { return QStringList{ doc.value(c.section, c.key, c.emptyName).value_or(QString()) }; });
    return c;
}

// The largest input run, printed when the fuzzer exits: libFuzzer's own statistics lack it.
inline void noteSize(size_t size)
{
    static size_t largest = 0;
    static const bool registered = [] {
        std::atexit([] { std::fprintf(stderr, "stat::largest_input_bytes: %zu\n", largest); });
        return true;
    }();
    (void)registered;
    largest = std::max(largest, size);
}

// One change planned alone, as the single-change calls plan it.
inline std::optional<IniEdit> planOne(const IniDocument &doc, const IniChange &change)
{
    switch (change.kind) {
    case IniChange::Kind::Set:
        return doc.planValue(change.section, change.key, change.value, change.emptyName);
    case IniChange::Kind::DeleteKey:
        return doc.planDeleteKey(change.section, change.key, change.emptyName);
    case IniChange::Kind::EraseSection:
        return doc.planEraseSection(change.section);
    }
    return std::nullopt;
}

// Stops the run: what differs, and the text it differs on, percent-encoded so that line ends and
// brackets show.
[[noreturn]] inline void failure(const char *what, const QByteArray &bytes)
{
    std::fprintf(stderr, "%s\nbytes: %s\n", what, bytes.toPercentEncoding(" []=;#").constData());
    std::abort();
}

inline void check(bool ok, const char *what, const QByteArray &bytes)
{
    if (!ok)
        failure(what, bytes);
}

// The text with the splices made, as the writer makes them of a file.
inline QByteArray spliced(const QByteArray &bytes, const std::vector<ByteSplice> &splices)
{
    QByteArray out;
    for (const std::string_view piece : splicedPieces(IniText::bytesOf(bytes), splices))
        out.append(piece.data(), qsizetype(piece.size()));
    return out;
}

// A chunk size for reading a file of the text: 1 to 61 bytes by its size, but at least a 64th
// of it, so that lines and characters cross chunk ends while a long text stays quick.
inline std::size_t chunkFor(const QByteArray &text)
{
    return std::max<std::size_t>(1 + size_t(text.size()) % 61, size_t(text.size()) / 64);
}

// An in-memory file of the text, closed with the object.
struct MemoryFile
{
    explicit MemoryFile(const QByteArray &bytes)
        : fd(memfd_create("quelmark-fuzz", MFD_CLOEXEC))
    {
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            std::abort();
    }
    ~MemoryFile() { ::close(fd); }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    int fd;
};

} // namespace FuzzInput
