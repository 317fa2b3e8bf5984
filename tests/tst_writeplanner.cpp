/*
 * Cross-checks planned INI edits three ways: IniDocument's plans, WritePlanner over bytes in
 * memory, and WritePlanner reading a file descriptor in chunks from 1 byte up to 4096.
 * WrittenBytes::written takes a planning call and a function that turns its result into pieces,
 * giving bytes to compare; the tables expect the new file, the word unchanged, or a refusal
 * prefix. changesOf turns short strings into IniChange lists, which feed the document's
 * planChanges, ScannedChanges::plan over a scan, and, for sets alone, Utf8Sets and the one-pass
 * planSets. The document's result is the reference every planner must match.
 */
#include "IniChange.h"
#include "IniDocument.h"
#include "IniText.h"
#include "ScannedChanges.h"
#include "WritePlanner.h"
#include "MemoryFile.h"
#include "WrittenBytes.h"

#include <QTest>

// A set planned on the scan's excerpt must write exactly what the document's plan writes: each
// case is checked against the expected bytes and against the document, and planned over bytes
// in memory and over a file read in chunks from one byte up.
class tst_WritePlanner : public QObject
{
    Q_OBJECT

private slots:
    void setWritesWhatTheDocumentWrites_data();
    void setWritesWhatTheDocumentWrites();
    void changesWriteWhatTheDocumentWrites_data();
    void changesWriteWhatTheDocumentWrites();
    void setsAloneWriteWhatTheDocumentWrites_data();
    void setsAloneWriteWhatTheDocumentWrites();
};

namespace {

using WrittenBytes::written;

// Changes written "set|S|K|V", "key|S|K" (delete a key), "section|S" (delete a section); a
// leading "!" requires the key (or for "section", the section) to be there, and a leading "^"
// makes it the tool's change, whose empty section name names the keys above the first header.
std::vector<IniChange> changesOf(const QStringList &words)
{
    std::vector<IniChange> changes;
    for (QString word : words) {
        IniChange change;
        // The caret is checked before the bang, so a change marked with both must be written "^!",
        // as the top-key row does.
        if (word.startsWith('^')) {
            word.remove(0, 1);
            change.emptyName = EmptyName::TopKeys;
        }
        if (word.startsWith('!')) {
            word.remove(0, 1);
            // The kind after the bang decides: "!section|s" requires the section, and every other
            // kind, a set included, requires the key.
            change.required = word.startsWith("section") ? IniChange::Requirement::Section : IniChange::Requirement::Key;
        }
        const QStringList parts = word.split('|');
        // Any first part other than set or key, not only section, becomes an erase of a section.
        change.kind = parts[0] == "set" ? IniChange::Kind::Set
                    : parts[0] == "key" ? IniChange::Kind::DeleteKey : IniChange::Kind::EraseSection;
        // parts.value gives an empty string for a missing part, so "section|S" leaves key and
        // value empty and "^set||k|v" gives an empty section name.
        change.section = parts.value(1);
        change.key = parts.value(2);
        change.value = parts.value(3);
        changes.push_back(change);
    }
    return changes;
}

} // namespace

void tst_WritePlanner::setWritesWhatTheDocumentWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    // Section a has two blocks, a and A, with b between; names match ignoring case, so both blocks
    // belong to one section.
    const QByteArray repeated("[a]\nk=1\n[b]\nx=2\n[A]\nm=4\n");
    // An existing key changes in the block holding it, even when that is a later block.
    QTest::newRow("key of a later block") << repeated << "a" << "m" << "5"
                                          << QByteArray("[a]\nk=1\n[b]\nx=2\n[A]\nm=5\n");
    // A new key goes at the end of the first block of its section, not the last.
    QTest::newRow("new key into the first block") << repeated << "A" << "n" << "6"
                                                  << QByteArray("[a]\nk=1\nn=6\n[b]\nx=2\n[A]\nm=4\n");
    // K matches k ignoring case and the value is already 1, so the set must report unchanged.
    QTest::newRow("unchanged") << repeated << "a" << "K" << "1" << QByteArray("unchanged");
    // A value with blanks at either end is written in double quotes.
    QTest::newRow("quoted as needed") << repeated << "b" << "x" << " y "
                                      << QByteArray("[a]\nk=1\n[b]\nx=\" y \"\n[A]\nm=4\n");
    // An unended last line gets a break before the new key, and the new key ends with one.
    QTest::newRow("last line without a line break") << QByteArray("[a]\nk=1") << "a" << "n" << "6"
                                                    << QByteArray("[a]\nk=1\nn=6\n");
    // A new section is set off by a blank line and uses the file's CR LF breaks.
    QTest::newRow("new section after the last line")
        << QByteArray("[a]\r\nk=1\r\n") << "c" << "x" << "1" << QByteArray("[a]\r\nk=1\r\n\r\n[c]\r\nx=1\r\n");
    QTest::newRow("new section after an unended line")
        << QByteArray("k=v") << "c" << "x" << "1" << QByteArray("k=v\n\n[c]\nx=1\n");
    QTest::newRow("new section after a blank line") << QByteArray("[a]\n\n") << "c" << "x" << "1"
                                                    << QByteArray("[a]\n\n[c]\nx=1\n");
    // When a lone CR comes first and an LF appears anywhere, new lines end in CR LF; the next two
    // rows show the same whether the LF lies inside the section, elsewhere, or only at the end.
    QTest::newRow("lone CR first, LF in the section") << QByteArray("[a]\rk=1\n[b]\ny=2\n") << "a" << "n" << "6"
                                                      << QByteArray("[a]\rk=1\nn=6\r\n[b]\ny=2\n");
    QTest::newRow("lone CR first, LF only elsewhere") << QByteArray("[a]\rk=1\r[b]\ny=2\n") << "a" << "n" << "6"
                                                      << QByteArray("[a]\rk=1\rn=6\r\n[b]\ny=2\n");
    QTest::newRow("CR of the first line, LF of the last")
        << QByteArray("k=1\r[t]\n\n") << "c" << "x" << "1" << QByteArray("k=1\r[t]\n\n[c]\r\nx=1\r\n");
    // A file holding only the mark keeps it in front of the new section, with no blank line before
    // the header.
    QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << "s" << "k" << "v"
                                          << QByteArray("\xEF\xBB\xBF[s]\nk=v\n");
    QTest::newRow("latin-1 turned UTF-8 is refused")
        << QByteArray("[a]\nk=\xE9\nj=\xC3\xA9\n") << "a" << "k" << "x"
        << QByteArray("refused: This change would make the rest of this Latin-1 file read as UTF-8 text.");
    // The value is given as a Unicode character but written in the file's Latin-1 encoding,
    // leaving the other Latin-1 byte as it was.
    QTest::newRow("latin-1 kept") << QByteArray("[a]\nk=1\nj=\xE9\n") << "a" << "k" << "\u00E4"
                                  << QByteArray("[a]\nk=\xE4\nj=\xE9\n");
    QTest::newRow("empty key refused") << repeated << "a" << "" << "v"
                                       << QByteArray("refused: A key name cannot be empty.");
    // Headers indented by spaces or tabs still count, so the set finds the indented second block
    // of a.
    QTest::newRow("headers after blanks") << QByteArray("[a]\n k=1\n\t [b]\nx=2\n  [a]\nm=4\n") << "A" << "m" << "6"
                                          << QByteArray("[a]\n k=1\n\t [b]\nx=2\n  [a]\nm=6\n");
    QTest::newRow("header line split by CR LF") << QByteArray("[a]\r\nk=1\r\n[b]\r\nx=2\r\n") << "b" << "x" << "3"
                                                << QByteArray("[a]\r\nk=1\r\n[b]\r\nx=3\r\n");
    // A Latin-1 byte outside the edited section still decides that the new value is written in
    // Latin-1.
    QTest::newRow("latin-1 byte only outside the section")
        << QByteArray("[a]\nk=1\n[b]\nj=\xE9\n") << "a" << "k" << "\u00E4" << QByteArray("[a]\nk=\xE4\n[b]\nj=\xE9\n");
    // Section names compare ignoring case beyond ASCII: the uppercase name finds the UTF-8 header.
    QTest::newRow("utf-8 name of other case")
        << QByteArray("[\xC3\x84rger]\nk=1\n[b]\nx=2\n") << "\u00E4RGER" << "k" << "2"
        << QByteArray("[\xC3\x84rger]\nk=2\n[b]\nx=2\n");
}

void tst_WritePlanner::setWritesWhatTheDocumentWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    // The scan's splices are turned into bytes by its own pieces method.
    WritePlanner scan(IniText::bytesOf(bytes));
    QCOMPARE(written([&] { return scan.planSet(section.toStdString(), key.toStdString(), value.toStdString()); },
                     [&](const std::vector<WritePlanner::Splice> &splices) { return scan.pieces(splices); }),
             expected);
    const MemoryFile file(bytes);
    QVERIFY(file.fd() >= 0);
    // Chunks from 1 byte up make headers, CR LF pairs and multi-byte characters straddle chunk
    // edges; 4096 reads these small files in one chunk.
    for (const std::size_t chunk : { 1, 2, 3, 5, 16, 4096 }) {
        WritePlanner chunked(file.fd(), chunk);
        const QByteArray answer = written([&] { return chunked.planSet(section.toStdString(), key.toStdString(), value.toStdString()); },
                                          [&](const std::vector<WritePlanner::Splice> &splices) { return splicedPieces(IniText::bytesOf(bytes), splices); });
        QVERIFY2(answer == expected, qPrintable(QStringLiteral("chunk %1: %2").arg(chunk).arg(QString::fromLatin1(answer))));
    }
    // The document takes QString names while the planners take toStdString's UTF-8, so both must
    // reach the same bytes from the same text.
    const IniDocument doc(bytes);
    QCOMPARE(written([&] { return doc.planValue(section, key, value); },
                     [](const IniEdit &edit) { return edit.pieces(); }),
             expected);
}

void tst_WritePlanner::changesWriteWhatTheDocumentWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray three("[a]\nk=1\n[b]\nx=2\n[c]\ny=3\n");
    QTest::newRow("sets in sections apart, one of them new")
        << three << QStringList{ "set|a|k|9", "set|c|y|8", "set|d|z|7" }
        << QByteArray("[a]\nk=9\n[b]\nx=2\n[c]\ny=8\n\n[d]\nz=7\n");
    // Erasing a section keeps the comment and blank line sitting above the next header.
    QTest::newRow("the comment above the next header stays")
        << QByteArray("[a]\nk=1\n; about b\n\n[b]\nx=2\n") << QStringList{ "section|a" }
        << QByteArray("; about b\n\n[b]\nx=2\n");
    // An erased last block takes its trailing comment with it.
    QTest::newRow("the last block goes with its comment")
        << QByteArray("[b]\nx=2\n[a]\nk=1\n; end\n") << QStringList{ "section|A" } << QByteArray("[b]\nx=2\n");
    // Deleting a key acts on every block of the section and leaves an emptied header in place.
    QTest::newRow("a key of every block deleted")
        << QByteArray("[a]\nk=1\n[b]\nk=2\n[a]\nk=3\nj=4\n") << QStringList{ "key|a|k" }
        << QByteArray("[a]\n[b]\nk=2\n[a]\nj=4\n");
    // After the last block is erased, the new section follows the text that remains, after one
    // blank line.
    QTest::newRow("a new section follows what the deleted last block leaves")
        << QByteArray("\n[a]\nk=1\n[b]\nx=2\n") << QStringList{ "section|b", "set|c|z|1" }
        << QByteArray("\n[a]\nk=1\n\n[c]\nz=1\n");
    // Deleting k removes a CR LF line, yet the new key still ends in CR LF because an LF is left
    // later in the file.
    QTest::newRow("the LF that decides new lines deleted, another kept")
        << QByteArray("[a]\rk=1\r\n[b]\rx=0\r[c]\rz=3\nw=4\r") << QStringList{ "key|a|k", "set|a|y|2" }
        << QByteArray("[a]\ry=2\r\n[b]\rx=0\r[c]\rz=3\nw=4\r");
    // A section erased and set again in one plan is added anew at the end, not in its old place.
    QTest::newRow("a section deleted and set again")
        << three << QStringList{ "section|b", "set|b|x|5" } << QByteArray("[a]\nk=1\n[c]\ny=3\n\n[b]\nx=5\n");
    // A lone CR and an LF brought together by a removal would read as one line break: the
    // line before ends in CR LF instead, and every other line stays as it was.
    QTest::newRow("a key between a lone CR and an LF line")
        << QByteArray("[path]\nvideo66=29723\t\rdata=x=DSN63\r\n\n[next]\n") << QStringList{ "key|path|data" }
        << QByteArray("[path]\nvideo66=29723\t\r\n\n[next]\n");
    // The same holds when a whole section goes: the lone CR ending k=1 becomes CR LF.
    QTest::newRow("a section between a lone CR and an LF line")
        << QByteArray("[a]\nj=0\nk=1\r[s]\r\nx=2\n\n[next]\n") << QStringList{ "section|s" }
        << QByteArray("[a]\nj=0\nk=1\r\n\n[next]\n");
    // Each deletion applies to the text the previous one left, ending with the header's lone CR
    // turned into CR LF.
    QTest::newRow("keys deleted one after another up to an LF line")
        << QByteArray("[a]\rk=1\r\nj=2\n\n[b]\n") << QStringList{ "key|a|k", "key|a|j" } << QByteArray("[a]\r\n\n[b]\n");
    // Nothing follows the removed line, so no LF meets the lone CR and it stays as it is.
    QTest::newRow("the last key after a lone CR")
        << QByteArray("[a]\nj=1\rk=2\n") << QStringList{ "key|a|k" } << QByteArray("[a]\nj=1\r");
    // A required key that is missing refuses the whole plan, including the earlier set that could
    // succeed; only the refusal prefix is compared.
    QTest::newRow("a missing key required")
        << three << QStringList{ "set|a|k|9", "!set|b|q|1" } << QByteArray("refused: ");

    // Keys above the first header, with comments among them, for the changes marked with a caret.
    const QByteArray module("; priority=20\nextension=ffi.so\n; more\nzend=0\n\n[a]\nk=1\n[b]\nx=2\n");
    // A new top key goes after the last key above the header, before the blank line.
    QTest::newRow("top: a new key after the last key above the header")
        << module << QStringList{ "^set||opcache|1" }
        << QByteArray("; priority=20\nextension=ffi.so\n; more\nzend=0\nopcache=1\n\n[a]\nk=1\n[b]\nx=2\n");
    // The top zend is matched ignoring case and set to 1, while the set of zend in b adds a
    // separate key there.
    QTest::newRow("top: a key set and one deleted, a section's kept")
        << module << QStringList{ "^set||ZEND|1", "^key||extension", "set|b|zend|2" }
        << QByteArray("; priority=20\n; more\nzend=1\n\n[a]\nk=1\n[b]\nx=2\nzend=2\n");
    // The required top key exists, so its value is replaced and the spaces around the equals sign
    // are kept.
    QTest::newRow("top: required there")
        << QByteArray("root = true\n\n[*]\nindent_style = space\n") << QStringList{ "^!set||root|false" }
        << QByteArray("root = false\n\n[*]\nindent_style = space\n");
    // With no top keys yet, the new one becomes the file's first line, above the leading comment.
    QTest::newRow("top: none yet, the first line")
        << QByteArray("; about a\n\n[a]\nk=1\n[b]\nx=2\n") << QStringList{ "^set||t|1" }
        << QByteArray("t=1\n; about a\n\n[a]\nk=1\n[b]\nx=2\n");
    QTest::newRow("top: a key deleted")
        << module << QStringList{ "^key||extension" }
        << QByteArray("; priority=20\n; more\nzend=0\n\n[a]\nk=1\n[b]\nx=2\n");
    // Deleting the only Latin-1 byte would leave the rest reading as UTF-8, so the plan is
    // refused.
    QTest::newRow("Latin-1: the only Latin-1 byte deleted")
        << QByteArray("[a]\nk=\xE9\n[b]\nj=\xC3\xA9\n") << QStringList{ "key|A|K" } << QByteArray("refused: ");
    QTest::newRow("Latin-1: a section of a Latin-1 name deleted")
        << QByteArray("[caf\xE9]\nk=1\n[b]\nj=\xE9\n") << QStringList{ "section|café" } << QByteArray("[b]\nj=\xE9\n");
    // Deleting the first line would bring the mark's bytes to the front of the file, so the plan
    // is refused.
    QTest::newRow("a mark's bytes brought to the front")
        << QByteArray("k=1\n\xEF\xBB\xBFj=2\n[a]\n") << QStringList{ "^key||k" } << QByteArray("refused: ");
    // Without a caret, an empty section name is refused instead of naming the top keys.
    QTest::newRow("top: the editor's change is refused")
        << module << QStringList{ "set||zend|1" } << QByteArray("refused: A section name cannot be empty.");
}

// Many changes planned on the scan's excerpt write exactly what the document's plan writes.
void tst_WritePlanner::changesWriteWhatTheDocumentWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, changes);
    QFETCH(QByteArray, expected);

    const std::vector<IniChange> plan = changesOf(changes);
    const IniDocument doc(bytes);
    // Every planner below must match these bytes in full, so a refusal's reason must agree
    // exactly, not only by its prefix.
    const QByteArray documentWrites =
        written([&] { return doc.planChanges(plan); }, [](const IniEdit &edit) { return edit.pieces(); });
    // A refusal is told by its start: the reason follows.
    if (expected.startsWith("refused: "))
        QVERIFY2(documentWrites.startsWith(expected), documentWrites.constData());
    else
        QCOMPARE(documentWrites, expected);
    WritePlanner scan(IniText::bytesOf(bytes));
    // ScannedChanges::plan drives the scan through the whole list of changes.
    QCOMPARE(written([&] { return ScannedChanges::plan(scan, plan); },
                     [&](const std::vector<WritePlanner::Splice> &splices) { return scan.pieces(splices); }),
             documentWrites);
    const MemoryFile file(bytes);
    QVERIFY(file.fd() >= 0);
    for (const std::size_t chunk : { 1, 3, 16, 4096 }) {
        WritePlanner chunked(file.fd(), chunk);
        const QByteArray answer = written([&] { return ScannedChanges::plan(chunked, plan); },
                                          [&](const std::vector<WritePlanner::Splice> &splices) { return splicedPieces(IniText::bytesOf(bytes), splices); });
        QVERIFY2(answer == documentWrites, qPrintable(QStringLiteral("chunk %1: %2").arg(chunk).arg(QString::fromLatin1(answer))));
    }
    // One removal is also planned by the planner itself, without a document.
    const IniChange &first = plan.front();
    // Only a lone delete with no requirement is also planned by the direct delete methods; sets
    // and required changes stop here.
    if (plan.size() != 1 || first.kind == IniChange::Kind::Set || first.required != IniChange::Requirement::Nothing)
        return;
    for (const std::size_t chunk : { 1, 3, 16, 4096 }) {
        WritePlanner chunked(file.fd(), chunk);
        const QByteArray answer = written([&] {
            // planDeleteKey gets emptyName so a caret delete can reach a top key; planEraseSection
            // takes only the section name.
            return first.kind == IniChange::Kind::DeleteKey
                ? chunked.planDeleteKey(first.section.toStdString(), first.key.toStdString(), first.emptyName)
                : chunked.planEraseSection(first.section.toStdString());
        }, [&](const std::vector<WritePlanner::Splice> &splices) { return splicedPieces(IniText::bytesOf(bytes), splices); });
        QVERIFY2(answer == documentWrites, qPrintable(QStringLiteral("chunk %1: %2").arg(chunk).arg(QString::fromLatin1(answer))));
    }
}

void tst_WritePlanner::setsAloneWriteWhatTheDocumentWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("changes");

    const QByteArray three("[a]\nk=1\n[b]\nx=2\n[c]\ny=3\n");
    QTest::newRow("sets apart, one new") << three << QStringList{ "set|a|k|9", "set|C|Y|8", "set|d|z|7" };
    // One key and one new key are each set twice with names in other case, and both plans must
    // merge the repeats alike.
    QTest::newRow("one key set twice, one new key twice") << three << QStringList{ "set|a|k|2", "set|b|n|1", "set|a|K|3", "set|b|N|4" };
    // The second value holds a line break, so it is refused on its own text after a valid first
    // set.
    QTest::newRow("a later set refused on its own text") << three << QStringList{ "set|a|k|9", "set|b|x|a\nb" };
    // Both sets would be refused, so the two plans must name the same one, the change that comes
    // first.
    QTest::newRow("a set refused where it would go, before one refused on its own text")
        << three << QStringList{ "set|a|;k|1", "set|b|=|2" };
    QTest::newRow("the keys above the first header") << QByteArray("top=1\n[a]\nk=1\n") << QStringList{ "^set||top|2", "^set|a|new|3" };
    QTest::newRow("UTF-8 names in other case") << QByteArray("[Größe]\nÄpfel=1\n") << QStringList{ "set|GRÖSSE|äpfel|2" };
    QTest::newRow("CR LF and a new section") << QByteArray("[a]\r\nk=1\r\n") << QStringList{ "set|b|k|2", "set|a|k|3" };
}

// Sets alone, planned by the planner itself in one pass, write what the document's plan writes;
// text that is not UTF-8 is the document's to replay.
void tst_WritePlanner::setsAloneWriteWhatTheDocumentWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, changes);

    const std::vector<IniChange> plan = changesOf(changes);
    // The sets are built once from the change list and replayed for each chunk size.
    const IniText::Utf8Sets sets(plan);
    const IniDocument doc(bytes);
    const QByteArray documentWrites =
        written([&] { return doc.planChanges(plan); }, [](const IniEdit &edit) { return edit.pieces(); });
    // A refusal names the same change.
    auto refusedChange = [](auto plan) -> qsizetype {
        try {
            plan();
        } catch (const RefusedChange &refused) {
            return qsizetype(refused.change());
        }
        return -1;
    };
    const qsizetype documentRefuses = refusedChange([&] { return doc.planChanges(plan); });
    const MemoryFile file(bytes);
    QVERIFY(file.fd() >= 0);
    for (const std::size_t chunk : { 1, 3, 16, 4096 }) {
        WritePlanner chunked(file.fd(), chunk);
        // Each chunk size plans twice: once to catch the refused change, once through written for
        // the bytes.
        QCOMPARE(refusedChange([&] { return chunked.planSets(sets.sets()); }), documentRefuses);
        const QByteArray answer = written([&] { return chunked.planSets(sets.sets()); },
                                          [&](const std::vector<WritePlanner::Splice> &splices) { return splicedPieces(IniText::bytesOf(bytes), splices); });
        QVERIFY2(answer == documentWrites, qPrintable(QStringLiteral("chunk %1: %2").arg(chunk).arg(QString::fromLatin1(answer))));
    }
    QByteArray latin1 = bytes;
    // The comment line carries a byte that is not UTF-8, so planSets must throw NotUtf8Text rather
    // than plan the sets.
    latin1.append("; caf\xe9\n");
    WritePlanner other(IniText::bytesOf(latin1));
    QVERIFY_THROWS_EXCEPTION(WritePlanner::NotUtf8Text, other.planSets(sets.sets()));
}

QTEST_GUILESS_MAIN(tst_WritePlanner)
#include "tst_writeplanner.moc"
