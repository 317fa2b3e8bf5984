#include "StreamScan.h"

#include "CaseFolding.h"
#include "HugePages.h"
#include "IniBytes.h"
#include "LookupBatch.h"
#include "SeenNames.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <limits>
#include <sched.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <unistd.h>
#include <utility>
#include <vector>

using IniBytes::LineKind;

namespace {

using IniBytes::Bom;
using IniBytes::isLineBreak;

constexpr std::size_t Unbounded = std::numeric_limits<std::size_t>::max();

// pread of up to size bytes at offset, retried when a signal interrupts it.
std::size_t readAt(int fd, char *into, std::size_t size, off_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, into, size, offset);
        if (got >= 0)
            return std::size_t(got);
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "read");
    }
}

// pread of what is in memory already; nothing when the bytes would come from the disk. A file
// system that cannot tell reads as pread does.
std::optional<std::size_t> readIfInMemory(int fd, char *into, std::size_t size, off_t offset)
{
    iovec piece{ into, size };
    for (;;) {
        const ssize_t got = ::preadv2(fd, &piece, 1, offset, RWF_NOWAIT);
        if (got >= 0)
            return std::size_t(got);
        if (errno == EAGAIN)
            return std::nullopt;
        if (errno == EOPNOTSUPP)
            return readAt(fd, into, size, offset);
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "read");
    }
}

// Latin-1 text as UTF-8.
void appendLatin1AsUtf8(std::string_view latin1, std::string &out)
{
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += char(0xC0 | (byte >> 6));
            out += char(0x80 | (byte & 0x3F));
        }
    }
}

// UTF-8 text as Latin-1; nothing when it holds a character above U+00FF. The text is valid UTF-8.
std::optional<std::string> utf8AsLatin1(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out += char(byte);
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
            out += char(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// NOTE: the kernel copies a file's pages out several times slower when the destination stands
// a few bytes off the source's place within a cache line (4x seen here, at 8 and 16 bytes off,
// which is where a large new[] puts its memory). So reads go where the destination keeps the
// file offset's place within the line.
constexpr std::size_t CacheLine = 64;

// Memory for reads, its start on a cache line, with room before it to keep that place.
class ReadBuffer
{
public:
    explicit ReadBuffer(std::size_t capacity)
        : m_storage(new char[capacity + 2 * CacheLine])
        , m_capacity(capacity)
    {
    }
    // Where the bytes from offset go, so that their place within a cache line is the offset's.
    char *placeFor(std::size_t offset) { return lineStart() + offset % CacheLine; }
    std::size_t capacity() const { return m_capacity; }

private:
    char *lineStart()
    {
        const auto at = reinterpret_cast<std::uintptr_t>(m_storage.get());
        return m_storage.get() + (CacheLine - at % CacheLine) % CacheLine;
    }

    std::unique_ptr<char[]> m_storage;
    std::size_t m_capacity;
};

} // namespace

// Where the bytes come from: a file, or a part of one, read chunk by chunk into one buffer, or
// bytes in memory. The window holds the bytes read and not yet given up.
class StreamScan::Source
{
public:
    explicit Source(std::string_view bytes)
        : m_memory(bytes)
    {
    }
    // The file's bytes from begin on, up to end.
    Source(int fd, std::size_t chunk, std::size_t begin = 0, std::size_t end = Unbounded)
        : m_fd(fd)
        , m_buffer(std::max<std::size_t>(chunk, 1))
        , m_window(m_buffer.placeFor(begin))
        , m_windowOffset(begin)
        , m_begin(begin)
        , m_end(end)
    {
        ::posix_fadvise(fd, off_t(begin), 0, POSIX_FADV_SEQUENTIAL);
    }

    int fd() const { return m_fd; }
    std::size_t chunk() const { return m_buffer.capacity(); }
    // Whether the window's first byte, once rewound, is the text's first.
    bool startsText() const { return m_begin == 0; }

    bool inMemory() const { return m_fd < 0; }
    // The offset in the text of a byte in the window.
    std::size_t offsetOf(const char *inWindow) const { return m_windowOffset + std::size_t(inWindow - window().data()); }
    // Checks every byte that the window gives up, from the text's start on; the rest of the
    // window, once the text is exhausted, is the caller's to add.
    void checkUtf8(IniBytes::Utf8Check *check) { m_check = check; }
    std::string_view window() const { return inMemory() ? m_memory : std::string_view(m_window, m_size); }
    bool exhausted() const { return inMemory() || m_exhausted; }
    // The size of the text, or of the part, as it is now; 0 when the file cannot tell.
    std::size_t sizeHint() const
    {
        struct stat st;
        if (inMemory())
            return m_memory.size();
        if (::fstat(m_fd, &st) != 0)
            return 0;
        return std::min(std::size_t(st.st_size), m_end) - std::min(std::size_t(st.st_size), m_begin);
    }

    // Back to the first byte; a buffer that still holds it is kept.
    void rewind()
    {
        if (inMemory() || m_windowOffset == m_begin)
            return;
        m_windowOffset = m_begin;
        m_size = 0;
        m_exhausted = false;
    }

    // Gives up the window's first keep bytes and reads more after the rest; false when the
    // text has no more.
    bool more(std::size_t keep)
    {
        if (exhausted())
            return false;
        if (m_check)
            m_check->add(std::string_view(m_window, keep));
        m_window += keep;
        m_windowOffset += keep;
        m_size -= keep;
        if (m_size == m_buffer.capacity()) // one line fills the buffer
            m_buffer = grown(m_buffer.capacity() * 2);
        char *const moved = m_buffer.placeFor(m_windowOffset);
        std::memmove(moved, m_window, m_size);
        m_window = moved;
        const std::size_t from = m_windowOffset + m_size;
        const std::size_t room = std::min(m_buffer.capacity() - m_size, m_end - std::min(m_end, from));
        const std::size_t got = room == 0 ? 0 : readAt(m_fd, m_window + m_size, room, off_t(from));
        m_size += got;
        m_exhausted = got == 0;
        return got > 0;
    }

    bool wholeIsUtf8() const
    {
        if (inMemory())
            return IniBytes::isValidUtf8(m_memory);
        // Read on its own, so that a scan under way keeps its window.
        ReadBuffer ahead(std::min<std::size_t>(m_buffer.capacity(), DefaultChunk));
        IniBytes::Utf8Check check;
        for (off_t offset = 0;;) {
            char *const into = ahead.placeFor(std::size_t(offset));
            const std::size_t got = readAt(m_fd, into, ahead.capacity(), offset);
            if (got == 0)
                return check.valid();
            check.add(std::string_view(into, got));
            offset += off_t(got);
        }
    }

private:
    // A larger buffer that holds the window as it is.
    ReadBuffer grown(std::size_t capacity)
    {
        ReadBuffer larger(capacity);
        char *const window = larger.placeFor(m_windowOffset);
        std::memcpy(window, m_window, m_size);
        m_window = window;
        return larger;
    }

    std::string_view m_memory;
    int m_fd = -1;
    ReadBuffer m_buffer{ 0 };
    char *m_window = nullptr; // within m_buffer
    std::size_t m_size = 0;
    std::size_t m_windowOffset = 0; // of the window's first byte in the file
    std::size_t m_begin = 0;
    std::size_t m_end = Unbounded;
    bool m_exhausted = false;
    IniBytes::Utf8Check *m_check = nullptr;
};

// One pass over the text: from header to header, or line by line through a block.
class StreamScan::Walk
{
public:
    // beforeRefill runs before the window gives up bytes: views into it end there.
    Walk(Source &source, std::function<void()> beforeRefill = {})
        : m_source(source)
        , m_beforeRefill(std::move(beforeRefill))
    {
        m_source.rewind();
        while (m_source.window().size() < Bom.size() && m_source.more(0)) {
        }
        if (m_source.startsText() && m_source.window().starts_with(Bom))
            m_pos = Bom.size();
    }

    // The next header line at or after the position ("[" to its end); false when none is left.
    bool nextHeader(std::string_view &header)
    {
        for (;;) {
            const std::string_view w = m_source.window();
            const void *hit = m_pos < w.size() ? std::memchr(w.data() + m_pos, '[', w.size() - m_pos) : nullptr;
            if (!hit) {
                const bool lineStart = endsAtLineStart(w);
                if (!refill(w.size()))
                    return false;
                m_lineStart = lineStart;
                continue;
            }
            const std::size_t at = std::size_t(static_cast<const char *>(hit) - w.data());
            if (!opensLine(w, at)) {
                m_pos = at + 1;
                m_lineStart = false;
                continue;
            }
            const std::size_t end = std::size_t(IniBytes::findLineEnd(w.data() + at, w.data() + w.size()) - w.data());
            if (end == w.size() && !m_source.exhausted()) {
                refill(at);
                m_lineStart = true; // the "[" that opens the window opens its line
                continue;
            }
            const std::string_view line = w.substr(at, end - at);
            stepPast(w, end);
            if (IniBytes::classify(line) == LineKind::Header) {
                header = line;
                return true;
            }
        }
    }

    // The next line; false at the end of the text.
    bool nextLine(std::string_view &line)
    {
        for (;;) {
            const std::string_view w = m_source.window();
            if (m_pos == w.size()) {
                if (!refill(w.size()))
                    return false;
                continue;
            }
            const std::size_t end = std::size_t(IniBytes::findLineEnd(w.data() + m_pos, w.data() + w.size()) - w.data());
            if (end == w.size() && !m_source.exhausted()) {
                refill(m_pos);
                continue;
            }
            line = w.substr(m_pos, end - m_pos);
            stepPast(w, end);
            return true;
        }
    }

private:
    // Whether the "[" at at is its line's first non-blank.
    bool opensLine(std::string_view w, std::size_t at) const
    {
        std::size_t start = at;
        while (start > m_pos && IniBytes::isBlank(w[start - 1]))
            --start;
        return start == m_pos ? m_lineStart : isLineBreak(w[start - 1]);
    }

    // Whether what follows the window's end opens a line, blanks aside.
    bool endsAtLineStart(std::string_view w) const
    {
        std::size_t end = w.size();
        while (end > m_pos && IniBytes::isBlank(w[end - 1]))
            --end;
        return end == m_pos ? m_lineStart : isLineBreak(w[end - 1]);
    }

    // A CR LF is taken as two line breaks: the empty line between them is blank and changes no answer.
    void stepPast(std::string_view w, std::size_t lineEnd)
    {
        m_pos = lineEnd < w.size() ? lineEnd + 1 : lineEnd;
        m_lineStart = true;
    }

    // Gives up the window before keep, where the position then stands, and reads more; false
    // when the text has no more.
    bool refill(std::size_t keep)
    {
        if (m_source.exhausted())
            return false;
        if (m_beforeRefill)
            m_beforeRefill();
        m_pos = 0;
        return m_source.more(keep);
    }

    Source &m_source;
    std::function<void()> m_beforeRefill;
    std::size_t m_pos = 0;
    bool m_lineStart = true; // the byte at m_pos opens a line, or only blanks come between
};

template <typename OnHeader, typename OnKey>
void StreamScan::walk(OnHeader onHeader, OnKey onKey, std::function<void()> beforeRefill)
{
    Walk walk(*m_source, std::move(beforeRefill));
    std::string_view line;
    bool atHeader = walk.nextHeader(line);
    while (atHeader) {
        const Block block = onHeader(IniBytes::name(line, IniBytes::parseLine(line)));
        if (block == Block::Stop)
            return;
        if (block == Block::Skip) {
            atHeader = walk.nextHeader(line);
            continue;
        }
        atHeader = false;
        while (walk.nextLine(line)) {
            const IniBytes::LineParts parts = IniBytes::parseLine(line);
            if (parts.kind == LineKind::Header) {
                atHeader = true;
                break;
            }
            if (parts.kind == LineKind::Key && !onKey(line, parts))
                return;
        }
    }
}

namespace {

// Compares each name met with the one asked for, as the text compares names.
class WantedName
{
public:
    WantedName(std::string stored, StreamScan &scan)
        : m_stored(std::move(stored))
        , m_ascii(IniBytes::isAscii(m_stored))
        , m_scan(scan)
    {
    }

    bool matches(std::string_view name)
    {
        if (m_ascii && IniBytes::isAscii(name))
            return IniBytes::asciiCaseEqual(name, m_stored);
        if (!m_scan.isUtf8())
            return IniBytes::asciiCaseEqual(name, m_stored);
        if (m_folded.empty())
            CaseFolding::appendFolded(m_stored, true, m_folded);
        m_scratch.clear();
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

StreamScan::StreamScan(std::unique_ptr<Source> source, std::size_t partSize, std::size_t mostParts)
    : m_source(std::move(source))
    , m_partSize(partSize)
    , m_mostParts(mostParts)
{
}

StreamScan::~StreamScan() = default;
StreamScan::StreamScan(StreamScan &&other) noexcept = default;
StreamScan &StreamScan::operator=(StreamScan &&other) noexcept = default;

StreamScan StreamScan::ofFile(int fd, std::size_t chunk, std::size_t partSize, std::size_t mostParts)
{
    return StreamScan(std::make_unique<Source>(fd, chunk), partSize, mostParts);
}

StreamScan StreamScan::ofBytes(std::string_view bytes)
{
    return StreamScan(std::make_unique<Source>(bytes));
}

TextEncoding::Kind StreamScan::encoding()
{
    m_source->rewind();
    while (m_source->window().size() < TextEncoding::Telling && m_source->more(0)) {
    }
    return TextEncoding::of(m_source->window());
}

bool StreamScan::isUtf8()
{
    if (!m_utf8)
        m_utf8 = m_source->wholeIsUtf8();
    return *m_utf8;
}

std::optional<std::string> StreamScan::wanted(std::string_view name)
{
    const std::string_view trimmed = IniBytes::trimmed(name);
    if (trimmed.empty() || !IniBytes::isValidUtf8(trimmed))
        return std::nullopt;
    // ASCII is stored alike in both character sets: no need to read the whole text for it.
    if (IniBytes::isAscii(trimmed) || isUtf8())
        return std::string(trimmed);
    return utf8AsLatin1(trimmed);
}

bool StreamScan::sameName(std::string_view a, std::string_view b)
{
    if (IniBytes::isAscii(a) && IniBytes::isAscii(b))
        return IniBytes::asciiCaseEqual(a, b);
    return CaseFolding::foldedEqual(a, b, isUtf8());
}

std::uint32_t StreamScan::nameHash(std::string_view name)
{
    return CaseFolding::foldedHash(name, !IniBytes::isAscii(name) && isUtf8());
}

// The names the whole text holds at the density of "[" in the first window: a guess, which only
// lays the table out at once. Capped at a table of 16 MB, what a text that is dense only at its
// start may cost for nothing.
std::size_t StreamScan::namesPromised() const
{
    constexpr std::size_t MostPromised = std::size_t(1) << 20;
    const std::string_view w = m_source->window();
    const std::size_t textSize = m_source->sizeHint();
    if (w.empty() || textSize <= w.size())
        return 0;
    std::size_t brackets = 0;
    for (const char *p = w.data(), *e = p + w.size(); (p = static_cast<const char *>(std::memchr(p, '[', std::size_t(e - p)))); ++p)
        ++brackets;
    return std::min(MostPromised, std::size_t(double(brackets) * double(textSize) / double(w.size())));
}

template <typename Seen, typename OnFirst, typename KeepGoing>
void StreamScan::addFirstNames(Seen &seen, OnFirst onFirst, KeepGoing keepGoing)
{
    struct Pending
    {
        std::string_view name;
        std::uint32_t hash;
    };
    auto same = [this](std::string_view a, std::string_view b) { return sameName(a, b); };
    // Views into the window: settled before it moves on.
    auto pending = lookupBatch<Pending>([&](const Pending &name) {
        if (seen.firstOrAdd(name.name, name.hash, same) < 0)
            onFirst(name.name, name.hash);
    });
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
            seen.makeRoom(pending.size() + 1);
            seen.prefetch(hash);
            pending.add(Pending{ name, hash });
            return Block::Skip;
        },
        [](std::string_view, const IniBytes::LineParts &) { return true; }, [&] { pending.settle(); });
    pending.settle();
}

namespace {

// Where each part of the file starts when it is cut into count parts of about one size: each
// after the first starts just past a line break, so that every line lies in one part. Reading
// parts at once pays only where the file is in memory: on a disk, reads at eight places at once
// would seek. So a file whose pages there are not in memory stays one part.
std::vector<std::size_t> partStarts(int fd, std::size_t size, std::size_t count)
{
    std::vector<std::size_t> starts{ 0 };
    char probe[4096];
    for (std::size_t k = 1; k < count; ++k) {
        std::size_t at = std::max(size / count * k, starts.back());
        for (;;) {
            const std::optional<std::size_t> got = readIfInMemory(fd, probe, sizeof probe, off_t(at));
            if (!got)
                return { 0 };
            if (*got == 0)
                return starts;
            const char *const lineBreak = std::find_if(probe, probe + *got, isLineBreak);
            at += std::size_t(lineBreak - probe);
            if (lineBreak != probe + *got)
                break;
        }
        if (++at >= size)
            break;
        starts.push_back(at);
    }
    return starts;
}

// The cores this process may run on, which a CPU affinity mask may keep below those the
// machine has.
std::size_t coresToUse()
{
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0)
        return std::size_t(CPU_COUNT(&cores));
    return std::thread::hardware_concurrency();
}

// Runs work(0) to work(count - 1) at once, work(0) on this thread, and rethrows the first failure
// once all have ended. Work whose thread cannot start runs here too.
template <typename Work>
void runAtOnce(std::size_t count, Work work)
{
    std::vector<std::future<void>> others;
    std::vector<std::size_t> here{ 0 };
    for (std::size_t i = 1; i < count; ++i) {
        try {
            others.push_back(std::async(std::launch::async, work, i));
        } catch (const std::system_error &) {
            here.push_back(i);
        }
    }
    std::exception_ptr failure;
    auto keepFirstFailure = [&](auto run) {
        try {
            run();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    for (const std::size_t i : here)
        keepFirstFailure([&] { work(i); });
    for (std::future<void> &other : others)
        keepFirstFailure([&] { other.get(); });
    if (failure)
        std::rethrow_exception(failure);
}

// One part's first names, each with its hash and whether it is also the first of the whole text.
// Whether the text is UTF-8 is known only once every part is read, so a part tells names apart as
// Latin-1 text does, by ASCII case alone; where it finds two names equal, UTF-8 folding does too.
// For its names that are not ASCII it also keeps the UTF-8 folded hash, which replaces the other
// when the whole text is UTF-8.
struct PartNames
{
    SeenNames seen{ 0 };
    std::vector<std::uint32_t, HugePages::Allocator<std::uint32_t>> hashes;
    std::vector<std::pair<std::size_t, std::uint32_t>> foldedHashes; // by name number
    std::vector<unsigned char, HugePages::Allocator<unsigned char>> first;
    bool utf8 = true; // the part's bytes
};

// Of the names whose hash falls in this share of the hashes, marks each one that an earlier name
// equals: the parts are walked in text order, so the first of a kind is the one kept. The share
// is settled in the table of the part of its number, which that part no longer needs.
void settleShare(std::vector<PartNames> &parts, std::size_t share, bool utf8)
{
    // Across the parts a name is numbered on: first those of part 0, then those of part 1...
    std::vector<std::size_t> firstNumbers{ 0 };
    for (const PartNames &part : parts)
        firstNumbers.push_back(firstNumbers.back() + part.hashes.size());
    auto nameOf = [&](std::size_t number) {
        const auto after = std::upper_bound(firstNumbers.begin(), firstNumbers.end(), number);
        const std::size_t part = std::size_t(after - firstNumbers.begin()) - 1;
        return parts[part].seen.nameOf(number - firstNumbers[part]);
    };

    SeenNames::Table settled = parts[share].seen.takeTable();
    settled.clear();
    struct Pending
    {
        std::size_t part;
        std::size_t number;
    };
    auto pending = lookupBatch<Pending>([&](const Pending &name) {
        PartNames &part = parts[name.part];
        const std::string_view text = part.seen.nameOf(name.number);
        const auto same = [&](std::size_t number) { return CaseFolding::foldedEqual(nameOf(number), text, utf8); };
        std::size_t slot = 0;
        if (settled.find(part.hashes[name.number], same, slot) >= 0)
            part.first[name.number] = 0;
        else
            settled.add(slot, part.hashes[name.number], firstNumbers[name.part] + name.number);
    });
    settled.expect(firstNumbers.back() / parts.size() + pending.Size);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (std::size_t n = 0; n < parts[i].hashes.size(); ++n) {
            const std::uint32_t hash = parts[i].hashes[n];
            if ((std::uint64_t(hash) * parts.size()) >> 32 != share)
                continue;
            settled.expect(settled.count() + pending.size() + 1);
            settled.prefetch(hash);
            pending.add(Pending{ i, n });
        }
    }
    pending.settle();
}

} // namespace

bool StreamScan::sectionNamesInParts(const std::function<void(std::string_view stored)> &onName)
{
    constexpr std::size_t MostCores = 8;
    if (m_partSize == 0 || m_source->inMemory())
        return false;
    const std::size_t most = m_mostParts > 0 ? m_mostParts : std::min(coresToUse(), MostCores);
    const std::size_t size = m_source->sizeHint();
    const std::vector<std::size_t> starts = partStarts(m_source->fd(), size, std::min(size / m_partSize, most));
    if (starts.size() < 2)
        return false;

    // Each part lists its own first names; a failure stops them all.
    std::vector<PartNames> parts(starts.size());
    std::atomic<bool> stop = false;
    runAtOnce(parts.size(), [&](std::size_t i) {
        // Built here and moved into place at the end: neighbours in one vector share cache lines.
        PartNames names;
        IniBytes::Utf8Check check;
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : Unbounded;
        StreamScan part(std::make_unique<Source>(m_source->fd(), m_source->chunk(), starts[i], end));
        part.m_utf8 = false; // names told apart as Latin-1 text does, see PartNames
        part.m_source->checkUtf8(&check);
        names.seen = SeenNames(part.m_source->sizeHint());
        try {
            part.addFirstNames(
                names.seen,
                [&](std::string_view name, std::uint32_t hash) {
                    if (names.hashes.capacity() == 0)
                        names.hashes.reserve(part.namesPromised());
                    if (!IniBytes::isAscii(name))
                        names.foldedHashes.emplace_back(names.hashes.size(), CaseFolding::foldedHash(name, true));
                    names.hashes.push_back(hash);
                },
                [&] { return !stop.load(std::memory_order_relaxed); });
        } catch (...) {
            stop = true;
            throw;
        }
        check.add(part.m_source->window());
        names.utf8 = check.valid();
        names.first.assign(names.hashes.size(), 1);
        parts[i] = std::move(names);
    });

    // A character never spans a line break, so the text is UTF-8 when every part is.
    const bool utf8 = std::all_of(parts.begin(), parts.end(), [](const PartNames &part) { return part.utf8; });
    m_utf8 = utf8;
    if (utf8) {
        for (PartNames &part : parts) {
            for (const auto &[number, hash] : part.foldedHashes)
                part.hashes[number] = hash;
        }
    }
    runAtOnce(parts.size(), [&](std::size_t share) { settleShare(parts, share, utf8); });
    for (const PartNames &part : parts) {
        for (std::size_t n = 0; n < part.first.size(); ++n) {
            if (part.first[n])
                onName(part.seen.nameOf(n));
        }
    }
    return true;
}

void StreamScan::sectionNames(const std::function<void(std::string_view stored)> &onName)
{
    if (sectionNamesInParts(onName))
        return;
    SeenNames seen(m_source->sizeHint());
    addFirstNames(
        seen, [&](std::string_view name, std::uint32_t) { onName(name); }, [] { return true; });
}

bool StreamScan::hasSection(std::string_view section)
{
    std::optional<std::string> stored = wanted(section);
    bool found = false;
    if (!stored)
        return found;
    WantedName name(std::move(*stored), *this);
    walk(
        [&](std::string_view header) {
            found = name.matches(header);
            return found ? Block::Stop : Block::Skip;
        },
        [](std::string_view, const IniBytes::LineParts &) { return true; });
    return found;
}

void StreamScan::keyNames(std::string_view section, const std::function<void(std::string_view stored)> &onKey)
{
    std::optional<std::string> stored = wanted(section);
    if (!stored)
        return;
    WantedName name(std::move(*stored), *this);
    walk([&](std::string_view header) { return name.matches(header) ? Block::Read : Block::Skip; },
         [&](std::string_view text, const IniBytes::LineParts &parts) {
             onKey(IniBytes::name(text, parts));
             return true;
         });
}

StreamScan::Lookup StreamScan::value(std::string_view section, std::string_view key)
{
    Lookup lookup;
    std::optional<std::string> stored = wanted(section);
    if (!stored)
        return lookup;
    WantedName name(std::move(*stored), *this);
    std::optional<std::string> storedKey = wanted(key);
    std::optional<WantedName> keyName;
    if (storedKey)
        keyName.emplace(std::move(*storedKey), *this);
    walk(
        [&](std::string_view header) {
            if (!name.matches(header))
                return Block::Skip;
            lookup.sectionFound = true;
            return keyName ? Block::Read : Block::Stop;
        },
        [&](std::string_view text, const IniBytes::LineParts &parts) {
            // Blocks come in file order, so the first occurrence ends the search.
            if (!keyName->matches(IniBytes::name(text, parts)))
                return true;
            lookup.value = std::string(IniBytes::unquoted(IniBytes::rawValue(text, parts)));
            return false;
        });
    return lookup;
}

bool StreamScan::keyLines(std::string_view section,
                          const std::function<void(std::string_view name, std::string_view value)> &onLine)
{
    std::optional<std::string> stored = wanted(section);
    bool distinct = true;
    if (!stored)
        return distinct;
    WantedName name(std::move(*stored), *this);
    SeenNames firstKeys(0); // one section's keys: grown as they come
    std::string firstValues; // of each name's first occurrence, one after another
    std::vector<std::size_t> valueEnds;
    auto same = [this](std::string_view a, std::string_view b) { return sameName(a, b); };
    walk([&](std::string_view header) { return name.matches(header) ? Block::Read : Block::Skip; },
         [&](std::string_view text, const IniBytes::LineParts &parts) {
             const std::string_view key = IniBytes::name(text, parts);
             const std::ptrdiff_t first = firstKeys.firstOrAdd(key, nameHash(key), same);
             if (first < 0) {
                 const std::string_view value = IniBytes::unquoted(IniBytes::rawValue(text, parts));
                 firstValues.append(value);
                 valueEnds.push_back(firstValues.size());
                 onLine(key, value);
                 return true;
             }
             distinct = false;
             const std::size_t begin = first == 0 ? 0 : valueEnds[std::size_t(first) - 1];
             onLine(key, std::string_view(firstValues).substr(begin, valueEnds[std::size_t(first)] - begin));
             return true;
         });
    return distinct;
}

StreamScan::Blocks StreamScan::blocks(const std::vector<std::string_view> &sections)
{
    // Looked up by their folded hash, so that a thousand names cost one lookup a header; a name
    // of only ASCII matches only names of its own length.
    std::unordered_map<std::uint32_t, std::vector<std::string>> wantedByHash;
    std::unordered_set<std::size_t> asciiLengths;
    bool allAscii = true;
    for (const std::string_view section : sections) {
        if (std::optional<std::string> stored = wanted(section)) {
            allAscii = allAscii && IniBytes::isAscii(*stored);
            asciiLengths.insert(stored->size());
            const std::uint32_t hash = nameHash(*stored);
            wantedByHash[hash].push_back(std::move(*stored));
        }
    }
    auto isWanted = [&](std::string_view name) {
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
    const bool checking = !m_utf8 && !m_source->inMemory();
    if (checking)
        m_source->checkUtf8(&check);
    bool inOurs = false; // the last block found is still open
    try {
        Walk walk(*m_source);
        std::string_view header;
        while (walk.nextHeader(header)) {
            const std::size_t at = m_source->offsetOf(header.data());
            if (inOurs)
                blocks.ranges.back().second = at;
            inOurs = isWanted(IniBytes::name(header, IniBytes::parseLine(header)));
            if (inOurs)
                blocks.ranges.emplace_back(at, at);
        }
    } catch (...) {
        m_source->checkUtf8(nullptr);
        throw;
    }
    const std::string_view rest = m_source->window();
    blocks.textSize = m_source->offsetOf(rest.data() + rest.size());
    if (inOurs)
        blocks.ranges.back().second = blocks.textSize;
    if (checking) {
        m_source->checkUtf8(nullptr);
        check.add(rest);
        m_utf8 = check.valid();
    }
    return blocks;
}

std::string_view StreamScan::utf8(std::string_view stored, std::string &scratch)
{
    if (IniBytes::isAscii(stored) || isUtf8())
        return stored;
    scratch.clear();
    appendLatin1AsUtf8(stored, scratch);
    return scratch;
}
