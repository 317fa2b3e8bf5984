// A plan of many changes against the same changes made one after another, each planned and
// applied on its own. FuzzInput.h tells how the input becomes a text and its changes; the
// changes' names are chosen on the text as given.
//
// Checked: the plan gives the same bytes as the single edits; it is refused exactly when one of
// them is, as a RefusedChange naming the first refused change with its message; its edit's
// pieces and size agree with the bytes it makes; the result's index equals a fresh parse. The
// same plan made on the scan's excerpt, over the bytes in memory and over a file read in small
// chunks, gives the same bytes and refusals; so do the plan's sets alone, planned by the planner
// itself into UTF-8 text, which it leaves to a document in any other, and its first removal,
// planned by the planner alone.

#include "FuzzInput.h"
#include "IniDocument.h"
#include "IniDocumentTesting.h"
#include "IniError.h"
#include "IniText.h"
#include "ScannedChanges.h"
#include "WritePlanner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using FuzzInput::check;
using FuzzInput::failure;

struct Refusal
{
    size_t change;
    QString reason;
    bool operator==(const Refusal &) const = default;
};

// The bytes after the changes, or the first refusal.
struct Result
{
    QByteArray bytes;
    std::optional<Refusal> refusal;
};

using FuzzInput::planOne;

Result oneAfterAnother(const IniDocument &doc, const std::vector<IniChange> &changes)
{
    IniDocument now = doc.copy();
    for (size_t i = 0; i < changes.size(); ++i) {
        try {
            if (const std::optional<IniEdit> edit = planOne(now, changes[i]))
                now.apply(*edit);
        } catch (const RefusedWrite &refused) {
            return Result{ doc.bytes(), Refusal{ i, QString::fromUtf8(refused.what()) } };
        }
    }
    return Result{ now.bytes(), std::nullopt };
}

QByteArray joined(const IniEdit &edit)
{
    QByteArray bytes;
    for (const std::string_view piece : edit.pieces())
        bytes.append(piece.data(), qsizetype(piece.size()));
    return bytes;
}

void checkScanned(WritePlanner &scan, const std::vector<IniChange> &changes, const Result &expected, const QByteArray &given)
{
    try {
        const std::optional<std::vector<WritePlanner::Splice>> splices = ScannedChanges::plan(scan, changes);
        check(!expected.refusal, "the scan's plan was made although a change is refused", given);
        const QByteArray bytes = splices ? FuzzInput::spliced(given, *splices) : given;
        if (bytes != expected.bytes) {
            std::fprintf(stderr, "single edits: %s\nthe scan's plan: %s\n",
                         expected.bytes.toPercentEncoding(" []=;#").constData(), bytes.toPercentEncoding(" []=;#").constData());
            failure("the scan's plan differs from the single edits'", given);
        }
    } catch (const RefusedChange &refused) {
        check(expected.refusal == Refusal{ refused.change(), QString::fromUtf8(refused.what()) },
              "the scan's refusals differ from the single edits'", given);
    }
}

// The plan's sets alone, without what they require, planned in one pass by the planner.
void checkSetsAlone(const IniDocument &doc, const std::vector<IniChange> &changes, const QByteArray &given)
{
    std::vector<IniChange> setsAlone;
    for (IniChange change : changes) {
        change.required = IniChange::Requirement::Nothing;
        if (change.kind == IniChange::Kind::Set)
            setsAlone.push_back(change);
    }
    const Result expected = oneAfterAnother(doc, setsAlone);
    const IniText::Utf8Sets sets(setsAlone);
    const FuzzInput::MemoryFile file(given);
    WritePlanner planner(file.fd, FuzzInput::chunkFor(given));
    try {
        const std::optional<std::vector<WritePlanner::Splice>> splices = planner.planSets(sets.sets());
        check(doc.isUtf8(), "sets were planned into text that is not UTF-8", given);
        check(!expected.refusal, "the sets were planned although one is refused", given);
        check((splices ? FuzzInput::spliced(given, *splices) : given) == expected.bytes,
              "the planner's sets differ from the single edits'", given);
    } catch (const WritePlanner::NotUtf8Text &) {
        check(!doc.isUtf8(), "sets into UTF-8 text were left to a document", given);
    } catch (const RefusedChange &refused) {
        check(expected.refusal == Refusal{ refused.change(), QString::fromUtf8(refused.what()) },
              "the planner's refusals of sets differ from the single edits'", given);
    }
}

// The plan's first removal, without what it requires, planned by the planner alone.
void checkFirstRemoval(const IniDocument &doc, const std::vector<IniChange> &changes, const QByteArray &given)
{
    const auto removal = std::find_if(changes.begin(), changes.end(),
                                      [](const IniChange &change) { return change.kind != IniChange::Kind::Set; });
    if (removal == changes.end())
        return;
    IniChange change = *removal;
    change.required = IniChange::Requirement::Nothing;
    const Result expected = oneAfterAnother(doc, { change });
    const FuzzInput::MemoryFile file(given);
    WritePlanner planner(file.fd, FuzzInput::chunkFor(given));
    const std::string section = IniText::utf8Of(change.section);
    try {
        const std::optional<std::vector<WritePlanner::Splice>> splices = change.kind == IniChange::Kind::DeleteKey
            ? planner.planDeleteKey(section, IniText::utf8Of(change.key), change.emptyName)
            : planner.planEraseSection(section);
        check(!expected.refusal, "the removal was planned although it is refused", given);
        check((splices ? FuzzInput::spliced(given, *splices) : given) == expected.bytes,
              "the planner's removal differs from the single edit's", given);
    } catch (const RefusedWrite &refused) {
        check(expected.refusal && expected.refusal->reason == QString::fromUtf8(refused.what()),
              "the planner's refusal of a removal differs from the single edit's", given);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::noteSize(size);
    FuzzInput::Input input = FuzzInput::split(data, size);
    IniDocument doc(input.text);
    std::vector<IniChange> changes;
    while (changes.size() < 24 && !input.operations.atEnd())
        changes.push_back(FuzzInput::change(input.operations, doc));

    // The plan is made on the document itself, which the single edits no longer need; the
    // input's text stays for the messages.
    const Result expected = oneAfterAnother(doc, changes);
    const QByteArray &given = input.text;
    WritePlanner inMemory(IniText::bytesOf(given));
    checkScanned(inMemory, changes, expected, given);
    const FuzzInput::MemoryFile file(given);
    WritePlanner fromFile(file.fd, FuzzInput::chunkFor(given));
    checkScanned(fromFile, changes, expected, given);
    checkSetsAlone(doc, changes, given);
    checkFirstRemoval(doc, changes, given);
    try {
        const std::optional<IniEdit> edit = doc.planChanges(changes);
        check(!expected.refusal, "the plan was made although a change is refused", given);
        check(edit.has_value() == (expected.bytes != given), "change or no change differs", given);
        if (edit) {
            const QByteArray pieces = joined(*edit);
            check(pieces.size() == edit->size(), "the edit's size differs from its pieces", given);
            doc.apply(*edit);
            check(pieces == doc.bytes(), "the edit's pieces differ from the bytes it made", given);
        }
    } catch (const RefusedChange &refused) {
        check(expected.refusal == Refusal{ refused.change(), QString::fromUtf8(refused.what()) },
              "refusals differ from the single edits'", given);
    }
    if (doc.bytes() != expected.bytes) {
        std::fprintf(stderr, "single edits: %s\nthe plan:     %s\n", expected.bytes.toPercentEncoding(" []=;#").constData(),
                     doc.bytes().toPercentEncoding(" []=;#").constData());
        failure("the plan's bytes differ from the single edits'", given);
    }
    if (doc.bytes() != given)
        check(IniDocumentTesting::indexEquals(doc, IniDocument(doc.bytes())), "the planned index differs from a fresh parse", doc.bytes());
    return 0;
}
