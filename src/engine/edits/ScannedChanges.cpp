#include "ScannedChanges.h"

#include "IniDocument.h"
#include "IniError.h"
#include "IniText.h"
#include "WritePlanner.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

namespace {

// An edit of doc as ranges of doc's bytes and their new text: the gaps between the pieces that
// are runs of doc's own bytes.
std::vector<ByteSplice> splicesOf(const IniDocument &doc, const IniEdit &edit)
{
    const char *const begin = doc.bytes().constData();
    const char *const end = begin + doc.bytes().size();
    std::vector<ByteSplice> splices;
    std::ptrdiff_t pos = 0;
    std::string text;
    auto spliceUntil = [&](std::ptrdiff_t until) {
        if (until != pos || !text.empty())
            splices.push_back(ByteSplice{ pos, until, text });
        text.clear();
    };
    for (const std::string_view piece : edit.pieces()) {
        const std::less_equal<const char *> atOrBefore;
        if (!atOrBefore(begin, piece.data()) || !atOrBefore(piece.data() + piece.size(), end)) {
            text.append(piece);
            continue;
        }
        spliceUntil(piece.data() - begin);
        pos = piece.data() + piece.size() - begin;
    }
    spliceUntil(end - begin);
    return splices;
}

// The changes planned on a document of the lines they depend on.
std::optional<std::vector<ByteSplice>> planOnDocument(WritePlanner &planner, const std::vector<IniChange> &changes)
{
    std::vector<std::string> names;
    EmptyName emptyName = EmptyName::Nothing; // an excerpt with the top lines serves every change
    for (const IniChange &change : changes) {
        names.push_back(IniText::utf8Of(change.section)); // the planner finds no block for invalid text
        if (change.emptyName == EmptyName::TopKeys)
            emptyName = EmptyName::TopKeys;
    }
    const std::vector<std::string_view> sections(names.begin(), names.end());
    return planner.planOn(sections, WritePlanner::Planned::ManyChanges, emptyName,
                          [&](std::string_view lines, bool utf8) -> std::optional<std::vector<ByteSplice>> {
                              // The document reads the lines where they are: planning copies nothing.
                              const IniDocument part(QByteArray::fromRawData(lines.data(), qsizetype(lines.size())), utf8);
                              const std::optional<IniEdit> edit = part.planChanges(changes);
                              return edit ? std::optional(splicesOf(part, *edit)) : std::nullopt;
                          });
}

// One removal, planned by the planner alone.
std::optional<std::vector<ByteSplice>> planRemoval(WritePlanner &planner, const IniChange &removal)
{
    const std::string section = IniText::utf8Of(removal.section);
    if (removal.kind == IniChange::Kind::EraseSection)
        return planner.planEraseSection(section);
    return planner.planDeleteKey(section, IniText::utf8Of(removal.key), removal.emptyName);
}

} // namespace

namespace ScannedChanges {

std::optional<std::vector<ByteSplice>> plan(WritePlanner &planner, const std::vector<IniChange> &changes)
{
    // What the text must hold is checked on a document; so are changes of more than one kind.
    const bool required = std::any_of(changes.begin(), changes.end(), [](const IniChange &change) {
        return change.required != IniChange::Requirement::Nothing;
    });
    const bool onlySets = std::all_of(changes.begin(), changes.end(),
                                      [](const IniChange &change) { return change.kind == IniChange::Kind::Set; });
    if (!required && onlySets) {
        try {
            return planner.planSets(IniText::Utf8Sets(changes).sets());
        } catch (const WritePlanner::NotUtf8Text &) {
            return planOnDocument(planner, changes); // replayed one after another
        }
    }
    if (!required && changes.size() == 1) {
        try {
            return planRemoval(planner, changes.front());
        } catch (const RefusedWrite &refused) {
            throw RefusedChange(0, refused.what());
        }
    }
    return planOnDocument(planner, changes);
}

} // namespace ScannedChanges
