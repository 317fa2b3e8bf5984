/*
 * Checks IniDocument, which parses INI bytes into an index of sections and keys, answers lookups
 * on it, and plans byte-level edits (IniEdit) that apply() splices into its own text. Single
 * writes go through IniDocumentTesting helpers, which return a new document, or nothing when the
 * text would not change; several changes at once go through planChanges. After an edit,
 * checkConsistent compares the document's index with a fresh parse of its bytes, and
 * oneAfterAnother and planned let a plan be compared with the same changes made singly. Refusals
 * are checked by their exact message, thrown as RefusedWrite or RefusedChange.
 */
#include "IniDocument.h"
#include "IniDocumentTesting.h"
#include "IniError.h"
#include "CaseFolding.h"
#include "IniText.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <new>
#include <optional>
#include <stdexcept>

// Messages the user reads when a write is refused; pinned here so that a change is deliberate.
namespace Refusal {
const QString emptySection = QStringLiteral("A section name cannot be empty.");
const QString sectionBreak = QStringLiteral("A section name cannot contain a line break.");
const QString emptyKey = QStringLiteral("A key name cannot be empty.");
const QString keyBreak = QStringLiteral("A key name cannot contain a line break.");
const QString keyEquals = QStringLiteral("A key name cannot contain \"=\".");
const QString valueBreak = QStringLiteral("A value cannot contain a line break.");
const QString keyComment =
    QStringLiteral("A key name cannot begin with \";\" or \"#\": the line would read as a comment.");
// A line that begins with "[" and has "]" later reads as a header, so a key line of that shape
// cannot be written.
const QString keyHeader = QStringLiteral(
    "A key whose name begins with \"[\" cannot have \"]\" in its line: it would read as a section header.");
// Given for an unpaired surrogate, which no encoding of the file can hold.
const QString invalidChar = QStringLiteral("The text contains an invalid character.");
// Given when the change would leave the bytes readable as UTF-8, so the rest of the file, written
// as Latin-1, would decode differently.
const QString becomesUtf8 = QStringLiteral("This change would make the rest of this Latin-1 file read as UTF-8 text.");
// Given when parsing the result would not give back the names written, as the byte-order mark rows
// in refusedRemoval_data show.
const QString notReadBack = QStringLiteral("This change would not read back as written.");
} // namespace Refusal

class tst_IniDocument : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void writeString_data();
    void writeString();
    void eraseSection_data();
    void eraseSection();
    void deleteKey_data();
    void deleteKey();
    void unchanged_data();
    void unchanged();
    void refusedWrite_data();
    void refusedWrite();
    void refusedRemoval_data();
    void refusedRemoval();
    void editsChain();
    void staleEditIsRejected();
    void editOfAnEarlierDocumentIsRejected();
    void noLimitsOnSize();
    void lineBreaksAtEveryOffset_data();
    void lineBreaksAtEveryOffset();
    void encodingAfterLongAscii_data();
    void encodingAfterLongAscii();
    void largeTextEditedInPlace();
    void sharedBytesStayAsTheyWere_data();
    void sharedBytesStayAsTheyWere();
    void craftedNamesDoNotShareAHash();
    void manyChanges_data();
    void manyChanges();
    void manyChangesRefusedWhole_data();
    void manyChangesRefusedWhole();
    void manyChangesMatchOneAfterAnother();
    void topKeys_data();
    void topKeys();

private:
    // An edited document must be indistinguishable from parsing its bytes afresh.
    static void checkConsistent(const IniDocument &doc);
};

// QByteArray(const char *) stops at the first NUL byte, so the row with NUL bytes builds its array
// with an explicit length instead.
static QByteArray u8(const char *text)
{
    return QByteArray(text);
}

using Changes = std::vector<IniChange>;
// The metatype declarations let IniChange and lists of them be QTest data columns.
Q_DECLARE_METATYPE(IniChange)
Q_DECLARE_METATYPE(Changes)

namespace Change {
IniChange set(const QString &section, const QString &key, const QString &value)
{
    // The fields left out keep the defaults of IniChange, which topKeys shows do not reach the
    // keys above the first header.
    return { IniChange::Kind::Set, section, key, value };
}

IniChange deleteKey(const QString &section, const QString &key)
{
    return { IniChange::Kind::DeleteKey, section, key, QString() };
}

IniChange eraseSection(const QString &section)
{
    return { IniChange::Kind::EraseSection, section, QString(), QString() };
}

// The tool's changes: the empty name names the keys above the first header.
IniChange topSet(const QString &key, const QString &value)
{
    // EmptyName::TopKeys makes the empty section name address the keys above the first header.
    return { IniChange::Kind::Set, QString(), key, value, IniChange::Requirement::Nothing, EmptyName::TopKeys };
}

IniChange topDeleteKey(const QString &key)
{
    return { IniChange::Kind::DeleteKey, QString(), key, QString(), IniChange::Requirement::Nothing, EmptyName::TopKeys };
}
} // namespace Change

// The document after one change made as a single write; nothing when the text would not change.
static std::optional<IniDocument> changed(const IniDocument &doc, const IniChange &c)
{
    // Each kind maps to one testing helper; withoutSection takes no emptyName, so erasing goes by
    // the section name alone.
    switch (c.kind) {
    case IniChange::Kind::Set:
        return IniDocumentTesting::withValue(doc, c.section, c.key, c.value, c.emptyName);
    case IniChange::Kind::DeleteKey:
        return IniDocumentTesting::withoutKey(doc, c.section, c.key, c.emptyName);
    case IniChange::Kind::EraseSection:
        return IniDocumentTesting::withoutSection(doc, c.section);
    }
    // Reached only for a kind outside the three enumerators.
    return std::nullopt;
}

// The changes made as single writes, one after another; nothing when none changes the text.
static std::optional<IniDocument> oneAfterAnother(const IniDocument &doc, const std::vector<IniChange> &changes)
{
    // Stays empty until some change alters the text, so the result is nothing only when every
    // change was a no-op; each change works on the latest document that did change.
    std::optional<IniDocument> now;
    for (const IniChange &c : changes) {
        const IniDocument &from = now ? *now : doc;
        std::optional<IniDocument> next = changed(from, c);
        // A change that alters nothing keeps the previous document as the base for the next.
        if (next)
            now = std::move(next);
    }
    return now;
}

// The plan of all changes, made on a copy of doc.
static IniDocument planned(const IniDocument &doc, const std::vector<IniChange> &changes)
{
    // The plan is applied to a copy, so the caller's document keeps its bytes; when planChanges
    // returns nothing the copy is returned unchanged.
    IniDocument result = doc.copy();
    if (const std::optional<IniEdit> edit = result.planChanges(changes))
        result.apply(*edit);
    return result;
}

void tst_IniDocument::checkConsistent(const IniDocument &doc)
{
    // The bytes serve as the failure message; constData is terminated with NUL, so text after a
    // NUL byte in it is not shown.
    QVERIFY2(IniDocumentTesting::indexEquals(doc, IniDocument(doc.bytes())), doc.bytes().constData());
}

void tst_IniDocument::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // null: the key is missing
    QTest::addColumn<QStringList>("lines"); // appended by appendKeyLines
    QTest::addColumn<bool>("distinct"); // no key name repeats

    // Shorthand for the many rows whose only section is "a".
    const QStringList a{ "a" };
    QTest::newRow("lf endings") << u8("[a]\nk=v\n[b]\nx=1\n") << QStringList{ "a", "b" } << "b" << QStringList{ "x" }
                                << "x" << "1"
        << QStringList{ "x=1" } << true;
    QTest::newRow("crlf endings") << u8("[a]\r\nk=v\r\nj=w\r\n") << a << "a" << QStringList{ "k", "j" } << "j" << "w"
        << QStringList{ "k=v", "j=w" } << true;
    // A lone CR ends a line by itself, and the last line needs no break.
    QTest::newRow("lone cr endings") << u8("[a]\rk=v\rj=w") << a << "a" << QStringList{ "k", "j" } << "k" << "v"
        << QStringList{ "k=v", "j=w" } << true;
    // "\r\n" followed by "\r" counts as two breaks, so an empty line stands before "[b]".
    QTest::newRow("mixed endings") << u8("[a]\r\nk=1\rj=2\nl=3\r\n\r[b]") << QStringList{ "a", "b" } << "a"
                                   << QStringList{ "k", "j", "l" } << "l" << "3"
        << QStringList{ "k=1", "j=2", "l=3" } << true;
    QTest::newRow("no final line break") << u8("[a]\nk=v") << a << "a" << QStringList{ "k" } << "k" << "v"
        << QStringList{ "k=v" } << true;
    // A leading byte-order mark is not part of the first header's name.
    QTest::newRow("byte-order mark before header") << u8("\xEF\xBB\xBF[a]\nk=v\n") << a << "a" << QStringList{ "k" }
                                                   << "k" << "v"
        << QStringList{ "k=v" } << true;
    QTest::newRow("byte-order mark only") << u8("\xEF\xBB\xBF") << QStringList() << "a" << QStringList() << "k"
                                          << QString()
        << QStringList{} << true;
    QTest::newRow("empty file") << QByteArray() << QStringList() << "a" << QStringList() << "k" << QString()
        << QStringList{} << true;
    // Blanks and tabs are trimmed from section names, key names and values, but the inner blank of
    // "a b" and "v w" stays.
    QTest::newRow("blanks at both ends") << u8(" \t[ a b ]\t \n  k \t=\t v w \t\n") << QStringList{ "a b" } << "a b"
                                         << QStringList{ "k" } << "k" << "v w"
        << QStringList{ "k=v w" } << true;
    // The name runs to the last "]" on the line, so "[a]b]" names the section "a]b".
    QTest::newRow("name up to the last bracket") << u8("[a]b]\nk=v") << QStringList{ "a]b" } << "a]b"
                                                 << QStringList{ "k" } << "k" << "v"
        << QStringList{ "k=v" } << true;
    // Text after the closing bracket is ignored.
    QTest::newRow("text after the bracket") << u8("[a] ; old\nk=v") << a << "a" << QStringList{ "k" } << "k" << "v"
        << QStringList{ "k=v" } << true;
    // "[b" has neither a closing bracket nor "=", so it is neither a header nor a key and "k"
    // stays in section a.
    QTest::newRow("open bracket alone is no header") << u8("[a]\n[b\nk=v\n") << a << "a" << QStringList{ "k" } << "k"
                                                     << "v"
        << QStringList{ "k=v" } << true;
    // With "=" the line is a key whose name is "[b".
    QTest::newRow("open bracket with equals is a key") << u8("[a]\n[b=1\n") << a << "a" << QStringList{ "[b" } << "[b"
                                                       << "1"
        << QStringList{ "[b=1" } << true;
    // A ";" or "#" after leading blanks makes the whole line a comment, whatever follows.
    QTest::newRow("comments are never keys") << u8("[a]\n;k=1\n#j=2\n  ; x=3\n\t#y\nk=v") << a << "a"
                                             << QStringList{ "k" } << "j" << QString()
        << QStringList{ "k=v" } << true;
    // Only a leading ";" starts a comment; later in the line it belongs to the value.
    QTest::newRow("comment char later in a key line") << u8("[a]\nk=v ; not a comment") << a << "a"
                                                      << QStringList{ "k" } << "k" << "v ; not a comment"
        << QStringList{ "k=v ; not a comment" } << true;
    // A line without "=", or whose name is empty after trimming, is no key, so looking up the
    // empty key finds nothing.
    QTest::newRow("lines without a name are no keys") << u8("[a]\njunk\n=v\n \t= w\nk=v") << a << "a"
                                                      << QStringList{ "k" } << "" << QString()
        << QStringList{ "k=v" } << true;
    // Keys above the first header belong to no section that an empty name can reach without
    // EmptyName::TopKeys.
    QTest::newRow("lines before the first header are nameless") << u8("k=1\n[a]\nj=2") << a << "" << QStringList()
                                                                << "k" << QString()
        << QStringList{} << true;
    // "[]" and "[ \t]" have empty names after trimming; they are not listed and their keys cannot
    // be reached.
    QTest::newRow("empty section name is nameless") << u8("[]\nk=1\n[ \t]\nj=2\n[a]\nx=3") << a << "a"
                                                    << QStringList{ "x" } << "k" << QString()
        << QStringList{ "x=3" } << true;
    // Section names ignore case, so "[A]" continues "a": the first spelling is listed and keys of
    // both blocks come in file order.
    QTest::newRow("repeated sections are one") << u8("[a]\nk=1\n[b]\nx=1\n[A]\nj=2\n") << QStringList{ "a", "b" }
                                               << "A" << QStringList{ "k", "j" } << "J" << "2"
        << QStringList{ "k=1", "j=2" } << true;
    // appendKeyLines writes each occurrence with the value of the first key of that folded name,
    // so "K" reads 1, and returns false because names repeat.
    QTest::newRow("repeated keys listed, first value") << u8("[a]\nk=1\nK=2\nk=3") << a << "a"
                                                       << QStringList{ "k", "K", "k" } << "K" << "1"
        << QStringList{ "k=1", "K=1", "k=1" } << false;
    // The first "k" of section a is in its second block; the "k=2" under b does not count.
    QTest::newRow("first occurrence in a later block") << u8("[a]\nx=0\n[b]\nk=2\n[a]\nk=1\n[a]\nk=3")
                                                       << QStringList{ "a", "b" } << "a"
                                                       << QStringList{ "x", "k", "k" } << "k" << "1"
        << QStringList{ "x=0", "k=1", "k=1" } << false;
    // A matching pair of quotes around the whole value is removed, single or double.
    QTest::newRow("double quotes removed") << u8("[a]\nk=\"x y\"") << a << "a" << QStringList{ "k" } << "k" << "x y"
        << QStringList{ "k=x y" } << true;
    QTest::newRow("single quotes removed") << u8("[a]\nk='x'") << a << "a" << QStringList{ "k" } << "k" << "x"
        << QStringList{ "k=x" } << true;
    // Blanks inside the quotes survive trimming.
    QTest::newRow("quoted blanks kept") << u8("[a]\nk = \" v \" \n") << a << "a" << QStringList{ "k" } << "k"
                                        << " v "
        << QStringList{ "k= v " } << true;
    // Quotes that do not match, or a lone quote, stay as written.
    QTest::newRow("mixed quotes kept") << u8("[a]\nk=\"x'") << a << "a" << QStringList{ "k" } << "k" << "\"x'"
        << QStringList{ "k=\"x'" } << true;
    QTest::newRow("lone quote kept") << u8("[a]\nk=\"") << a << "a" << QStringList{ "k" } << "k" << "\""
        << QStringList{ "k=\"" } << true;
    QTest::newRow("empty quotes give empty") << u8("[a]\nk=\"\"") << a << "a" << QStringList{ "k" } << "k" << ""
        << QStringList{ "k=" } << true;
    // Only the outermost pair is removed.
    QTest::newRow("only the outer pair goes") << u8("[a]\nk=\"\"x\"\"") << a << "a" << QStringList{ "k" } << "k"
                                              << "\"x\""
        << QStringList{ "k=\"x\"" } << true;
    // Backslashes are literal: no escape sequences are read.
    QTest::newRow("no escapes") << u8("[a]\nk=v\\n\\") << a << "a" << QStringList{ "k" } << "k" << "v\\n\\"
        << QStringList{ "k=v\\n\\" } << true;
    QTest::newRow("first equals splits") << u8("[a]\nk = v=w") << a << "a" << QStringList{ "k" } << "k" << "v=w"
        << QStringList{ "k=v=w" } << true;
    QTest::newRow("empty value") << u8("[a]\nk=\n") << a << "a" << QStringList{ "k" } << "k" << ""
        << QStringList{ "k=" } << true;
    // Lookups of section and key fold ASCII case.
    QTest::newRow("key names ignore case") << u8("[Sec]\nName=v") << QStringList{ "Sec" } << "sEC"
                                           << QStringList{ "Name" } << "NAME" << "v"
        << QStringList{ "Name=v" } << true;
    // In a UTF-8 file names fold by Unicode case, so "äPFEL" finds "Äpfel".
    QTest::newRow("utf-8 names fold unicode") << u8("[\xC3\x84pfel]\n\xC3\x96l=1") << QStringList{ "Äpfel" }
                                              << "äPFEL" << QStringList{ "Öl" } << "öL" << "1"
        << QStringList{ "Öl=1" } << true;
    // A byte that is not valid UTF-8 makes the whole file decode as Latin-1.
    QTest::newRow("latin-1 bytes decode") << u8("[caf\xE9]\nk=\xE9t\xE9") << QStringList{ "café" } << "CAFé"
                                          << QStringList{ "k" } << "k" << "été"
        << QStringList{ "k=été" } << true;
    // In a Latin-1 file only ASCII letters fold, so "ä" does not find the section "Ä".
    QTest::newRow("latin-1 folds ascii only") << u8("[\xC4]\nk=1") << QStringList{ "Ä" } << "ä" << QStringList()
                                              << "k" << QString()
        << QStringList{} << true;
    // An overlong UTF-8 form counts as invalid, so the file reads as Latin-1.
    QTest::newRow("overlong utf-8 reads as latin-1") << u8("[\xC0\xAF]\nk=1") << QStringList{ "À¯" } << "À¯"
                                                     << QStringList{ "k" } << "k" << "1"
        << QStringList{ "k=1" } << true;
    QTest::newRow("encoded surrogate reads as latin-1") << u8("[\xED\xA0\x80]") << QStringList{ "í\u00A0\u0080" }
                                                        << "a" << QStringList() << "k" << QString()
        << QStringList{} << true;
    QTest::newRow("truncated utf-8 reads as latin-1") << u8("[a]\nk=\xE2\x82") << a << "a" << QStringList{ "k" }
                                                      << "k" << "â\u0082"
        << QStringList{ "k=â\u0082" } << true;
    // The mark's bytes are dropped even when the rest of the file reads as Latin-1.
    QTest::newRow("byte-order mark over latin-1") << u8("\xEF\xBB\xBF[\xE9]") << QStringList{ "é" } << "é"
                                                  << QStringList() << "k" << QString()
        << QStringList{} << true;
    QTest::newRow("four-byte utf-8") << u8("[a]\nk=\xF0\x9F\x98\x80") << a << "a" << QStringList{ "k" } << "k"
                                     << QString::fromUtf8("\xF0\x9F\x98\x80")
        << QStringList{ "k=😀" } << true;
    // Only a mark at the very start of the file is dropped; elsewhere U+FEFF is ordinary text.
    QTest::newRow("a value may begin with U+FEFF") << u8("[a]\nk=\xEF\xBB\xBF" "2") << a << "a" << QStringList{ "k" }
                                                   << "k" << QChar(0xFEFF) + QString("2")
        << QStringList{ "k=\uFEFF2" } << true;
    // A name beginning with U+FEFF differs from the same name without it.
    QTest::newRow("U+FEFF is part of a name") << u8("[\xEF\xBB\xBF" "a]\n[a]\n\xEF\xBB\xBFk=1\nk=2")
                                              << QStringList{ QChar(0xFEFF) + QString("a"), "a" } << "a"
                                              << QStringList{ QChar(0xFEFF) + QString("k"), "k" } << "k" << "2"
        << QStringList{ QChar(0xFEFF) + QString("k=1"), "k=2" } << true;
    // The length is given explicitly so that the NUL byte stays inside the array.
    QTest::newRow("nul bytes are ordinary") << QByteArray("[a]\nk=v\0w\n", 10) << a << "a" << QStringList{ "k" }
                                            << "k" << QString::fromUtf8("v\0w", 3)
        << QStringList{ QString::fromUtf8("k=v\0w", 5) } << true;
}

void tst_IniDocument::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, sections);
    QFETCH(QString, section);
    QFETCH(QStringList, keys);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, lines);
    QFETCH(bool, distinct);

    const IniDocument doc(bytes);
    QCOMPARE(doc.sectionNames(), sections);
    QCOMPARE(doc.keyNames(section), keys);
    // The first lookup scans the section, later ones go through its hash table: same answer.
    for (int pass = 0; pass < 3; ++pass) {
        const std::optional<QString> found = doc.value(section, key);
        QCOMPARE(found.has_value(), !value.isNull());
        if (found)
            QCOMPARE(*found, value);
    }
    // appendKeyLines appends to the list and keeps what was in it; its result tells whether all
    // key names were distinct.
    QStringList appended{ "kept" };
    QCOMPARE(doc.appendKeyLines(section, appended), distinct);
    QCOMPARE(appended, QStringList{ "kept" } + lines);
    checkConsistent(doc);
}

void tst_IniDocument::writeString_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("value replaced in place") << u8("[a]\nk=1\nj=2\n") << "a" << "k" << "9" << u8("[a]\nk=9\nj=2\n");
    // Only the value's bytes are replaced; the name's spelling, the spacing and the CR LF ending
    // stay.
    QTest::newRow("spelling and spacing kept") << u8("[a]\n  Key \t=  old  \r\n") << "A" << "key" << "new"
                                               << u8("[a]\n  Key \t=  new  \r\n");
    QTest::newRow("only the first occurrence") << u8("[a]\nk=1\nk=2\n") << "a" << "k" << "9"
                                               << u8("[a]\nk=9\nk=2\n");
    QTest::newRow("first occurrence in a later block") << u8("[a]\nx=1\n[b]\n[A]\nk=1\n") << "a" << "k" << "9"
                                                       << u8("[a]\nx=1\n[b]\n[A]\nk=9\n");
    // The new value decides its own quoting, so the old quotes go with the old value.
    QTest::newRow("quoted value replaced with its quotes") << u8("[a]\nk=\"old\"\n") << "a" << "k" << "new"
                                                           << u8("[a]\nk=new\n");
    QTest::newRow("empty value keeps blanks after equals") << u8("[a]\nk = \n") << "a" << "k" << "v"
                                                           << u8("[a]\nk = v\n");
    // The " ; x" after the value belongs to it, so emptying the value removes it as well.
    QTest::newRow("value emptied") << u8("[a]\nk = v ; x\n") << "a" << "k" << "" << u8("[a]\nk = \n");
    QTest::newRow("unterminated key line") << u8("[a]\nk=1") << "a" << "k" << "2" << u8("[a]\nk=2");
    // Reading would trim these blanks, so the value is written in double quotes.
    QTest::newRow("blanks at the ends get quotes") << u8("[a]\nk=1\n") << "a" << "k" << " padded\t"
                                                   << u8("[a]\nk=\" padded\t\"\n");
    // A value that begins and ends with matching quotes is wrapped, so that reading removes only
    // the new outer pair.
    QTest::newRow("a quote pair gets quotes") << u8("[a]\nk=1\n") << "a" << "k" << "'x'" << u8("[a]\nk=\"'x'\"\n");
    QTest::newRow("double quote pair gets quotes") << u8("[a]\nk=1\n") << "a" << "k" << "\"\""
                                                   << u8("[a]\nk=\"\"\"\"\n");
    // A lone quote would not be removed on reading, so it needs no wrapping.
    QTest::newRow("a lone quote stays bare") << u8("[a]\nk=1\n") << "a" << "k" << "\"" << u8("[a]\nk=\"\n");
    QTest::newRow("inner quotes stay bare") << u8("[a]\nk=1\n") << "a" << "k" << "say \"hi\" now"
                                            << u8("[a]\nk=say \"hi\" now\n");
    // A new key goes after the last key of the first block of the section, above the empty line
    // and the comment.
    QTest::newRow("new key after the last key of the first block")
        << u8("[a]\nk=1\n\n; c\n[b]\nx=1\n[a]\nj=2\n") << "a" << "new" << "v"
        << u8("[a]\nk=1\nnew=v\n\n; c\n[b]\nx=1\n[a]\nj=2\n");
    // With no key in the block, the new key goes right under the header, above the comment.
    QTest::newRow("new key right after a header without keys") << u8("[a]\n; c\n[b]\n") << "a" << "k" << "v"
                                                               << u8("[a]\nk=v\n; c\n[b]\n");
    QTest::newRow("nameless key lines are no keys") << u8("[a]\nk=1\n=v\njunk\n") << "a" << "n" << "v"
                                                    << u8("[a]\nk=1\n=v\njunk\nn=v\n");
    // A value continued on the lines below its key keeps them: the new key goes after the block's
    // last line that is neither blank nor a comment.
    QTest::newRow("tox.ini: after an indented continuation")
        << u8("[testenv]\ncommands =\n    pytest\n\n[x]\n") << "testenv" << "setenv" << "X"
        << u8("[testenv]\ncommands =\n    pytest\nsetenv=X\n\n[x]\n");
    QTest::newRow("wine.inf: after a backslash list")
        << u8("[s]\r\nAddReg=\\\r\n  a.reg,\\\r\n  b.reg\r\n; next\r\n[t]\r\n") << "s" << "k" << "v"
        << u8("[s]\r\nAddReg=\\\r\n  a.reg,\\\r\n  b.reg\r\nk=v\r\n; next\r\n[t]\r\n");
    // A header without a line break gets one before the new key line.
    QTest::newRow("header without line break") << u8("[a]") << "a" << "k" << "v" << u8("[a]\nk=v\n");
    QTest::newRow("new key at an unterminated end") << u8("[a]\nk=1") << "a" << "j" << "2" << u8("[a]\nk=1\nj=2\n");
    // The new line takes the first line ending found, CR LF here, though the last line ends in LF.
    QTest::newRow("new lines take the first line ending") << u8("[a]\r\nk=1\n") << "a" << "j" << "2"
                                                          << u8("[a]\r\nk=1\nj=2\r\n");
    QTest::newRow("lone cr file") << u8("[a]\rk=1\r") << "a" << "j" << "2" << u8("[a]\rk=1\rj=2\r");
    // A new section is added at the end after one empty line.
    QTest::newRow("new section after one empty line") << u8("[a]\nk=1\n") << "b" << "x" << "1"
                                                      << u8("[a]\nk=1\n\n[b]\nx=1\n");
    // An empty line already at the end is not doubled.
    QTest::newRow("file already ends with an empty line") << u8("[a]\nk=1\n\n") << "b" << "x" << "1"
                                                          << u8("[a]\nk=1\n\n[b]\nx=1\n");
    // An unterminated last line is ended first, with the file's CR LF, before the empty line and
    // the new section.
    QTest::newRow("new section into an unterminated file") << u8("[a]\r\nk=1") << "b" << "x" << "1"
                                                           << u8("[a]\r\nk=1\r\n\r\n[b]\r\nx=1\r\n");
    // An empty file gets LF endings.
    QTest::newRow("new section into an empty file") << QByteArray() << "b" << "x" << "1" << u8("[b]\nx=1\n");
    QTest::newRow("byte-order mark kept") << u8("\xEF\xBB\xBF") << "b" << "x" << "1"
                                          << u8("\xEF\xBB\xBF[b]\nx=1\n");
    QTest::newRow("new section after nameless lines") << u8("; top\n") << "b" << "x" << "1"
                                                      << u8("; top\n\n[b]\nx=1\n");
    // Names are trimmed before matching, as reading trims them.
    QTest::newRow("names trimmed as reading trims") << u8("[a]\nk=1\n") << " a\t" << "\tk " << "2"
                                                    << u8("[a]\nk=2\n");
    // Reading takes the name up to the last bracket, so a name holding "]" reads back whole.
    QTest::newRow("section name with a bracket") << QByteArray() << "a]b" << "k" << "v" << u8("[a]b]\nk=v\n");
    QTest::newRow("key name beginning with a bracket") << u8("[a]\n") << "a" << "[k" << "v" << u8("[a]\n[k=v\n");
    QTest::newRow("new key with empty value") << u8("[a]\n") << "a" << "k" << "" << u8("[a]\nk=\n");
    // The value's bytes follow the file's encoding: one byte each in a Latin-1 file, UTF-8
    // sequences in a UTF-8 file.
    QTest::newRow("latin-1 file gets latin-1 bytes") << u8("[a]\nk=\xE9\n") << "a" << "k" << "ça"
                                                     << u8("[a]\nk=\xE7" "a\n");
    QTest::newRow("utf-8 file gets utf-8 bytes") << u8("[a]\nk=\xC3\xA9\n") << "a" << "k" << "ça"
                                                 << u8("[a]\nk=\xC3\xA7" "a\n");
    // An empty file is written as UTF-8.
    QTest::newRow("new file is utf-8") << QByteArray() << "ключ" << "ä" << "€" << u8("[\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87]\n\xC3\xA4=\xE2\x82\xAC\n");
    QTest::newRow("unicode case match") << u8("[a]\n\xC3\x96l=1\n") << "a" << "öL" << "2" << u8("[a]\n\xC3\x96l=2\n");
    QTest::newRow("latin-1 name matches its bytes") << u8("[\xC4]\nk=1\n") << "Ä" << "k" << "2" << u8("[\xC4]\nk=2\n");
    // Latin-1 folds ASCII only, so "ä" finds no section and a new one is added.
    QTest::newRow("latin-1 folds ascii only") << u8("[\xC4]\nk=1\n") << "ä" << "k" << "2"
                                              << u8("[\xC4]\nk=1\n\n[\xE4]\nk=2\n");
    // The expected bytes give the new line a CR LF ending in this file.
    QTest::newRow("first line ending is a lone cr, lf elsewhere") << u8("[a]\rk=1\r\n") << "a" << "j" << "2"
                                                                  << u8("[a]\rk=1\r\nj=2\r\n");
    // The new line goes above the empty LF line, which stays at the end.
    QTest::newRow("an empty lf line after a new line stays") << u8("[a]\rk=1\n\n") << "a" << "j" << "2"
                                                             << u8("[a]\rk=1\nj=2\r\n\n");
}

void tst_IniDocument::writeString()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    const IniDocument doc(before);
    // withValue returns a new document and leaves its argument alone, as the comparison of doc's
    // bytes below checks.
    const std::optional<IniDocument> next = IniDocumentTesting::withValue(doc, section, key, value);
    QVERIFY(next);
    QCOMPARE(next->bytes(), after);
    // The written value must read back exactly as given.
    QCOMPARE(next->value(section, key), std::optional<QString>(value));
    QVERIFY(next->hasSection(section));
    QCOMPARE(doc.bytes(), before);
    checkConsistent(*next);
}

void tst_IniDocument::eraseSection_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("one block") << u8("[a]\nk=1\n[b]\nx=1\n") << "a" << u8("[b]\nx=1\n");
    // Empty and comment lines right above the next header belong to that header and stay.
    QTest::newRow("comments above the next header stay") << u8("[a]\nk=1\n\n; about b\n[b]\n") << "a"
                                                         << u8("\n; about b\n[b]\n");
    // Comments between the header and the next block's lines go with the block.
    QTest::newRow("comments inside the block go") << u8("[a]\n; c\nk=1\n[b]\n") << "a" << u8("[b]\n");
    // The last section runs to the end of the file, trailing comments included.
    QTest::newRow("last section goes to the end") << u8("[a]\nk=1\n[b]\nx=1\n\n; tail\n") << "b" << u8("[a]\nk=1\n");
    // Every block of the name goes, "[A]" included.
    QTest::newRow("every block") << u8("[a]\nk=1\n[b]\nx=1\n[A]\nj=2\n") << "a" << u8("[b]\nx=1\n");
    QTest::newRow("name ignores case and blanks") << u8("[Ab]\nk=1\n[c]\n") << " aB " << u8("[c]\n");
    QTest::newRow("byte-order mark kept") << u8("\xEF\xBB\xBF[a]\r\nk=1\r\n[b]\r\n") << "a"
                                          << u8("\xEF\xBB\xBF[b]\r\n");
    QTest::newRow("nameless lines above stay") << u8("; top\n[a]\nk=1\n") << "a" << u8("; top\n");
    QTest::newRow("unterminated last line") << u8("[b]\n[a]\nk=1") << "a" << u8("[b]\n");
    QTest::newRow("whole file") << u8("[a]\nk=1\n") << "a" << QByteArray();
    // A nameless header ends the block; the comment above it stays with it.
    QTest::newRow("nameless header ends a block") << u8("[a]\nk=1\n;c\n[]\nx=1\n") << "a" << u8(";c\n[]\nx=1\n");
    // Removing "[a]\n" alone would join the lone CR and the following LF into one CR LF and lose
    // the empty line; the expected bytes keep both breaks.
    QTest::newRow("cr before an empty lf line") << u8("x=1\r[a]\n\n[b]") << "a" << u8("x=1\r\n\n[b]");
}

void tst_IniDocument::eraseSection()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QByteArray, after);

    const std::optional<IniDocument> next = IniDocumentTesting::withoutSection(IniDocument(before), section);
    QVERIFY(next);
    QCOMPARE(next->bytes(), after);
    QVERIFY(!next->hasSection(section));
    checkConsistent(*next);
}

void tst_IniDocument::deleteKey_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("one line") << u8("[a]\nk=1\nj=2\n") << "a" << "k" << u8("[a]\nj=2\n");
    // Every occurrence in every block of section a goes; the same key under b stays.
    QTest::newRow("every occurrence in every block") << u8("[a]\nk=1\nK=2\n[b]\nk=3\n[a]\nk=4\n") << "a" << "k"
                                                     << u8("[a]\n[b]\nk=3\n[a]\n");
    QTest::newRow("unterminated last line") << u8("[a]\nj=2\nk=1") << "a" << "k" << u8("[a]\nj=2\n");
    // A comment whose text matches the key line is no key, so it stays.
    QTest::newRow("comment of the same text stays") << u8("[a]\n;k=1\nk=2\n") << "a" << "k" << u8("[a]\n;k=1\n");
    QTest::newRow("names trimmed, case ignored") << u8("[a]\r\n  KEY = 1\r\nx=2\r\n") << " A " << " key\t"
                                                 << u8("[a]\r\nx=2\r\n");
    QTest::newRow("unicode case") << u8("[a]\n\xC3\x84=1\n") << "a" << "ä" << u8("[a]\n");
    QTest::newRow("latin-1 key") << u8("[a]\n\xC4=1\nk=\xE9\n") << "a" << "Ä" << u8("[a]\nk=\xE9\n");
}

void tst_IniDocument::deleteKey()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);

    const std::optional<IniDocument> next = IniDocumentTesting::withoutKey(IniDocument(before), section, key);
    QVERIFY(next);
    QCOMPARE(next->bytes(), after);
    QVERIFY(!next->value(section, key));
    checkConsistent(*next);
}

void tst_IniDocument::unchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<IniChange>("change");

    // A top key, section a with a plain and a quoted value, and a nameless section.
    const QByteArray file = u8("k=0\n[a]\nk=v\nq=\"v\"\n[]\nn=1\n");
    QTest::newRow("same value") << file << Change::set("a", "k", "v");
    // The quoted value already reads as "v", so setting "v" changes nothing, though the bytes
    // would differ.
    QTest::newRow("same value, other quoting") << file << Change::set("a", "q", "v");
    // An empty key with an empty value is a no-op, not a refusal, unlike an empty key with a value
    // in refusedWrite_data.
    QTest::newRow("empty key and value") << file << Change::set("a", "", "");
    // Even a section name holding a line break is not refused when nothing would be written.
    QTest::newRow("blank key and empty value, bad section") << file << Change::set("x\ny", "  ", "");
    QTest::newRow("erase a missing section") << file << Change::eraseSection("b");
    // Without EmptyName::TopKeys the empty name addresses nothing, so there is nothing to erase.
    QTest::newRow("erase the nameless section") << file << Change::eraseSection("");
    QTest::newRow("delete a missing key") << file << Change::deleteKey("a", "x");
    QTest::newRow("delete in a missing section") << file << Change::deleteKey("b", "k");
    QTest::newRow("delete a nameless key") << file << Change::deleteKey("", "n");
    QTest::newRow("delete an empty key name") << file << Change::deleteKey("a", "");
    // A name the Latin-1 file cannot encode matches no line, so there is nothing to delete.
    QTest::newRow("latin-1 cannot hold the name") << u8("[\xE9]\nk=1\n") << Change::deleteKey("é€", "k");
}

void tst_IniDocument::unchanged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(IniChange, change);

    QVERIFY(!changed(IniDocument(bytes), change));
}

void tst_IniDocument::refusedWrite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    // The third line "[k=v" is a key whose name begins with "[".
    const QByteArray file = u8("[a]\nk=1\n[k=v\n");
    QTest::newRow("line feed in a section name") << file << "a\nb" << "k" << "v" << Refusal::sectionBreak;
    QTest::newRow("carriage return in a section name") << file << "a\rb" << "k" << "v" << Refusal::sectionBreak;
    QTest::newRow("empty section name") << file << "" << "k" << "v" << Refusal::emptySection;
    // A blank name counts as empty after trimming.
    QTest::newRow("blank section name") << file << " \t" << "k" << "v" << Refusal::emptySection;
    QTest::newRow("line break in a key name") << file << "a" << "k\nj" << "v" << Refusal::keyBreak;
    QTest::newRow("empty key name with a value") << file << "a" << "" << "v" << Refusal::emptyKey;
    QTest::newRow("blank key name with a value") << file << "a" << " " << "v" << Refusal::emptyKey;
    QTest::newRow("equals in a key name") << file << "a" << "k=j" << "v" << Refusal::keyEquals;
    QTest::newRow("line feed in a value") << file << "a" << "k" << "1\n2" << Refusal::valueBreak;
    QTest::newRow("carriage return in a value") << file << "a" << "k" << "1\r" << Refusal::valueBreak;
    QTest::newRow("key name beginning with a semicolon") << file << "a" << ";k" << "v" << Refusal::keyComment;
    // The blanks are trimmed before the check, so " #k" still begins with "#".
    QTest::newRow("key name beginning with a hash") << file << "b" << " #k" << "v" << Refusal::keyComment;
    QTest::newRow("new key line would be a header") << file << "a" << "[k]" << "v" << Refusal::keyHeader;
    // The line "[j=v]" would read as a header, though neither name nor value alone contains both
    // brackets.
    QTest::newRow("bracket in the value makes a header") << file << "a" << "[j" << "v]" << Refusal::keyHeader;
    // The existing line "[k=v" rewritten as "[k=x]" would read as a header.
    QTest::newRow("existing key line would be a header") << u8("[a]\n[k=v\n") << "a" << "[k" << "x]"
                                                         << Refusal::keyHeader;
    QTest::newRow("latin-1 file cannot hold the value") << u8("[a]\nk=\xE9\n") << "a" << "k" << "Ω"
                                                        << "This file is Latin-1 text and cannot hold the character \"Ω\".";
    QTest::newRow("latin-1 file cannot hold the name") << u8("[a]\nk=\xE9\n") << "a" << "k😀" << "v"
                                                       << "This file is Latin-1 text and cannot hold the character \"😀\".";
    QTest::newRow("unpaired surrogate") << file << "a" << "k" << QString(QChar(0xD800)) << Refusal::invalidChar;
    // The first character the file cannot hold names the reason.
    QTest::newRow("latin-1: a character it lacks before an unpaired surrogate")
        << u8("[a]\nk=\xE9\n") << "a" << "k" << QStringLiteral("Ω") + QChar(0xD800)
        << "This file is Latin-1 text and cannot hold the character \"Ω\".";
    // Here the surrogate comes first, so it names the reason.
    QTest::newRow("latin-1: an unpaired surrogate before a character it lacks")
        << u8("[a]\nk=\xE9\n") << "a" << "k" << QString(QChar(0xDC00)) + QStringLiteral("Ω") << Refusal::invalidChar;
    QTest::newRow("latin-1 file would read as utf-8") << u8("[a]\nk=\xE9\n") << "a" << "k" << "Ã©"
                                                      << Refusal::becomesUtf8;
}

void tst_IniDocument::refusedWrite()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, message);

    const IniDocument doc(bytes);
    try {
        IniDocumentTesting::withValue(doc, section, key, value);
        // Reached only when withValue returns; any other exception type escapes the catch and
        // fails the test as well.
        QFAIL("the write was not refused");
    } catch (const RefusedWrite &refusal) {
        QCOMPARE(QString::fromUtf8(refusal.what()), message);
    }
}

void tst_IniDocument::refusedRemoval_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<IniChange>("change");
    QTest::addColumn<QString>("message");

    QTest::newRow("the only latin-1 byte goes") << u8("[a]\nk=\xE9\nj=\xC3\xA9\n") << Change::deleteKey("a", "k")
                                                << Refusal::becomesUtf8;
    QTest::newRow("the only latin-1 section goes") << u8("[a]\nk=\xE9\n[b]\nj=\xC3\xA9\n") << Change::eraseSection("a")
                                                   << Refusal::becomesUtf8;
    // Brought to the front, the bytes of a byte-order mark would read as one and leave the key's
    // name: the key would be another.
    QTest::newRow("a mark's bytes come to the front") << u8("k=1\n\xEF\xBB\xBFj=2\n[a]\n") << Change::topDeleteKey("k")
                                                      << Refusal::notReadBack;
    // The file has no top key, so the new one would go at the very start, where its leading U+FEFF
    // would read as a byte-order mark.
    QTest::newRow("a new first key begins with a mark") << u8("[a]\nk=1\n") << Change::topSet(QChar(0xFEFF) + QStringLiteral("j"), "2")
                                                        << Refusal::notReadBack;
}

void tst_IniDocument::refusedRemoval()
{
    QFETCH(QByteArray, bytes);
    QFETCH(IniChange, change);
    QFETCH(QString, message);

    const IniDocument doc(bytes);
    try {
        changed(doc, change);
        QFAIL("the change was not refused");
    } catch (const RefusedWrite &refusal) {
        QCOMPARE(QString::fromUtf8(refusal.what()), message);
    }
}

void tst_IniDocument::editsChain()
{
    // Each edit works on the index the previous one spliced, not on a fresh parse.
    IniDocument doc(u8("; head\r\n[a]\r\nk=1\r\n\r\n[b]\r\nx=1\r\n[a]\r\nj=2"));
    // n=3 goes after k=1 in the first block of a.
    doc = *IniDocumentTesting::withValue(doc, "a", "n", "3");
    // c is new, so it is added at the end after an empty line, with the file's CR LF endings.
    doc = *IniDocumentTesting::withValue(doc, "c", "y", "4");
    doc = *IniDocumentTesting::withValue(doc, "b", "x", "5");
    // j goes from the second block of a, leaving its header.
    doc = *IniDocumentTesting::withoutKey(doc, "a", "j");
    // A and J match a in any case but are new, so J=6 is added after n=3, spelled as given.
    doc = *IniDocumentTesting::withValue(doc, "A", "J", "6");
    QCOMPARE(doc.bytes(), u8("; head\r\n[a]\r\nk=1\r\nn=3\r\nJ=6\r\n\r\n[b]\r\nx=5\r\n[a]\r\n\r\n[c]\r\ny=4\r\n"));
    checkConsistent(doc);
    // Both blocks of a go; the empty lines above "[b]" and "[c]" stay with the headers below them.
    doc = *IniDocumentTesting::withoutSection(doc, "a");
    QCOMPARE(doc.bytes(), u8("; head\r\n\r\n[b]\r\nx=5\r\n\r\n[c]\r\ny=4\r\n"));
    QCOMPARE(doc.sectionNames(), (QStringList{ "b", "c" }));
    checkConsistent(doc);
}

void tst_IniDocument::staleEditIsRejected()
{
    // An edit is planned on one state of the document; applied to another it would corrupt it.
    IniDocument doc(u8("[a]\nk=1\n"));
    // Both edits are planned on the same state.
    const std::optional<IniEdit> first = doc.planValue("a", "k", "2");
    const std::optional<IniEdit> second = doc.planValue("a", "j", "3");
    QVERIFY(first && second);
    QCOMPARE(first->size(), 8);
    doc.apply(*first);
    QCOMPARE(doc.bytes(), u8("[a]\nk=2\n"));
    // The second edit was planned before the first was applied, so it must throw and leave the
    // bytes as they were.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, doc.apply(*second));
    QCOMPARE(doc.bytes(), u8("[a]\nk=2\n"));
    checkConsistent(doc);
}

void tst_IniDocument::editOfAnEarlierDocumentIsRejected()
{
    // A document made where an earlier one lay must refuse the earlier one's edits.
    alignas(IniDocument) unsigned char storage[sizeof(IniDocument)];
    IniDocument *earlier = new (storage) IniDocument(u8("[a]\nk=1\n"));
    const std::optional<IniEdit> stale = earlier->planValue("a", "k", "2");
    QVERIFY(stale);
    earlier->~IniDocument();
    IniDocument *later = new (storage) IniDocument(u8("[b]\nx=1\n"));
    // The guard destroys the later document even when a check returns early.
    const auto destroy = qScopeGuard([later] { later->~IniDocument(); });
    // Precondition of the test: both documents lie at the same address.
    QCOMPARE(static_cast<void *>(later), static_cast<void *>(earlier));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, later->apply(*stale));
    QCOMPARE(later->bytes(), u8("[b]\nx=1\n"));
}

void tst_IniDocument::noLimitsOnSize()
{
    // A 100000-character name and a value of 1 << 20 = 1048576 characters.
    const QString longName(100000, u'n');
    const QString longValue(1 << 20, u'v');
    QByteArray bytes;
    // Twenty thousand sections, each named s followed by its number.
    for (int i = 0; i < 20000; ++i)
        bytes += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
    IniDocument doc(bytes);
    QCOMPARE(doc.sectionNames().size(), 20000);
    doc = *IniDocumentTesting::withValue(doc, longName, longName, longValue);
    doc = *IniDocumentTesting::withValue(doc, "s19999", "k", longValue);
    QCOMPARE(doc.value(longName, longName), std::optional<QString>(longValue));
    QCOMPARE(doc.value("s19999", "k"), std::optional<QString>(longValue));
    // A section untouched by the edits is still found.
    QCOMPARE(doc.value("s12345", "k"), std::optional<QString>("12345"));
    QCOMPARE(doc.sectionNames().size(), 20001);
    // The long name is new, so its section comes last.
    QCOMPARE(doc.sectionNames().last(), longName);
    checkConsistent(doc);
}

void tst_IniDocument::lineBreaksAtEveryOffset_data()
{
    QTest::addColumn<QByteArray>("eol");
    QTest::newRow("lf") << u8("\n");
    QTest::newRow("crlf") << u8("\r\n");
    QTest::newRow("lone cr") << u8("\r");
}

void tst_IniDocument::lineBreaksAtEveryOffset()
{
    // The line count reads sixteen bytes at a time: every break, a CR LF split between two
    // reads included, must land where the lines say.
    QFETCH(QByteArray, eol);
    // Pads of 0 to 39 bytes move every break across several 16-byte boundaries, so each break, the
    // CR LF too, falls once at each position within a read.
    for (int pad = 0; pad < 40; ++pad) {
        const QByteArray value(pad, 'v');
        // After j's value, "\r\n" and then "\r" make one CR LF and one lone CR: an empty line
        // before "[b]".
        const QByteArray bytes = "[a]" + eol + "k=" + value + eol + eol + "j=" + value + "\r\n\r" + "[b]" + eol
            + "x=" + value;
        const IniDocument doc(bytes);
        QCOMPARE(doc.sectionNames(), (QStringList{ "a", "b" }));
        QCOMPARE(doc.keyNames("a"), (QStringList{ "k", "j" }));
        // Each value must be whole, none of it cut at a read boundary.
        QCOMPARE(doc.value("a", "j"), std::optional<QString>(QString::fromLatin1(value)));
        QCOMPARE(doc.value("b", "x"), std::optional<QString>(QString::fromLatin1(value)));
        checkConsistent(doc);
    }
}

void tst_IniDocument::encodingAfterLongAscii_data()
{
    QTest::addColumn<int>("ascii"); // bytes before the sequence
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<bool>("utf8");

    // ASCII is skipped thirty-two and eight bytes at a time: sequences on either side of each step.
    for (const int ascii : { 0, 7, 8, 9, 24, 31, 32, 33, 40, 63, 64, 65, 100 }) {
        QTest::addRow("utf-8 after %d ascii bytes", ascii) << ascii << u8("\xC3\xA9") << true;
        QTest::addRow("latin-1 after %d ascii bytes", ascii) << ascii << u8("\xE9") << false;
        // Two of three bytes are invalid UTF-8, so the file reads as Latin-1.
        QTest::addRow("truncated utf-8 after %d ascii bytes", ascii) << ascii << u8("\xE2\x82") << false;
    }
}

void tst_IniDocument::encodingAfterLongAscii()
{
    QFETCH(int, ascii);
    QFETCH(QByteArray, sequence);
    QFETCH(bool, utf8);

    // Once before more ASCII and once as the very last bytes of the text.
    const QByteArray head = "[a]\nk=" + QByteArray(ascii, 'x');
    // A tail of 70 bytes reaches past two 32-byte steps after the sequence; the empty tail puts
    // the sequence at the very end.
    for (const QByteArray &tail : { QByteArray("\n") + QByteArray(70, 'y') + '\n', QByteArray() }) {
        const IniDocument doc(head + sequence + tail);
        QCOMPARE(doc.isUtf8(), utf8);
        // Both parts of the expected value are decoded in the encoding the file is expected to
        // have.
        const QString decoded = utf8 ? QString::fromUtf8(sequence) : QString::fromLatin1(sequence);
        const QString expected = QString(ascii, u'x') + decoded;
        QCOMPARE(doc.value("a", "k"), std::optional<QString>(expected));
    }
}

void tst_IniDocument::largeTextEditedInPlace()
{
    // Large enough for the buffers laid out in huge pages; each edit is applied to the
    // document itself, as the editor does, growing past its room and within it.
    QByteArray filler;
    // At least 3 << 20 = 3145728 bytes of key lines.
    for (int i = 0; filler.size() < (3 << 20); ++i)
        filler += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n";
    const QByteArray head = "; large\n[a]\nk=";
    const QByteArray tail = "\n[b]\n" + filler + "[c]\nz=1\n";
    QByteArray exact = head + "1" + tail;
    exact.squeeze(); // no room: the first edit needs a new buffer, the second fits after it
    IniDocument doc(std::move(exact));
    // Applies each plan to doc itself, as the editor does, after checking that it exists.
    auto edit = [&](const std::optional<IniEdit> &planned) {
        QVERIFY(planned);
        doc.apply(*planned);
    };
    const QByteArray longer(100000, 'L');
    // The value grows by 99999 bytes, past the squeezed buffer's room.
    edit(doc.planValue("a", "k", QString::fromLatin1(longer)));
    QCOMPARE(doc.bytes(), head + longer + tail);
    // One more byte fits after the first growth.
    edit(doc.planValue("a", "k", QString::fromLatin1(longer + "+")));
    QCOMPARE(doc.bytes(), head + longer + "+" + tail);
    // A shrink down to one byte.
    edit(doc.planValue("a", "k", "2"));
    QCOMPARE(doc.bytes(), head + "2" + tail);
    // tail.sliced(0, 5) is "\n[b]\n"; the key0 line after it goes and key1's line follows.
    edit(doc.planDeleteKey("b", "key0"));
    QCOMPARE(doc.bytes(), head + "2" + tail.sliced(0, 5) + tail.sliced(tail.indexOf("key1=")));
    edit(doc.planEraseSection("b"));
    // Erasing b takes all its key lines up to "[c]".
    QCOMPARE(doc.bytes(), head + "2\n[c]\nz=1\n");
    QCOMPARE(doc.sectionNames(), (QStringList{ "a", "c" }));
    checkConsistent(doc);
}

void tst_IniDocument::sharedBytesStayAsTheyWere_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("small text") << 100;
    // 2 << 20 = 2097152 bytes.
    QTest::newRow("large text") << (2 << 20);
}

void tst_IniDocument::sharedBytesStayAsTheyWere()
{
    // The document shares the caller's array; an edit must leave the caller's bytes alone.
    QFETCH(int, size);
    const QByteArray before = "[a]\nk=1\n[b]\nx=" + QByteArray(size, 'x') + "\n";
    // The copy shares held's data, and the document built from held shares it in turn.
    const QByteArray held = before;
    // A shorter, an empty and a longer replacement for "1".
    for (const QString &value : { QStringLiteral("2"), QStringLiteral(""), QStringLiteral("a longer value") }) {
        IniDocument doc(held);
        doc.apply(*doc.planValue("a", "k", value));
        QCOMPARE(doc.bytes(), "[a]\nk=" + value.toLatin1() + "\n[b]\nx=" + QByteArray(size, 'x') + "\n");
        // held must keep its bytes whatever the edit did to its shared data.
        QCOMPARE(held, before);
        checkConsistent(doc);
    }
}

void tst_IniDocument::craftedNamesDoNotShareAHash()
{
    // These three shared one hash when names were hashed the same way in every process.
    const QByteArrayList crafted{ "23stahsaaaaaaaa", "eoukca2aaaaaaaa", "ynjod5lbaaaaaaa" };
    for (const bool utf8 : { true, false }) {
        // Upper and lower case must give the same hash, in either encoding.
        QCOMPARE(CaseFolding::foldedHash("23STAHSAAAAAAAA", utf8), CaseFolding::foldedHash(IniText::bytesOf(crafted[0]), utf8));
        // The three names must give three different hashes.
        QVERIFY(CaseFolding::foldedHash(IniText::bytesOf(crafted[0]), utf8) != CaseFolding::foldedHash(IniText::bytesOf(crafted[1]), utf8));
        QVERIFY(CaseFolding::foldedHash(IniText::bytesOf(crafted[0]), utf8) != CaseFolding::foldedHash(IniText::bytesOf(crafted[2]), utf8));
        QVERIFY(CaseFolding::foldedHash(IniText::bytesOf(crafted[1]), utf8) != CaseFolding::foldedHash(IniText::bytesOf(crafted[2]), utf8));
    }
    // One header for each name; each must be listed and found by any case.
    const IniDocument doc("[" + crafted.join("]\n[") + "]\n");
    QCOMPARE(doc.sectionNames(), (QStringList{ "23stahsaaaaaaaa", "eoukca2aaaaaaaa", "ynjod5lbaaaaaaa" }));
    QVERIFY(doc.hasSection("EOUKCA2AAAAAAAA"));
}


void tst_IniDocument::manyChanges_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QByteArray>("after");

    // A comment, a quoted value, an empty line, and CR LF endings throughout.
    const QByteArray file("; head\r\n[a]\r\nk=\"x\"\r\nj=1\r\n\r\n[b]\r\nm=2\r\n");
    QTest::newRow("values, a new key, a new section")
        << file << Changes{ Change::set("a", "j", "5"), Change::set("b", "n", "3"), Change::set("c", "q", "4"), Change::set("c", "r", "6") }
        << u8("; head\r\n[a]\r\nk=\"x\"\r\nj=5\r\n\r\n[b]\r\nm=2\r\nn=3\r\n\r\n[c]\r\nq=4\r\nr=6\r\n");
    // The quotes went with the first write, so "k" set back to "x" is written plain.
    QTest::newRow("a key set away and back is written plain")
        << file << Changes{ Change::set("a", "k", "y"), Change::set("A", "K", "x") } << u8("; head\r\n[a]\r\nk=x\r\nj=1\r\n\r\n[b]\r\nm=2\r\n");
    // A key deleted and set again is new, so it is added after j=1.
    QTest::newRow("deleted then set: the key comes back last")
        << file << Changes{ Change::deleteKey("a", "k"), Change::set("a", "k", "z") } << u8("; head\r\n[a]\r\nj=1\r\nk=z\r\n\r\n[b]\r\nm=2\r\n");
    // The section erased is new again, so it is added at the end.
    QTest::newRow("a section erased, then set anew at the end")
        << file << Changes{ Change::eraseSection("a"), Change::set("a", "k", "1") } << u8("; head\r\n\r\n[b]\r\nm=2\r\n\r\n[a]\r\nk=1\r\n");
    // The empty line added before the new section stays when the section is erased.
    QTest::newRow("a new section erased again")
        << file << Changes{ Change::set("n", "k", "1"), Change::eraseSection("N") }
        << u8("; head\r\n[a]\r\nk=\"x\"\r\nj=1\r\n\r\n[b]\r\nm=2\r\n\r\n");
    // Keys of s come together in their block, though t was added between them.
    QTest::newRow("into an empty file") << QByteArray() << Changes{ Change::set("s", "a", "1"), Change::set("t", "b", "2"), Change::set("s", "c", "3") }
                                        << u8("[s]\na=1\nc=3\n\n[t]\nb=2\n");
    QTest::newRow("a last line without a line break") << u8("[a]\nk=1") << Changes{ Change::set("a", "k", "2"), Change::set("a", "j", "3"), Change::set("b", "x", "y") }
                                                      << u8("[a]\nk=2\nj=3\n\n[b]\nx=y\n");
    // Several splices that each grow: the edit cannot be made in place.
    QTest::newRow("values lengthened in two places") << u8("[a]\rk=1\r[b]\rx=2\r")
                                                     << Changes{ Change::set("a", "k", "one"), Change::set("b", "x", "two") }
                                                     << u8("[a]\rk=one\r[b]\rx=two\r");
    // The Latin-1 file gets single bytes for both values.
    QTest::newRow("latin-1 stays latin-1") << u8("[a]\nk=\xE9\n") << Changes{ Change::set("a", "k", "\u00FC"), Change::set("a", "j", "\u00E8") }
                                           << u8("[a]\nk=\xFC\nj=\xE8\n");
    // The new lines take CR LF and go above the empty LF line, which stays at the end.
    QTest::newRow("new lines before an empty lf line in a lone-cr file")
        << u8("[b]\rx=1\n\n") << Changes{ Change::set("b", "k", "a"), Change::set("b", "A", "b") } << u8("[b]\rx=1\nk=a\r\nA=b\r\n\n");
    // The empty line before a new section makes one CR LF with a lone CR ending the file; keys
    // set after that go between the two, those set before stay above the empty line.
    QTest::newRow("a new section, then a key, after a last lone cr")
        << u8("[s]\nK=\r") << Changes{ Change::set("A", "k", "1"), Change::set("s", "j", "2") } << u8("[s]\nK=\r\nj=2\n[A]\nk=1\n");
    QTest::newRow("a key, then a new section, after a last lone cr")
        << u8("[s]\nK=\r") << Changes{ Change::set("s", "j", "2"), Change::set("A", "k", "1") } << u8("[s]\nK=\rj=2\n\n[A]\nk=1\n");
    QTest::newRow("a new section between two keys, after a last lone cr")
        << u8("[s]\nK=\r") << Changes{ Change::set("s", "j", "2"), Change::set("A", "k", "1"), Change::set("s", "i", "3") }
        << u8("[s]\nK=\rj=2\ni=3\n\n[A]\nk=1\n");
    QTest::newRow("a new section, then a key, after a last lone cr in a cr lf file")
        << u8("[s]\r\nK=\r") << Changes{ Change::set("A", "k", "1"), Change::set("s", "j", "2") }
        << u8("[s]\r\nK=\rj=2\r\n\r\n[A]\r\nk=1\r\n");
    QTest::newRow("a new section, then a key, after a last header ending in a lone cr")
        << u8("[t]\n[s]\r") << Changes{ Change::set("A", "k", "1"), Change::set("s", "j", "2") } << u8("[t]\n[s]\r\nj=2\n[A]\nk=1\n");
    QTest::newRow("a byte-order mark stays") << u8("\xEF\xBB\xBF[a]\nk=1\n") << Changes{ Change::eraseSection("a"), Change::set("b", "k", "2") }
                                             << u8("\xEF\xBB\xBF[b]\nk=2\n");

    const QByteArray php("; priority=20\nextension=ffi.so\n");
    const QByteArray editorconfig("root = true\n\n[*]\nindent_style = space\n");
    // A new top key goes after the last top key, below the comment.
    QTest::newRow("top: a new key after the module's last key") << php << Changes{ Change::topSet("zend", "1") }
                                                                << u8("; priority=20\nextension=ffi.so\nzend=1\n");
    // The top key is found in any case and its value replaced in place.
    QTest::newRow("top: a key set in place") << editorconfig << Changes{ Change::topSet("ROOT", "false") }
                                             << u8("root = false\n\n[*]\nindent_style = space\n");
    // The new top key goes above the empty line before the first header.
    QTest::newRow("top: a new key above the blank line before the header")
        << editorconfig << Changes{ Change::topSet("charset", "utf-8") } << u8("root = true\ncharset=utf-8\n\n[*]\nindent_style = space\n");
    // Only the key above the header changes; the one under [s] stays.
    QTest::newRow("top: a key of the same name in a section stays") << u8("k=1\n[s]\nk=2\n") << Changes{ Change::topSet("k", "3") }
                                                                    << u8("k=3\n[s]\nk=2\n");
    // With no top key, the new key becomes the first line, above the comment, with the file's CR
    // LF.
    QTest::newRow("top: no key above the header: the first line") << u8("; c\r\n[s]\r\nk=1\r\n") << Changes{ Change::topSet("k", "0") }
                                                                   << u8("k=0\r\n; c\r\n[s]\r\nk=1\r\n");
    // With no header at all, the new key goes after the comment, above the empty line.
    QTest::newRow("top: after the comments of a text without a header") << u8("; priority=20\n\n") << Changes{ Change::topSet("k", "0") }
                                                                       << u8("; priority=20\nk=0\n\n");
    // The indented continuation line stays with its key; the new key goes after it.
    QTest::newRow("top: after a continued value, no header at all") << u8("a=1\n  more\n\n") << Changes{ Change::topSet("b", "2") }
                                                                    << u8("a=1\n  more\nb=2\n\n");
    // A nameless header ends the top keys, so the one below it is not changed and the new key goes
    // first.
    QTest::newRow("top: below a nameless block's header is no top") << u8("[]\nk=1\n") << Changes{ Change::topSet("k", "2") }
                                                                    << u8("k=2\n[]\nk=1\n");
    QTest::newRow("top: into an empty file, then a section") << QByteArray() << Changes{ Change::topSet("a", "1"), Change::set("s", "b", "2") }
                                                             << u8("a=1\n\n[s]\nb=2\n");
    // The new key follows the mark.
    QTest::newRow("top: after a byte-order mark only") << u8("\xEF\xBB\xBF") << Changes{ Change::topSet("a", "1") }
                                                       << u8("\xEF\xBB\xBF" "a=1\n");
    // K finds k in any case; the key of that name under [s] stays.
    QTest::newRow("top: a key deleted, the section's kept") << u8("k=1\nj=2\n[s]\nk=3\n") << Changes{ Change::topDeleteKey("K") }
                                                            << u8("j=2\n[s]\nk=3\n");
    // Deleting and setting again gives back the same bytes.
    QTest::newRow("top: the module's key deleted, then set anew")
        << php << Changes{ Change::topDeleteKey("extension"), Change::topSet("extension", "ffi.so") } << php;
}

// A plan gives what the same changes give made one after another, as one edit.
void tst_IniDocument::manyChanges()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Changes, changes);
    QFETCH(QByteArray, after);
    const IniDocument doc(bytes);
    // Each row changes the text, so oneAfterAnother returns a document to compare.
    QCOMPARE(oneAfterAnother(doc, changes)->bytes(), after);
    const IniDocument result = planned(doc, changes);
    QCOMPARE(result.bytes(), after);
    checkConsistent(result);
    // Neither way of making the changes may alter doc's own bytes.
    QCOMPARE(doc.bytes(), bytes);
}

void tst_IniDocument::manyChangesRefusedWhole_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QString>("reason");

    // The column gives the index, in the plan, of the change that is refused.
    QTest::newRow("the first") << Changes{ Change::set("a", "=x", "1"), Change::set("a", "k", "2") } << 0 << Refusal::keyEquals;
    QTest::newRow("the last, after good ones") << Changes{ Change::set("a", "k", "2"), Change::set("n", "j", "3"), Change::set("a", "", "b") } << 2
                                               << Refusal::emptyKey;
    // Erasing a is fine; the value with a line feed is refused as change 1.
    QTest::newRow("after a deletion") << Changes{ Change::eraseSection("a"), Change::set("a", "k", "x\ny") } << 1 << Refusal::valueBreak;
    // The file holds a Latin-1 byte, so the second change's character cannot be encoded.
    QTest::newRow("a character latin-1 lacks") << Changes{ Change::set("a", "k", "2"), Change::set("a", "k", "\u0100") } << 1
                                               << QStringLiteral("This file is Latin-1 text and cannot hold the character \"\u0100\".");
}

void tst_IniDocument::manyChangesRefusedWhole()
{
    QFETCH(Changes, changes);
    QFETCH(int, refused);
    QFETCH(QString, reason);
    const IniDocument doc(u8("[a]\nk=1\nl=\xE9\n"));
    try {
        doc.planChanges(changes);
        QFAIL("the plan was not refused");
    } catch (const RefusedChange &error) {
        // The error carries the refused change's index.
        QCOMPARE(int(error.change()), refused);
        QCOMPARE(QString::fromUtf8(error.what()), reason);
    }
    // A refused plan must leave the document's bytes and index as they were.
    QCOMPARE(doc.bytes(), u8("[a]\nk=1\nl=\xE9\n"));
    checkConsistent(doc);
}

// Random plans (every other one of sets alone) over small texts with repeated, blank and
// headerless parts: the plan must give exactly the bytes of single writes made one after another.
void tst_IniDocument::manyChangesMatchOneAfterAnother()
{
    const QList<QByteArray> texts = {
        u8(""), u8("[a]\nk=1\n"), u8("; c\r\n[a]\r\nk=1\r\nK=2\r\n\r\n[b]\r\n; note\r\n[A]\r\nj=3"),
        u8("top=1\n[b]\n[c]\nx=\"q\"\n\n"), u8("\xEF\xBB\xBF[a]\nk=1\n[b]\n#c\n"), u8("[a]\rk=1\r[b]\rm=2\r"),
        u8("[a]\nk=\xE9\n[b]\n"),
    };
    const QStringList sections = { "a", "A", "b", "c", "new", " b ", "" };
    const QStringList keys = { "k", "K", "j", "x", "m", "top" };
    const QStringList values = { "1", "2", "", "\"q\"", " s ", "\u00E9" };
    // A fixed seed repeats the same 2000 plans on each run, so a failure can be reproduced.
    QRandomGenerator random(12);
    for (int round = 0; round < 2000; ++round) {
        const IniDocument doc(texts[int(random.bounded(texts.size()))]);
        std::vector<IniChange> plan;
        // bounded(1, 8) gives one to seven changes per plan.
        for (int n = int(random.bounded(1, 8)); n-- > 0;) {
            const auto pick = [&](const QStringList &from) { return from[int(random.bounded(from.size()))]; };
            // Kinds 0 to 3 set, 4 deletes a key and 5 erases a section; even rounds draw from six
            // kinds, so four in six of their changes are sets.
            const quint32 kind = random.bounded(round % 2 ? 4 : 6); // odd rounds: sets only
            // The tool's changes: "" names the keys above the first header.
            plan.push_back({ kind < 4 ? IniChange::Kind::Set : kind == 4 ? IniChange::Kind::DeleteKey : IniChange::Kind::EraseSection,
                             pick(sections), pick(keys), pick(values), IniChange::Requirement::Nothing, EmptyName::TopKeys });
        }
        const std::optional<IniDocument> expected = oneAfterAnother(doc, plan);
        const IniDocument result = planned(doc, plan);
        // When no change alters the text, the plan must give the original bytes.
        QCOMPARE(result.bytes(), expected ? expected->bytes() : doc.bytes());
        checkConsistent(result);
    }
}

void tst_IniDocument::topKeys_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // null: the key is missing
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("distinct"); // no key name repeats

    QTest::newRow("a module file") << u8("; priority=20\nextension=ffi.so\n") << QStringList{ "extension" } << "Extension"
                                   << "ffi.so" << QStringList{ "extension=ffi.so" } << true;
    QTest::newRow("keys above a section") << u8("root = true\n\n[*]\nindent_style = space\n") << QStringList{ "root" } << "root"
                                          << "true" << QStringList{ "root=true" } << true;
    QTest::newRow("no header at all") << u8("\xEF\xBB\xBF" "a=1\r\nb=\"x\"\r\nA=2") << QStringList{ "a", "b", "A" } << "b" << "x"
                                      << QStringList{ "a=1", "b=x", "A=1" } << false;
    QTest::newRow("ends at a nameless header") << u8("k=1\n[]\nj=2\n") << QStringList{ "k" } << "j" << QString()
                                               << QStringList{ "k=1" } << true;
    QTest::newRow("a section's keys are not above it") << u8("[s]\nk=1\n") << QStringList() << "k" << QString() << QStringList() << true;
    QTest::newRow("empty text") << QByteArray() << QStringList() << "k" << QString() << QStringList() << true;
}

// The tool's empty name reads the keys above the first header; the editor's finds nothing there.
void tst_IniDocument::topKeys()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, keys);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, lines);
    QFETCH(bool, distinct);
    const IniDocument doc(bytes);
    // A blank name is empty after trimming, so both names behave the same.
    for (const QString &name : { QString(), QStringLiteral(" \t") }) {
        QVERIFY(doc.hasSection(name, EmptyName::TopKeys));
        QCOMPARE(doc.keyNames(name, EmptyName::TopKeys), keys);
        QCOMPARE(doc.value(name, key, EmptyName::TopKeys), value.isNull() ? std::nullopt : std::optional(value));
        QStringList appended;
        QCOMPARE(doc.appendKeyLines(name, appended, EmptyName::TopKeys), distinct);
        QCOMPARE(appended, lines);

        // Without EmptyName::TopKeys the same name finds no section, no keys and no values.
        QVERIFY(!doc.hasSection(name));
        QCOMPARE(doc.keyNames(name), QStringList());
        QCOMPARE(doc.value(name, key), std::nullopt);
        appended.clear();
        doc.appendKeyLines(name, appended);
        QCOMPARE(appended, QStringList());
        // The editor's empty name has no key to delete.
        QVERIFY(!doc.planDeleteKey(name, key));
        try {
            doc.planValue(name, "k", "v");
            QFAIL("the editor's write into the empty name was not refused");
        } catch (const RefusedWrite &error) {
            QCOMPARE(QString::fromUtf8(error.what()), Refusal::emptySection);
        }
    }
    // The top keys are not listed as a section with an empty name.
    QVERIFY(!doc.sectionNames().contains(QString()));
}

// No GUI is needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_IniDocument)
#include "tst_inidocument.moc"
