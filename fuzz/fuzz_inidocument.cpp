// Random bytes and a random sequence of edits, checked against a slow, plain model of the same
// rules: line lists and linear searches, nothing shared with the engine's code. FuzzInput.h
// tells how the input becomes a text and its edits.
//
// Checked after every edit, each planned and applied in place: an edit's bytes equal the
// model's (so every line the edit does not change stays byte for byte); a written value reads
// back; refusals happen exactly where the model refuses, with the same message. After the last
// edit the index equals a fresh parse of its bytes, and every read is compared with the model,
// as on the text as given: a wrong index shows in the next edit's bytes or at the end, so
// checking it, or the reads, after every edit added nothing but time.

#include "IniDocument.h"
#include "IniDocumentTesting.h"
#include "IniError.h"

#include "FuzzInput.h"

#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using FuzzInput::check;
using FuzzInput::failure;

// --- The model -------------------------------------------------------------------------------

enum class Kind { Blank, Comment, Header, Key, Other };

// One line of the text: its bytes without the line end, and the line end exactly as found ("\n",
// "\r", "\r\n"), or empty for a last line that has none.
struct Line
{
    QByteArray text;
    QByteArray eol;
};

// The text as the model holds it; bytesOf joins bom and lines back into exactly the bytes
// parseText was given.
struct Text
{
    // Holds the three bytes EF BB BF when the text begins with them, else empty.
    QByteArray bom;
    std::vector<Line> lines;
    // Judged over all bytes, a leading mark included; false makes every name and value read as
    // Latin-1.
    bool utf8 = true;
};

// What parseLine makes of one line. name and value are trimmed bytes; valueBegin and valueEnd are
// offsets into the untrimmed line.
struct Parsed
{
    Kind kind = Kind::Blank;
    QByteArray name;
    QByteArray value; // quotes removed
    qsizetype valueBegin = 0; // where a new value goes
    qsizetype valueEnd = 0;
};

// Only space and tab count as blank; any other whitespace stays part of a name or value.
bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// Trims space and tab at both ends; an all-blank input gives an empty result.
QByteArray trim(const QByteArray &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Qt's own decoder is the judge; it must not skip a byte-order mark, which is valid UTF-8.
bool validUtf8(const QByteArray &bytes)
{
    // ConvertInitialBom keeps a leading mark as U+FEFF rather than dropping it; Stateless makes
    // each call decode on its own.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    // Only the error flag matters: one invalid sequence anywhere makes the whole text Latin-1 to
    // the model.
    return !decoder.hasError();
}

// Splits at CR, LF or CR LF. "a\r\r\nb" gives "a" with "\r", "" with "\r\n", and "b" with no line
// end; an empty input gives no lines.
Text parseText(const QByteArray &bytes)
{
    Text t;
    t.utf8 = validUtf8(bytes);
    qsizetype i = 0;
    // A mark is taken only from the very start, and only as all three bytes.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        t.bom = bytes.left(3);
        i = 3;
    }
    // Every byte lands in exactly one line text or line end, and a final line end adds no empty
    // line after it.
    while (i < bytes.size()) {
        qsizetype end = i;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        Line line{ bytes.mid(i, end - i), QByteArray() };
        if (end < bytes.size())
            line.eol = bytes.mid(end, bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
        i = end + line.eol.size();
        t.lines.push_back(line);
    }
    return t;
}

QByteArray bytesOf(const Text &t)
{
    QByteArray out = t.bom;
    for (const Line &line : t.lines)
        out += line.text + line.eol;
    return out;
}

// The order of tests decides the kind: blank after trimming, then comment, then header, then key,
// else Other.
Parsed parseLine(const QByteArray &text)
{
    Parsed p;
    const QByteArray t = trim(text);
    if (t.isEmpty())
        return p;
    if (t[0] == ';' || t[0] == '#') {
        p.kind = Kind::Comment;
        return p;
    }
    // A "[" without a later "]" is no header: "[x=1" reads as a key named "[x". The name runs to
    // the last "]", so "[a]b]" names "a]b".
    if (t[0] == '[' && t.contains(']')) {
        p.kind = Kind::Header;
        p.name = trim(t.mid(1, t.lastIndexOf(']') - 1));
        return p;
    }
    const qsizetype eq = t.indexOf('=');
    p.kind = Kind::Other;
    // No "=", or only blanks before the first one, as in "=1" or "abc", makes the line Other.
    if (eq < 0 || trim(t.left(eq)).isEmpty())
        return p;
    p.kind = Kind::Key;
    p.name = trim(t.left(eq));
    QByteArray raw = trim(t.mid(eq + 1));
    // One pair of equal quotes around the trimmed value is removed: "'x'" gives x, while a lone
    // quote or "\"a'" stays as is.
    if (raw.size() >= 2 && (raw[0] == '"' || raw[0] == '\'') && raw.back() == raw[0])
        raw = raw.mid(1, raw.size() - 2);
    p.value = raw;
    // The span is measured on the untrimmed line so that a replacement keeps indentation and
    // trailing blanks, and it includes any quotes. For "k = 1  " the first "=" is at 2, vb is 4
    // and te is 5, giving the span [4, 5).
    const qsizetype rawEq = text.indexOf('=');
    qsizetype vb = rawEq + 1;
    while (vb < text.size() && blank(text[vb]))
        ++vb;
    qsizetype te = text.size();
    while (te > 0 && blank(text[te - 1]))
        --te;
    p.valueBegin = vb;
    // The max gives an empty value an empty span at vb, so a new value is inserted there.
    p.valueEnd = std::max(vb, te);
    return p;
}

using FuzzInput::fromUtf8;

// How the whole text was judged decides how each name and value decodes.
QString decode(const QByteArray &b, bool utf8)
{
    return utf8 ? fromUtf8(b) : QString::fromLatin1(b);
}

// UTF-8 names fold by Unicode case folding; a Latin-1 text folds only A to Z, so "Ä" and "ä"
// differ there but match in a UTF-8 text.
QString fold(const QByteArray &name, bool utf8)
{
    if (utf8)
        return fromUtf8(name).toCaseFolded();
    QString s = QString::fromLatin1(name);
    for (QChar &c : s) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return s;
}

// Folds a name given as text by first encoding it as the file would hold it.
QString foldOf(const QString &name, bool utf8)
{
    return fold(utf8 ? name.toUtf8() : name.toLatin1(), utf8);
}

// The section of every line: its header's folded name, or null where nameless.
std::vector<QString> sectionOfLines(const Text &t)
{
    // Each line gets the folded name of the latest header, the header line its own. Lines before
    // any header, or after a header with an empty name such as "[ ]", get a null string, so their
    // keys belong to no section.
    std::vector<QString> of;
    QString current;
    for (const Line &line : t.lines) {
        const Parsed p = parseLine(line.text);
        if (p.kind == Kind::Header)
            current = p.name.isEmpty() ? QString() : fold(p.name, t.utf8);
        of.push_back(current);
    }
    return of;
}

// sections, keys and values run in parallel: keys lists every key line of a section, repeats
// included, and values gives, for each one, the value of that folded name's first line.
struct Model
{
    QStringList sections;
    std::vector<QStringList> keys;
    std::vector<QStringList> values; // of each listed key, its first occurrence
    bool operator==(const Model &) const = default;
};

// Headers with the same folded name share the first one's entry. "[A]\nk=1\n[a]\nK=2" gives
// sections ["A"], keys [["k", "K"]] and values [["1", "1"]].
Model modelOf(const Text &t)
{
    Model m;
    QHash<QString, qsizetype> sectionAt; // folded name -> index
    std::vector<QHash<QString, QString>> firsts; // folded key -> first value
    const std::vector<QString> of = sectionOfLines(t);
    for (size_t i = 0; i < t.lines.size(); ++i) {
        const Parsed p = parseLine(t.lines[i].text);
        if (p.kind == Kind::Header && !p.name.isEmpty() && !sectionAt.contains(fold(p.name, t.utf8))) {
            sectionAt.insert(fold(p.name, t.utf8), m.sections.size());
            m.sections.append(decode(p.name, t.utf8));
            m.keys.emplace_back();
            m.values.emplace_back();
            firsts.emplace_back();
        }
        if (p.kind != Kind::Key || of[i].isNull())
            continue;
        // A non-null section means its header was registered on an earlier line, so the lookup
        // finds it.
        const size_t s = size_t(sectionAt.value(of[i]));
        m.keys[s].append(decode(p.name, t.utf8));
        const QString key = fold(p.name, t.utf8);
        if (!firsts[s].contains(key))
            firsts[s].insert(key, decode(p.value, t.utf8));
        m.values[s].append(firsts[s].value(key));
    }
    return m;
}

// Builds the same shape from the engine's reads. "<missing>" stands for a listed key whose value
// cannot be read; the text model never yields it, so such a key shows as a difference.
Model modelOf(const IniDocument &doc)
{
    Model m;
    m.sections = doc.sectionNames();
    for (const QString &section : m.sections) {
        m.keys.push_back(doc.keyNames(section));
        QStringList values;
        for (const QString &key : m.keys.back())
            values.append(doc.value(section, key).value_or(QStringLiteral("<missing>")));
        m.values.push_back(values);
        QStringList lines;
        for (qsizetype i = 0; i < values.size(); ++i)
            lines.append(m.keys.back()[i] + u'=' + values[i]);
        QStringList appended;
        // appendKeyLines must list "key=value" for each key in order, and return true exactly when
        // no two key names fold alike.
        const bool distinct = doc.appendKeyLines(section, appended);
        check(appended == lines, "key lines differ", doc.bytes());
        QStringList folded;
        for (const QString &key : m.keys.back())
            folded.append(foldOf(key, doc.isUtf8()));
        // removeDuplicates returns how many it removed, so zero means all names are distinct.
        check(distinct == (folded.removeDuplicates() == 0), "repeated names not told", doc.bytes());
    }
    return m;
}

// The outcome of an edit: refused (with a message), no change, or the new bytes.
struct Outcome
{
    // Empty unless refused. An empty refusal with no bytes means the edit changes nothing.
    QString refusal;
    std::optional<QByteArray> bytes;
};

// The text form of trim, with the same space-and-tab rule.
QString trimmed(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.mid(b, e - b);
}

// Only CR and LF count as line breaks.
bool breaks(const QString &s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

// Gives nothing for text the file cannot hold: invalid UTF-16 in a UTF-8 file, or any character
// above U+00FF in a Latin-1 one.
std::optional<QByteArray> encode(const QString &s, bool utf8)
{
    if (utf8) {
        if (!s.isValidUtf16())
            return std::nullopt;
        return s.toUtf8();
    }
    for (const QChar c : s) {
        if (c.unicode() > 0xFF)
            return std::nullopt;
    }
    return s.toLatin1();
}

QString unstorable(const QString &s, bool utf8)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            if (!utf8)
                return QStringLiteral("This file is Latin-1 text and cannot hold the character \"%1\".").arg(s.mid(i, 2));
            ++i;
        } else if (s[i].isSurrogate()) {
            return QStringLiteral("The text contains an invalid character.");
        } else if (!utf8 && s[i].unicode() > 0xFF) {
            return QStringLiteral("This file is Latin-1 text and cannot hold the character \"%1\".").arg(s[i]);
        }
    }
    return QString();
}

Outcome refused(const char *message)
{
    return Outcome{ QString::fromUtf8(message), std::nullopt };
}

// A Latin-1 text that would turn into valid UTF-8 would change how its other lines read; the
// bytes of a byte-order mark brought to the front of a text without one would read as a mark.
Outcome finish(const Text &before, const Text &after)
{
    const QByteArray bytes = bytesOf(after);
    // A text that already has a mark keeps it, so this applies only when there was none.
    if (before.bom.isEmpty() && bytes.startsWith("\xEF\xBB\xBF"))
        return refused("This change would not read back as written.");
    // An all-ASCII result reads the same either way; only a byte of 0x80 or above past the mark
    // changes how the file reads.
    if (!before.utf8 && validUtf8(bytes)) {
        for (qsizetype i = after.bom.size(); i < bytes.size(); ++i) {
            if (quint8(bytes[i]) >= 0x80)
                return refused("This change would make the rest of this Latin-1 file read as UTF-8 text.");
        }
    }
    return Outcome{ QString(), bytes };
}

// Reparses a built key line. Reading as a header or a comment gets the engine's message; any other
// mismatch gets "GENERIC", which the driver stops on.
QString checkKeyLine(const QByteArray &line, const QByteArray &name, const QByteArray &value)
{
    const Parsed p = parseLine(line);
    if (p.kind == Kind::Header)
        return QStringLiteral("A key whose name begins with \"[\" cannot have \"]\" in its line: it would read as a section header.");
    if (p.kind == Kind::Comment)
        return QStringLiteral("A key name cannot begin with \";\" or \"#\": the line would read as a comment.");
    if (p.kind != Kind::Key || p.name != name || p.value != value)
        return QStringLiteral("GENERIC");
    return QString();
}

// The refusal text is compared with the engine's, so the order of these tests is part of the
// rules.
Outcome modelWrite(const Text &before, const QString &section, const QString &key, const QString &value)
{
    const QString s = trimmed(section);
    const QString k = trimmed(key);
    // An empty key with an empty value changes nothing, even before the section name is checked.
    if (k.isEmpty() && value.isEmpty())
        return Outcome{};
    if (breaks(s))
        return refused("A section name cannot contain a line break.");
    if (s.isEmpty())
        return refused("A section name cannot be empty.");
    if (breaks(k))
        return refused("A key name cannot contain a line break.");
    if (k.isEmpty())
        return refused("A key name cannot be empty.");
    if (k.contains(u'='))
        return refused("A key name cannot contain \"=\".");
    if (breaks(value))
        return refused("A value cannot contain a line break.");
    // Section, then key, then value: the first one that cannot be stored supplies the message.
    for (const QString *text : { &s, &k, &value }) {
        const QString reason = unstorable(*text, before.utf8);
        if (!reason.isEmpty())
            return Outcome{ reason, std::nullopt };
    }
    // unstorable found nothing in any of the three, so every surrogate is paired and every Latin-1
    // character fits, and encode yields a value.
    const QByteArray sb = *encode(s, before.utf8);
    const QByteArray kb = *encode(k, before.utf8);
    const QByteArray vb = *encode(value, before.utf8);
    // Quotes a value that begins or ends with a blank, which trimming would lose, or that already
    // looks quoted, which parsing would strip. " x" is written "\" x\"", and "'a'" as "\"'a'\"".
    const bool quote = !vb.isEmpty()
        && (blank(vb.front()) || blank(vb.back())
            || (vb.size() >= 2 && (vb[0] == '"' || vb[0] == '\'') && vb.back() == vb[0]));
    const QByteArray written = quote ? '"' + vb + '"' : vb;
    // The first line's line end is reused; "\n" is the fallback when there are no lines or the
    // first has none.
    QByteArray eol = !before.lines.empty() && !before.lines[0].eol.isEmpty() ? before.lines[0].eol
                                                                              : QByteArray("\n");
    // A lone CR would join a following LF line: a file with any LF gets CR LF instead.
    if (eol == "\r" && std::any_of(before.lines.begin(), before.lines.end(), [](const Line &l) { return l.eol.contains('\n'); }))
        eol = "\r\n";
    Text after = before;
    const std::vector<QString> of = sectionOfLines(before);
    const QString target = fold(sb, before.utf8);
    size_t header = before.lines.size();
    // The first line in the target section is its first header line.
    for (size_t i = 0; i < before.lines.size(); ++i) {
        if (of[i] == target) {
            header = i;
            break;
        }
    }
    if (header < before.lines.size()) {
        // Searches the section's lines in every block, repeated headers included, and edits only
        // the first matching key.
        for (size_t i = header; i < before.lines.size(); ++i) {
            const Parsed p = parseLine(before.lines[i].text);
            if (of[i] != target || p.kind != Kind::Key || fold(p.name, before.utf8) != fold(kb, before.utf8))
                continue;
            // The same stored value means no change, however it is quoted now.
            if (p.value == vb)
                return Outcome{};
            const QByteArray &text = before.lines[i].text;
            // Only the value span is replaced; the name, indentation and trailing blanks stay byte
            // for byte.
            const QByteArray line = text.left(p.valueBegin) + written + text.mid(p.valueEnd);
            const QString reason = checkKeyLine(line, p.name, vb);
            if (!reason.isEmpty())
                return Outcome{ reason, std::nullopt };
            after.lines[i].text = line;
            return finish(before, after);
        }
        const QByteArray line = kb + '=' + written;
        const QString reason = checkKeyLine(line, kb, vb);
        if (!reason.isEmpty())
            return Outcome{ reason, std::nullopt };
        // The new key goes after the last key or Other line of the section's first block, or right
        // after its header, so blank and comment lines at the block's end stay below it.
        size_t at = header;
        for (size_t i = header + 1; i < before.lines.size(); ++i) {
            const Parsed p = parseLine(before.lines[i].text);
            if (p.kind == Kind::Header)
                break;
            // After a value's continuation lines: the last line neither blank nor a comment.
            if (p.kind == Kind::Key || p.kind == Kind::Other)
                at = i;
        }
        // The line before might be the file's last line with no line end, and the new line would
        // then join it.
        if (after.lines[at].eol.isEmpty())
            after.lines[at].eol = eol;
        after.lines.insert(after.lines.begin() + qsizetype(at) + 1, Line{ line, eol });
        return finish(before, after);
    }
    // A missing section is appended at the end as a header line followed by the key line.
    const QByteArray head = '[' + sb + ']';
    const Parsed h = parseLine(head);
    if (h.kind != Kind::Header || h.name != sb)
        return Outcome{ QStringLiteral("GENERIC"), std::nullopt };
    const QByteArray line = kb + '=' + written;
    const QString reason = checkKeyLine(line, kb, vb);
    if (!reason.isEmpty())
        return Outcome{ reason, std::nullopt };
    // A blank line is added before the new header only after a non-blank last line, and no blank
    // line at all in an empty file.
    if (!after.lines.empty()) {
        if (after.lines.back().eol.isEmpty())
            after.lines.back().eol = eol;
        if (parseLine(after.lines.back().text).kind != Kind::Blank)
            after.lines.push_back(Line{ QByteArray(), eol });
    }
    after.lines.push_back(Line{ head, eol });
    after.lines.push_back(Line{ line, eol });
    return finish(before, after);
}

// With no key the whole section is erased; otherwise every line of that key in the section is
// deleted. An empty or unencodable name means no change, never a refusal.
Outcome modelRemove(const Text &before, const QString &section, const std::optional<QString> &key)
{
    const auto sb = encode(trimmed(section), before.utf8);
    const auto kb = key ? encode(trimmed(*key), before.utf8) : std::optional<QByteArray>(QByteArray());
    if (!sb || sb->isEmpty() || !kb || (key && kb->isEmpty()))
        return Outcome{};
    const QString target = fold(*sb, before.utf8);
    const std::vector<QString> of = sectionOfLines(before);
    std::vector<bool> remove(before.lines.size(), false);
    for (size_t i = 0; i < before.lines.size(); ++i) {
        const Parsed p = parseLine(before.lines[i].text);
        if (of[i] != target)
            continue;
        if (key) {
            remove[i] = p.kind == Kind::Key && fold(p.name, before.utf8) == fold(*kb, before.utf8);
        } else if (p.kind == Kind::Header) {
            size_t end = i + 1;
            while (end < before.lines.size() && parseLine(before.lines[end].text).kind != Kind::Header)
                ++end;
            size_t to = end;
            if (end < before.lines.size()) {
                while (to - 1 > i && (parseLine(before.lines[to - 1].text).kind == Kind::Blank
                                      || parseLine(before.lines[to - 1].text).kind == Kind::Comment))
                    --to;
            }
            for (size_t j = i; j < to; ++j)
                remove[j] = true;
        }
    }
    Text after = before;
    after.lines.clear();
    for (size_t i = 0; i < before.lines.size(); ++i) {
        if (!remove[i])
            after.lines.push_back(before.lines[i]);
    }
    // If no line matched, the edit changes nothing.
    if (after.lines.size() == before.lines.size())
        return Outcome{};
    // A lone CR that now meets an LF line would read as one CR LF with it: it gets the LF.
    for (size_t i = 0; i + 1 < after.lines.size(); ++i) {
        if (after.lines[i].eol == "\r" && after.lines[i + 1].text.isEmpty() && after.lines[i + 1].eol == "\n")
            after.lines[i].eol = "\r\n";
    }
    return finish(before, after);
}

// --- Driving the engine ----------------------------------------------------------------------

void compareWithModel(const IniDocument &doc)
{
    // The engine's reads and a fresh model parse of its current bytes must agree, appendKeyLines
    // included.
    check(modelOf(doc) == modelOf(parseText(doc.bytes())), "reads differ from the model", doc.bytes());
}

} // namespace

// Reads the document, then applies up to 12 changes, each one checked against the model.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::noteSize(size);
    FuzzInput::Input input = FuzzInput::split(data, size);
    IniDocument doc(input.text);
    // Loading must keep the bytes exactly as given, line ends and mark included.
    check(doc.bytes() == input.text, "bytes not kept", doc.bytes());
    check(doc.isUtf8() == validUtf8(doc.bytes()), "utf-8 detection differs", doc.bytes());
    compareWithModel(doc);

    bool edited = false;
    for (int step = 0; step < 12 && !input.operations.atEnd(); ++step) {
        // The change's names are drawn from what the document holds now, so later changes can hit
        // keys that earlier ones wrote.
        const IniChange change = FuzzInput::change(input.operations, doc);
        // The model works from a reparse of the current bytes, never from its own earlier results.
        const Text text = parseText(doc.bytes());
        Outcome expected;
        if (change.kind == IniChange::Kind::Set)
            expected = modelWrite(text, change.section, change.key, change.value);
        else if (change.kind == IniChange::Kind::EraseSection)
            expected = modelRemove(text, change.section, std::nullopt);
        else
            expected = modelRemove(text, change.section, change.key);
        // Every model refusal must carry one of the engine's messages.
        check(expected.refusal != QStringLiteral("GENERIC"), "the model hit a refusal without a reason", doc.bytes());

        std::optional<IniEdit> edit;
        QString refusal;
        try {
            if (change.kind == IniChange::Kind::Set)
                edit = doc.planValue(change.section, change.key, change.value);
            else if (change.kind == IniChange::Kind::EraseSection)
                edit = doc.planEraseSection(change.section);
            else
                edit = doc.planDeleteKey(change.section, change.key);
        } catch (const RefusedWrite &error) {
            refusal = QString::fromUtf8(error.what());
        }
        // Both sides must agree on whether there is a refusal and on its exact text; the text is
        // empty when neither refuses.
        check(refusal == expected.refusal, "refusals differ", doc.bytes());
        check(edit.has_value() == expected.bytes.has_value(), "change or no change differs", doc.bytes());
        if (!edit)
            continue;
        doc.apply(*edit);
        // On a mismatch, the bytes from before the edit are printed, so the failing step can be
        // run again by hand.
        check(doc.bytes() == *expected.bytes, "edited bytes differ from the model", bytesOf(text));
        if (change.kind == IniChange::Kind::Set)
            check(doc.value(change.section, change.key) == change.value, "a written value does not read back", doc.bytes());
        check(doc.isUtf8() == validUtf8(doc.bytes()), "utf-8 detection differs after an edit", doc.bytes());
        edited = true;
    }
    if (edited) {
        // Run only after an applied edit: an unedited index was already compared with the model on
        // the text as given.
        check(IniDocumentTesting::indexEquals(doc, IniDocument(doc.bytes())), "edited index differs from a fresh parse", doc.bytes());
        compareWithModel(doc);
    }
    return 0;
}
