// A UTF-16 file, read and written through IniFileOnDisk, against the UTF-8 engine over the same text
// transcoded by this target's own plain code. The file lives in /dev/shm where it exists, so
// that each write's flush costs nothing.
//
//   input      = text 0x00 operations              (split as FuzzInput.h tells)
//   operations = flags form change*                (flags as FuzzInput.h tells)
//   form       : bit 0 clear: UTF-16LE, set: UTF-16BE; the file is the byte-order mark, then
//                (form / 2) % 4 == 0, 1  the text (UTF-8 where valid, else Latin-1) in UTF-16
//                                 == 2   the text's bytes as they are: any code units, even a
//                                        lone surrogate or an odd length
//                                 == 3   as 0, with one surrogate unit 0xD800 + (next * 256 +
//                                        next) % 0x800 put in before the unit next % (units + 1)
//                bit 3 set: the changes go as one WriteChanges, else one call each
//   change     : as FuzzInput.h tells, at most 12, the names chosen on the UTF-8 view
//                (on the raw bytes when they are not UTF-16)
//
// Checked: Utf16Text reads valid UTF-16 as the view and refuses anything else; the file reads
// as the engine reads the view; every call is refused exactly when the engine refuses it, with
// the same message; after every call the file is the UTF-16 of the engine's result, byte for
// byte, so every untouched byte stays as it was; a file that is not valid UTF-16, or that reads
// as UTF-32 (UTF-16LE that begins with U+0000), is neither read nor written: each read and each
// change is refused with the reason, the file left as it was. Reads are compared on the file as
// given and, through the IniFileOnDisk that wrote, after the last change: each written file's bytes
// are checked, so a fresh read adds nothing.

#include "FuzzInput.h"
#include "IniDocument.h"
#include "IniError.h"
#include "IniFileOnDisk.h"
#include "TextEncoding.h"
#include "Utf16Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using FuzzInput::check;
using FuzzInput::failure;

// --- Plain UTF-16, nothing shared with Utf16Text ---------------------------------------------

QByteArray inOrder(QStringView units, bool bigEndian)
{
    QByteArray out(units.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (bigEndian)
            qToBigEndian(units[i].unicode(), out.data() + 2 * i);
        else
            qToLittleEndian(units[i].unicode(), out.data() + 2 * i);
    }
    return out;
}

QString unitsOf(const QByteArray &bytes, bool bigEndian)
{
    QString units(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < units.size(); ++i) {
        const char *at = bytes.constData() + 2 * i;
        units[i] = QChar(bigEndian ? qFromBigEndian<quint16>(at) : qFromLittleEndian<quint16>(at));
    }
    return units;
}

// Why the file is not UTF-16, as Utf16Text must say it; empty when it is.
std::string whyNotUtf16(const QByteArray &file, bool bigEndian)
{
    if (file.size() % 2 != 0)
        return "not valid UTF-16 text: an odd number of bytes";
    const QString units = unitsOf(file, bigEndian);
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (units[i].isHighSurrogate() && i + 1 < units.size() && units[i + 1].isLowSurrogate())
            ++i;
        else if (units[i].isSurrogate())
            return "not valid UTF-16 text: an unpaired surrogate at byte " + std::to_string(2 * i);
    }
    return std::string();
}

bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

QByteArray fileOf(const QByteArray &text, quint8 form, FuzzInput::Reader &in)
{
    const bool bigEndian = form & 1;
    const QByteArray mark = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    const int shape = form / 2 % 4;
    if (shape == 2)
        return mark + text;
    QString units = validUtf8(text) ? FuzzInput::fromUtf8(text) : QString::fromLatin1(text);
    if (shape == 3) {
        const int high = in.next();
        const QChar surrogate(char16_t(0xD800 + (high * 256 + in.next()) % 0x800));
        units.insert(in.next() % (units.size() + 1), surrogate);
    }
    return mark + inOrder(units, bigEndian);
}

// --- What the file reads and what a change does -----------------------------------------------

struct Reads
{
    QStringList sections;
    std::vector<QStringList> keys;
    std::vector<QStringList> values;
    bool operator==(const Reads &) const = default;
};

Reads readsOf(const IniDocument &doc)
{
    Reads r;
    r.sections = doc.sectionNames();
    for (const QString &section : r.sections) {
        r.keys.push_back(doc.keyNames(section));
        QStringList values;
        for (const QString &key : r.keys.back())
            values.append(doc.value(section, key).value_or(QStringLiteral("<missing>")));
        r.values.push_back(values);
    }
    return r;
}

Reads readsOf(const IniFileOnDisk &file)
{
    Reads r;
    file.readSections(r.sections);
    for (const QString &section : r.sections) {
        QStringList keys;
        file.readSection(section, keys);
        QStringList values;
        for (const QString &key : keys)
            values.append(file.readString(section, key, QStringLiteral("<missing>")));
        r.keys.push_back(keys);
        r.values.push_back(values);
    }
    return r;
}

bool looksUtf32(const QByteArray &file)
{
    return file.startsWith(QByteArray("\xFF\xFE\0\0", 4));
}

// Why the file is neither read nor written, as the file's calls must say it; empty when it is.
std::string whyRefused(const QByteArray &file, bool bigEndian, const char *verb)
{
    if (looksUtf32(file))
        return std::string("UTF-32 text, which Quelmark does not ") + verb;
    return whyNotUtf16(file, bigEndian);
}

// How a call ended: its exception's kind and message, or none.
struct Ending
{
    enum class Kind { Done, Refused, RefusedChange, ReadError, WriteError } kind = Kind::Done;
    std::string message;
    size_t change = 0;
    bool operator==(const Ending &) const = default;
};

// A failure as the tool prints it: the message, and its reason in brackets.
std::string withReason(const char *message, const std::string &reason)
{
    return reason.empty() ? std::string(message) : std::string(message) + " (" + reason + ')';
}

template<typename Call>
Ending endingOf(Call call)
{
    try {
        call();
    } catch (const RefusedChange &e) {
        return Ending{ Ending::Kind::RefusedChange, e.what(), e.change() };
    } catch (const RefusedWrite &e) {
        return Ending{ Ending::Kind::Refused, e.what() };
    } catch (const ReadError &e) {
        return Ending{ Ending::Kind::ReadError, withReason(e.what(), e.reason()) };
    } catch (const WriteError &e) {
        return Ending{ Ending::Kind::WriteError, withReason(e.what(), e.reason()) };
    }
    return Ending{};
}

// The plan of one change as callOne makes it.
std::optional<IniEdit> planAsCalled(const IniDocument &doc, const IniChange &change)
{
    if (change.emptyName == EmptyName::TopKeys)
        return doc.planChanges({ change });
    return FuzzInput::planOne(doc, change);
}

void callOne(IniFileOnDisk &file, const IniChange &change)
{
    // The windows' calls know no keys above the first header: the tool's change goes as a plan.
    if (change.emptyName == EmptyName::TopKeys) {
        file.writeChanges({ change });
        return;
    }
    switch (change.kind) {
    case IniChange::Kind::Set:
        file.writeString(change.section, change.key, change.value);
        break;
    case IniChange::Kind::DeleteKey:
        file.deleteKey(change.section, change.key);
        break;
    case IniChange::Kind::EraseSection:
        file.eraseSection(change.section);
        break;
    }
}

QByteArray joined(const IniEdit &edit)
{
    QByteArray bytes;
    for (const std::string_view piece : edit.pieces())
        bytes.append(piece.data(), qsizetype(piece.size()));
    return bytes;
}

// The engine's side of a file: the document IniFileOnDisk should hold and the file's expected bytes.
class Expected
{
public:
    Expected(const QByteArray &file, bool bigEndian, const QString &path)
        : m_file(file)
        , m_bigEndian(bigEndian)
        , m_notUtf16(whyNotUtf16(file, bigEndian))
        , m_notWritten(whyRefused(file, bigEndian, "write"))
        , m_unableToWrite("Unable to write to " + path.toStdString())
        , m_readEnding(Ending{ Ending::Kind::ReadError, "Unable to read " + path.toStdString() + " (" +
                                                           whyRefused(file, bigEndian, "read") + ')' })
        , m_doc(m_notUtf16.empty() ? unitsOf(file, bigEndian).toUtf8() : file)
    {
    }

    const IniDocument &doc() const { return m_doc; }
    const QByteArray &file() const { return m_file; }
    const std::string &notUtf16() const { return m_notUtf16; }
    bool refused() const { return !m_notWritten.empty(); }
    // How a read of a refused file ends.
    const Ending &readEnding() const { return m_readEnding; }

    // What the file's call should end in, the plan made on the engine's document; a written
    // edit is applied.
    template<typename Plan>
    Ending make(Plan plan)
    {
        // Before any plan: a change that would change nothing is refused too.
        if (refused())
            return Ending{ Ending::Kind::WriteError, m_unableToWrite + " (" + m_notWritten + ')' };
        std::optional<IniEdit> edit;
        try {
            edit = plan(m_doc);
        } catch (const RefusedChange &e) {
            return Ending{ Ending::Kind::RefusedChange, e.what(), e.change() };
        } catch (const RefusedWrite &e) {
            return Ending{ Ending::Kind::Refused, e.what() };
        }
        if (!edit)
            return Ending{};
        const QByteArray result = joined(*edit);
        if (!validUtf8(result))
            return Ending{ Ending::Kind::WriteError, m_unableToWrite + " (the text is not valid UTF-8)" };
        m_doc.apply(*edit);
        m_file = inOrder(FuzzInput::fromUtf8(result), m_bigEndian);
        return Ending{};
    }

private:
    QByteArray m_file;
    bool m_bigEndian;
    std::string m_notUtf16;
    std::string m_notWritten;
    std::string m_unableToWrite;
    Ending m_readEnding;
    IniDocument m_doc;
};

QString filePath()
{
    const QString folder = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return folder + QStringLiteral("/quelmark-fuzz-utf16-%1.ini").arg(::getpid());
}

QByteArray onDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failure("the file cannot be read back", QByteArray());
    return file.readAll();
}

void putOnDisk(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        failure("the file cannot be written", bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = filePath();
    static const bool removedAtExit = [] {
        std::atexit([] { QFile::remove(path); });
        return true;
    }();
    (void)removedAtExit;
    FuzzInput::noteSize(size);
    FuzzInput::Input input = FuzzInput::split(data, size);
    const quint8 form = input.operations.next();
    const bool bigEndian = form & 1;
    const QByteArray original = fileOf(input.text, form, input.operations);
    Expected expected(original, bigEndian, path);

    const Utf16Text::ByteOrder order = bigEndian ? Utf16Text::ByteOrder::BigEndian : Utf16Text::ByteOrder::LittleEndian;
    const TextEncoding::Kind kind = TextEncoding::of(std::string_view(original.constData(), size_t(original.size())));
    check(looksUtf32(original) ? kind == TextEncoding::Kind::Utf32 : Utf16Text::byteOrder(kind) == order,
          "the kind of text is not told", original);
    std::string why;
    const std::optional<QByteArray> view = Utf16Text::toUtf8(original, order, why);
    check(why == expected.notUtf16(), "UTF-16 refused for another reason", original);
    check(view.has_value() == why.empty() && (!view || *view == expected.doc().bytes()), "the UTF-8 view differs",
          original);

    putOnDisk(path, original);
    IniFileOnDisk file(path);
    if (expected.refused())
        check(endingOf([&] { readsOf(file); }) == expected.readEnding(), "the refused file is read", original);
    else
        check(readsOf(file) == readsOf(expected.doc()), "the file reads otherwise than its view", original);

    std::vector<IniChange> changes;
    while (changes.size() < 12 && !input.operations.atEnd())
        changes.push_back(FuzzInput::change(input.operations, expected.doc()));
    if (form & 8) {
        const Ending wanted = expected.make([&](const IniDocument &doc) { return doc.planChanges(changes); });
        check(endingOf([&] { file.writeChanges(changes); }) == wanted, "the changes end otherwise", original);
        check(onDisk(path) == expected.file(), "the file differs from the view's changes", original);
    } else {
        for (const IniChange &change : changes) {
            const Ending wanted = expected.make([&](const IniDocument &doc) { return planAsCalled(doc, change); });
            check(endingOf([&] { callOne(file, change); }) == wanted, "a change ends otherwise", original);
            check(onDisk(path) == expected.file(), "the file differs from the view's change", original);
        }
    }
    // A fresh read of the written bytes is the read checked above on another input.
    if (expected.file() != original)
        check(readsOf(file) == readsOf(expected.doc()), "the written file reads otherwise", original);
    return 0;
}
