/*
 * Answers questions about an INI text streamed from a ByteSource: which sections it names, a
 * section's key names, a key's value, a section's key lines, and where the wanted sections' blocks
 * lie. walk drives every query except blocks: it reads lines through a LineWalker and gives each
 * header's name to onHeader and each key line to onKey. onHeader's Block answer decides whether
 * the block's keys are read, skipped without parsing, or the walk stops. Names compare as the text
 * does: ASCII ignoring case always, other characters by case folding only once isUtf8 has found
 * the whole text to be UTF-8. isUtf8 caches its answer in m_utf8, which blocks can also fill from
 * a check run during its own walk.
 */
#include "StreamScan.h"

#include "ByteSource.h"
#include "CaseFolding.h"
#include "IniBytes.h"
#include "LineWalker.h"
#include "LookupBatch.h"
#include "SeenNames.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

using IniBytes::LineKind;

namespace {

// Latin-1 text as UTF-8.
void appendLatin1AsUtf8(std::string_view latin1, std::string &out)
{
    // Each Latin-1 byte is the code point of the same value, so a byte of 0x80 or above becomes
    // two UTF-8 bytes and one below stays one.
    for (const char c : latin1)
        IniBytes::appendUtf8(char32_t(static_cast<unsigned char>(c)), out);
}

// UTF-8 text as Latin-1; nothing when it holds a character above U+00FF. The text is valid UTF-8.
std::optional<std::string> utf8AsLatin1(std::string_view utf8)
{
    std::string out;
    // decodeUtf8 reports how many bytes the character took, which moves p to the next sequence.
    for (const char *p = utf8.data(), *e = p + utf8.size(); p < e;) {
        std::size_t length = 0;
        const char32_t c = IniBytes::decodeUtf8(p, e, length);
        // A code point above 0xFF has no Latin-1 byte, so no Latin-1 text can hold this name.
        if (c > 0xFF)
            return std::nullopt;
        out += char(c);
        p += length;
    }
    return out;
}

} // namespace

// top picks what happens to the key lines before the first header: Block::Read hands them to
// onKey, anything else skips straight to the first header. beforeRefill goes to the LineWalker
// unchanged.
template <typename OnHeader, typename OnKey>
void StreamScan::walk(OnHeader onHeader, OnKey onKey, std::function<void()> beforeRefill, Block top)
{
    // Starts at offset 0, so each query reads the text from its beginning.
    LineWalker walk(*m_source, 0, LineWalker::Bom::Skipped, std::move(beforeRefill));
    std::string_view line;
    // True while line holds a header that onHeader has not yet been given.
    bool atHeader = false;
    // Reads key lines up to the next header; false when onKey says to stop.
    auto readBlock = [&] {
        atHeader = false;
        while (walk.nextLine(line)) {
            const IniBytes::LineParts parts = IniBytes::parseLine(line);
            // The header is left in line for the outer loop, which asks onHeader about it.
            if (parts.kind == LineKind::Header) {
                atHeader = true;
                return true;
            }
            // Lines of any kind other than Key and Header are passed over.
            if (parts.kind == LineKind::Key && !onKey(line, parts))
                return false;
        }
        // The end of the text: true, but atHeader stays false and the outer loop ends.
        return true;
    };
    if (top == Block::Read) {
        if (!readBlock())
            return;
    } else {
        // Without reading the top block, the walk jumps to the first header; none means nothing is
        // reported.
        atHeader = walk.nextHeader(line);
    }
    while (atHeader) {
        // The header line is parsed once more here, since readBlock and nextHeader hand over only
        // its text.
        const Block block = onHeader(IniBytes::name(line, IniBytes::parseLine(line)));
        if (block == Block::Stop)
            return;
        // Skip moves to the next header without parsing the skipped block's lines.
        if (block == Block::Skip)
            atHeader = walk.nextHeader(line);
        else if (!readBlock())
            return;
    }
}

bool StreamScan::namesTop(std::string_view section, EmptyName emptyName)
{
    // A blank or empty section name stands for the keys before any header only when emptyName is
    // TopKeys; e.g. "  " with TopKeys gives true.
    return emptyName == EmptyName::TopKeys && IniBytes::trimmed(section).empty();
}

namespace {

// Compares each name met with the one asked for, as the text compares names.
class WantedName
{
public:
    // Whether the stored name is ASCII is worked out once, not at every header.
    WantedName(std::string stored, StreamScan &scan)
        : m_stored(std::move(stored))
        , m_ascii(IniBytes::isAscii(m_stored))
        , m_scan(scan)
    {
    }

    bool matches(std::string_view name)
    {
        // Two ASCII names compare ignoring ASCII case, without folding.
        if (m_ascii && IniBytes::isAscii(name))
            return IniBytes::asciiCaseEqual(name, m_stored);
        // In text that is not UTF-8, only ASCII letters are compared ignoring case.
        if (!m_scan.isUtf8())
            return IniBytes::asciiCaseEqual(name, m_stored);
        // The stored name is folded the first time a non-ASCII name meets it in UTF-8 text, and
        // the result kept for every later header.
        if (m_folded.empty())
            CaseFolding::appendFolded(m_stored, true, m_folded);
        m_scratch.clear();
        // m_scratch is cleared and reused, so folding a header does not allocate each time.
        CaseFolding::appendFolded(name, true, m_scratch);
        return m_scratch == m_folded;
    }

private:
    std::string m_stored;
    bool m_ascii;
    StreamScan &m_scan;
    std::string m_folded; // of the stored name, once needed
    std::string m_scratch;
};

} // namespace

StreamScan::StreamScan(std::unique_ptr<ByteSource> source)
    : m_source(std::move(source))
{
}

StreamScan::~StreamScan() = default;
StreamScan::StreamScan(StreamScan &&other) noexcept = default;
StreamScan &StreamScan::operator=(StreamScan &&other) noexcept = default;

StreamScan StreamScan::ofFile(int fd, std::size_t chunk)
{
    return StreamScan(std::make_unique<ByteSource>(fd, chunk));
}

StreamScan StreamScan::ofBytes(std::string_view bytes)
{
    return StreamScan(std::make_unique<ByteSource>(bytes));
}

TextEncoding::Kind StreamScan::encoding()
{
    // Rewinds first, so the kind is told from the text's first bytes whatever was read before.
    m_source->rewind();
    m_source->fill(TextEncoding::Telling);
    return TextEncoding::of(m_source->window());
}

bool StreamScan::isUtf8()
{
    // The first call reads the whole text through wholeIsUtf8; later calls use the cached answer.
    if (!m_utf8)
        m_utf8 = m_source->wholeIsUtf8();
    return *m_utf8;
}

std::optional<std::string> StreamScan::wanted(std::string_view name)
{
    const std::string_view trimmed = IniBytes::trimmed(name);
    // An empty name after trimming, or one that is not valid UTF-8, yields nothing, and every
    // query given it finds nothing.
    if (trimmed.empty() || !IniBytes::isValidUtf8(trimmed))
        return std::nullopt;
    // ASCII is stored alike in both character sets: no need to read the whole text for it.
    if (IniBytes::isAscii(trimmed) || isUtf8())
        return std::string(trimmed);
    // A non-ASCII name in text that is not UTF-8 is stored as Latin-1 so that it compares with the
    // text's bytes.
    return utf8AsLatin1(trimmed);
}

bool StreamScan::sameName(std::string_view a, std::string_view b)
{
    if (IniBytes::isAscii(a) && IniBytes::isAscii(b))
        return IniBytes::asciiCaseEqual(a, b);
    // foldedEqual is told whether the text is UTF-8, since that decides how non-ASCII bytes fold.
    return CaseFolding::foldedEqual(a, b, isUtf8());
}

std::uint32_t StreamScan::nameHash(std::string_view name)
{
    // UTF-8 folding is asked for only for a name with a non-ASCII byte in UTF-8 text; for an ASCII
    // name isUtf8 is never called, so the whole text is not read for it.
    return CaseFolding::foldedHash(name, !IniBytes::isAscii(name) && isUtf8());
}

// The names the whole text holds at the density of "[" in the first window: a guess, which only
// lays the table out at once. Capped at a table of 16 MB, what a text that is dense only at its
// start may cost for nothing.
std::size_t StreamScan::namesPromised() const
{
    // At eight bytes a slot and at most three quarters full, 1 << 20 names take 1 << 21 slots, the
    // 16 MB cap.
    constexpr std::size_t MostPromised = std::size_t(1) << 20;
    const std::string_view w = m_source->window();
    const std::size_t textSize = m_source->sizeHint();
    // With no window, or a window holding the whole text, nothing is promised and the table grows
    // as names come.
    if (w.empty() || textSize <= w.size())
        return 0;
    std::size_t brackets = 0;
    // memchr finds each "[" in turn; ++p steps past the one just counted.
    for (const char *p = w.data(), *e = p + w.size(); (p = static_cast<const char *>(std::memchr(p, '[', std::size_t(e - p)))); ++p)
        ++brackets;
    // E.g. 100 brackets in a 64 KB window of a 64 MB text promise 100 × 1024 = 102400 names.
    return std::min(MostPromised, std::size_t(double(brackets) * double(textSize) / double(w.size())));
}

// Calls onFirst with each distinct header name once, in the spelling of its first occurrence, and
// asks keepGoing before each named header. seen is laid out at the first header, when the window
// holds the text's start for namesPromised to count.
template <typename Seen, typename OnFirst, typename KeepGoing>
void StreamScan::addFirstNames(Seen &seen, OnFirst onFirst, KeepGoing keepGoing)
{
    struct Pending
    {
        std::string_view name;
        std::uint32_t hash;
    };
    // Names compare through sameName, so equal spellings differing in case fold to one entry.
    auto same = [this](std::string_view a, std::string_view b) { return sameName(a, b); };
    // Views into the window: settled before it moves on.
    auto pending = lookupBatch<Pending>([&](const Pending &name) {
        if (seen.firstOrAdd(name.name, name.hash, same) < 0)
            onFirst(name.name, name.hash);
    });
    // The table is laid out once, at the first header, so that a prefetch never targets a table
    // still to be resized.
    bool firstHeader = true;
    walk(
        [&](std::string_view name) {
            if (firstHeader) {
                seen.expect(namesPromised());
                firstHeader = false;
            }
            // "[]" starts a nameless block: never listed.
            if (name.empty())
                return Block::Skip;
            if (!keepGoing())
                return Block::Stop;
            const std::uint32_t hash = nameHash(name);
            // Room for every pending name plus this one, so no add before the batch settles
            // resizes the table and moves the slot just prefetched.
            seen.makeRoom(pending.size() + 1);
            seen.prefetch(hash);
            pending.add(Pending{ name, hash });
            // Skip for every header: only names are wanted, so no key line is ever parsed.
            return Block::Skip;
        },
        [](std::string_view, const IniBytes::LineParts &) { return true; }, [&] { pending.settle(); });
    pending.settle();
}

void StreamScan::sectionNames(const std::function<void(std::string_view stored)> &onName)
{
    // Arrays reserved from the text's size, so growing copies nothing.
    SeenNames seen(m_source->sizeHint());
    addFirstNames(
        seen, [&](std::string_view name, std::uint32_t) { onName(name); }, [] { return true; });
}

bool StreamScan::hasSection(std::string_view section, EmptyName emptyName)
{
    // The top block counts as present whenever namesTop says so, even when no key precedes the
    // first header.
    if (namesTop(section, emptyName))
        return true;
    std::optional<std::string> stored = wanted(section);
    bool found = false;
    if (!stored)
        return found;
    WantedName name(std::move(*stored), *this);
    walk(
        [&](std::string_view header) {
            found = name.matches(header);
            // Stops at the first header that matches; otherwise every header is tried.
            return found ? Block::Stop : Block::Skip;
        },
        [](std::string_view, const IniBytes::LineParts &) { return true; });
    return found;
}

void StreamScan::keyNames(std::string_view section, const std::function<void(std::string_view stored)> &onKey,
                          EmptyName emptyName)
{
    // Each key line is reported, a repeated key as often as it appears.
    auto onLine = [&](std::string_view text, const IniBytes::LineParts &parts) {
        onKey(IniBytes::name(text, parts));
        return true;
    };
    if (namesTop(section, emptyName))
        return walk([](std::string_view) { return Block::Stop; }, onLine, {}, Block::Read);
    std::optional<std::string> stored = wanted(section);
    if (!stored)
        return;
    WantedName name(std::move(*stored), *this);
    // Every block whose header matches is read, so a section given twice reports the keys of both.
    walk([&](std::string_view header) { return name.matches(header) ? Block::Read : Block::Skip; }, onLine);
}

StreamScan::Lookup StreamScan::value(std::string_view section, std::string_view key, EmptyName emptyName)
{
    Lookup lookup;
    const bool top = namesTop(section, emptyName);
    // The top block needs no section name, so none is stored for it.
    std::optional<std::string> stored = top ? std::optional<std::string>() : wanted(section);
    if (!top && !stored)
        return lookup;
    std::optional<WantedName> name;
    if (stored)
        name.emplace(std::move(*stored), *this);
    // A key that cannot be stored leaves keyName empty: the section is still looked for, to set
    // sectionFound.
    std::optional<std::string> storedKey = wanted(key);
    std::optional<WantedName> keyName;
    if (storedKey)
        keyName.emplace(std::move(*storedKey), *this);
    lookup.sectionFound = top;
    // Top block with an unstorable key: the block exists, but no key can match.
    if (top && !keyName)
        return lookup;
    walk(
        [&](std::string_view header) {
            // For the top block the first header ends the search: its keys all lie before it.
            if (top || !name->matches(header))
                return top ? Block::Stop : Block::Skip;
            lookup.sectionFound = true;
            // Without a key to look for, finding the section is the whole answer.
            return keyName ? Block::Read : Block::Stop;
        },
        [&](std::string_view text, const IniBytes::LineParts &parts) {
            // Blocks come in file order, so the first occurrence ends the search.
            if (!keyName->matches(IniBytes::name(text, parts)))
                return true;
            // The value is copied, since the line's view dies when the window moves on.
            lookup.value = std::string(IniBytes::unquoted(IniBytes::rawValue(text, parts)));
            return false;
        },
        {}, top ? Block::Read : Block::Skip);
    return lookup;
}

bool StreamScan::keyLines(std::string_view section,
                          const std::function<void(std::string_view name, std::string_view value)> &onLine,
                          EmptyName emptyName)
{
    // Returns whether no key repeats in the section; onLine gets each key line, but a repeated key
    // gets the value of its first occurrence.
    const bool top = namesTop(section, emptyName);
    std::optional<std::string> stored = top ? std::optional<std::string>() : wanted(section);
    bool distinct = true;
    if (!top && !stored)
        return distinct;
    std::optional<WantedName> name;
    if (stored)
        name.emplace(std::move(*stored), *this);
    // Keys are shared across every block of the section, so a key repeated in a later block of the
    // same name also counts as repeated.
    SeenNames firstKeys(0); // one section's keys: grown as they come
    // Values of the distinct keys, in the order firstKeys numbers them; valueEnds[i] is where
    // value i ends.
    std::string firstValues; // of each name's first occurrence, one after another
    std::vector<std::size_t> valueEnds;
    auto same = [this](std::string_view a, std::string_view b) { return sameName(a, b); };
    walk([&](std::string_view header) { return top ? Block::Stop : name->matches(header) ? Block::Read : Block::Skip; },
         [&](std::string_view text, const IniBytes::LineParts &parts) {
             const std::string_view key = IniBytes::name(text, parts);
             // firstOrAdd numbers new keys from 0 up, the same index valueEnds uses.
             const std::ptrdiff_t first = firstKeys.firstOrAdd(key, nameHash(key), same);
             if (first < 0) {
                 const std::string_view value = IniBytes::unquoted(IniBytes::rawValue(text, parts));
                 firstValues.append(value);
                 valueEnds.push_back(firstValues.size());
                 onLine(key, value);
                 return true;
             }
             distinct = false;
             // E.g. values "a" then "bcd" give firstValues "abcd" and valueEnds {1, 4}; a repeat
             // of key 1 gets begin 1, length 3, "bcd".
             const std::size_t begin = first == 0 ? 0 : valueEnds[std::size_t(first) - 1];
             onLine(key, std::string_view(firstValues).substr(begin, valueEnds[std::size_t(first)] - begin));
             return true;
         },
         {}, top ? Block::Read : Block::Skip);
    return distinct;
}

StreamScan::Blocks StreamScan::blocks(const std::vector<std::string_view> &sections, EmptyName emptyName)
{
    // Returns the byte range of each wanted block, from its header to the next header or the
    // text's end; the top block, when asked for, starts at 0.
    const bool top = std::any_of(sections.begin(), sections.end(),
                                 [&](std::string_view section) { return namesTop(section, emptyName); });
    // Looked up by their folded hash, so that a thousand names cost one lookup a header; a name
    // of only ASCII matches only names of its own length.
    std::unordered_map<std::uint32_t, std::vector<std::string>> wantedByHash;
    // Sizes of every stored name, used only while all of them are ASCII.
    std::unordered_set<std::size_t> asciiLengths;
    bool allAscii = true;
    for (const std::string_view section : sections) {
        if (std::optional<std::string> stored = wanted(section)) {
            allAscii = allAscii && IniBytes::isAscii(*stored);
            asciiLengths.insert(stored->size());
            const std::uint32_t hash = nameHash(*stored);
            // Names of equal hash share one bucket and are told apart by sameName.
            wantedByHash[hash].push_back(std::move(*stored));
        }
    }
    auto isWanted = [&](std::string_view name) {
        // No stored names at all: nothing can match.
        if (wantedByHash.empty() || (allAscii && !asciiLengths.count(name.size()) && IniBytes::isAscii(name)))
            return false;
        const auto candidates = wantedByHash.find(nameHash(name));
        return candidates != wantedByHash.end()
            && std::any_of(candidates->second.begin(), candidates->second.end(),
                           [&](const std::string &stored) { return sameName(stored, name); });
    };

    Blocks blocks;
    // NOTE: the check must see the text from its first byte: it starts before the walk rewinds.
    IniBytes::Utf8Check check;
    // The check runs only when UTF-8 is not yet known and the source streams from a file, so the
    // text is not read twice.
    const bool checking = !m_utf8 && !m_source->inMemory();
    if (checking)
        m_source->checkUtf8(&check);
    // Opened at 0 for the top block and closed at the first header.
    bool inOurs = top; // the last block found is still open
    if (top)
        blocks.ranges.emplace_back(0, 0);
    try {
        LineWalker walk(*m_source);
        std::string_view header;
        while (walk.nextHeader(header)) {
            // The header's offset in the whole text, not in the current window.
            const std::size_t at = m_source->offsetOf(header.data());
            // The open block ends where this header begins, whether or not the header is wanted
            // too.
            if (inOurs)
                blocks.ranges.back().second = at;
            inOurs = isWanted(IniBytes::name(header, IniBytes::parseLine(header)));
            // Empty until the next header or the end closes it, so two adjacent wanted blocks stay
            // two ranges.
            if (inOurs)
                blocks.ranges.emplace_back(at, at);
        }
    } catch (...) {
        // The source must not keep a pointer to the local check once this function leaves.
        m_source->checkUtf8(nullptr);
        throw;
    }
    const std::string_view rest = m_source->window();
    // The end of the last window is the end of the text.
    blocks.textSize = m_source->offsetOf(rest.data() + rest.size());
    if (inOurs)
        blocks.ranges.back().second = blocks.textSize;
    if (checking) {
        m_source->checkUtf8(nullptr);
        // After the walk, the bytes still in the window are added, so the check has seen the text
        // to its end.
        check.add(rest);
        // Cached, so later calls to isUtf8 need not read the text again.
        m_utf8 = check.valid();
    }
    return blocks;
}

std::string_view StreamScan::utf8(std::string_view stored, std::string &scratch)
{
    // ASCII, or any name of UTF-8 text, is returned as it is; only Latin-1 is converted, into
    // scratch.
    if (IniBytes::isAscii(stored) || isUtf8())
        return stored;
    scratch.clear();
    appendLatin1AsUtf8(stored, scratch);
    // The view points into scratch and holds only until scratch changes.
    return scratch;
}
