/*
 * Turns names and values given as UTF-8 into the bytes a UTF-8 or Latin-1 text stores, throwing
 * RefusedWrite for what no line can hold, and checks a finished result for what single lines
 * cannot show. storedSet checks one set in a fixed order and encodes each part through
 * encodeOrRefuse; storedName encodes a lookup name without throwing; storedSets runs storedSet
 * over a batch as UTF-8 up to the first refusal.
 */
#include "StoredSet.h"

#include "IniBytes.h"
#include "IniError.h"
#include "NotReadBack.h"

#include <algorithm>

namespace {

// User-facing reasons for a refused write.
const char *const EmptySection = "A section name cannot be empty.";
const char *const SectionBreak = "A section name cannot contain a line break.";
const char *const EmptyKey = "A key name cannot be empty.";
const char *const KeyBreak = "A key name cannot contain a line break.";
const char *const KeyEquals = "A key name cannot contain \"=\".";
const char *const ValueBreak = "A value cannot contain a line break.";
const char *const InvalidChar = "The text contains an invalid character.";
const char *const BecomesUtf8 = "This change would make the rest of this Latin-1 file read as UTF-8 text.";

bool hasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool startsWithBom(const std::vector<std::string_view> &pieces)
{
    // Gathers the first Bom.size() bytes across as many pieces as it takes, since a leading piece
    // may be shorter than the mark or empty.
    std::string front;
    for (auto piece = pieces.begin(); piece != pieces.end() && front.size() < IniBytes::Bom.size(); ++piece)
        front.append(piece->substr(0, IniBytes::Bom.size() - front.size()));
    return front == IniBytes::Bom;
}

// The text in the file's character set; refused at its first character that is no valid UTF-8
// or that Latin-1 lacks, whichever comes first.
std::string encodeOrRefuse(std::string_view utf8, bool utf8Text)
{
    if (utf8Text) {
        if (!IniBytes::isValidUtf8(utf8))
            throw RefusedWrite(InvalidChar);
        return std::string(utf8);
    }
    std::string latin1;
    latin1.reserve(utf8.size());
    const char *const end = utf8.data() + utf8.size();
    std::size_t length = 0;
    // Each step decodes one sequence and advances by its length. A sequence that is not valid
    // UTF-8 is refused before the range check; a character up to 0xFF becomes one byte, so "é",
    // two bytes in UTF-8, becomes one.
    for (const char *p = utf8.data(); p < end; p += length) {
        const char32_t c = IniBytes::decodeUtf8(p, end, length);
        if (!IniBytes::isValidUtf8(std::string_view(p, length)))
            throw RefusedWrite(InvalidChar);
        if (c > 0xFF)
            throw RefusedWrite("This file is Latin-1 text and cannot hold the character \""
                               + std::string(p, length) + "\".");
        latin1.push_back(char(c));
    }
    return latin1;
}

} // namespace

std::optional<StoredSet> storedSet(std::string_view section, std::string_view key, std::string_view value, bool utf8,
                                   EmptyName emptyName)
{
    section = IniBytes::trimmed(section);
    key = IniBytes::trimmed(key);
    // Checked after trimming, so blanks alone count as empty too; the order of the checks below
    // decides which reason is shown when several apply.
    if (key.empty() && value.empty())
        return std::nullopt;
    if (hasLineBreak(section))
        throw RefusedWrite(SectionBreak);
    if (section.empty() && emptyName == EmptyName::Nothing)
        throw RefusedWrite(EmptySection);
    if (hasLineBreak(key))
        throw RefusedWrite(KeyBreak);
    if (key.empty())
        throw RefusedWrite(EmptyKey);
    if (key.find('=') != std::string_view::npos)
        throw RefusedWrite(KeyEquals);
    if (hasLineBreak(value))
        throw RefusedWrite(ValueBreak);
    return StoredSet{ encodeOrRefuse(section, utf8), encodeOrRefuse(key, utf8), encodeOrRefuse(value, utf8) };
}

std::optional<std::string> storedName(std::string_view name, bool utf8)
{
    try {
        // A refusal becomes nothing, so a lookup of that name finds nothing.
        return encodeOrRefuse(IniBytes::trimmed(name), utf8);
    } catch (const RefusedWrite &) {
        return std::nullopt; // no name the text holds
    }
}

StoredSets storedSets(const std::vector<GivenSet> &given)
{
    StoredSets stored;
    stored.sets.reserve(given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        try {
            // A set that gives nothing is skipped, but change keeps its place in given: with the
            // second of three blank, the stored sets are numbered 0 and 2.
            if (std::optional<StoredSet> set = storedSet(given[i].section, given[i].key, given[i].value, true, given[i].emptyName)) {
                set->change = i;
                stored.sets.push_back(std::move(*set));
            }
        } catch (const RefusedWrite &refused) {
            stored.refusedEarly.emplace(i, refused.what());
            // Sets after the first refusal are not stored.
            break;
        }
    }
    return stored;
}

bool checkResult(const std::vector<std::string_view> &pieces, bool utf8, std::size_t bom)
{
    if (bom == 0 && startsWithBom(pieces))
        throw RefusedWrite(NotReadBack);
    // Untouched bytes must keep their meaning, not just their values. Pieces hold whole lines,
    // so no UTF-8 sequence spans two of them.
    if (utf8)
        return true;
    // A Latin-1 text holding any piece that is not valid UTF-8 still reads as Latin-1; otherwise
    // every byte past the mark must be ASCII.
    if (!std::all_of(pieces.begin(), pieces.end(), IniBytes::isValidUtf8))
        return false;
    // Counts the mark's bytes down across pieces: with bom 3 and a first piece of 2 bytes, it
    // skips all of that piece and 1 byte of the next.
    std::size_t skip = bom;
    for (const std::string_view piece : pieces) {
        const std::size_t from = std::min(skip, piece.size());
        if (!IniBytes::isAscii(piece.substr(from)))
            throw RefusedWrite(BecomesUtf8);
        skip -= from;
    }
    return true;
}
