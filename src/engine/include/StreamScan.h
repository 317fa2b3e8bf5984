#pragma once

#include "EmptyName.h"
#include "TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ByteSource;

// One-shot reads of an INI text as a stream: each query reads the text from its start through
// one reused buffer, looks only at the lines it needs and stops where its answer is known. The
// answers are exactly IniDocument's over the same bytes. Plain C++ and libc, no Qt: a reader
// that never loads Qt runs it too.
//
// Names and keys given are the caller's UTF-8 text (a command line's arguments); a name that the
// text cannot store, or that is not valid UTF-8, finds nothing. The empty section name names
// what emptyName says, as it does for IniDocument. Names and values handed to a
// callback are views into the buffer, valid only during the call.
class StreamScan
{
public:
    static constexpr std::size_t DefaultChunk = std::size_t(128) << 10;

    // A regular file read from offset 0 with pread, chunk bytes at a time; fd stays the caller's
    // and its offset is left alone. A read failure throws std::system_error with the errno.
    static StreamScan ofFile(int fd, std::size_t chunk = DefaultChunk);
    // Bytes in memory, which must outlive the scan (the UTF-8 view of a UTF-16 file).
    static StreamScan ofBytes(std::string_view bytes);

    ~StreamScan();
    StreamScan(StreamScan &&other) noexcept;
    StreamScan &operator=(StreamScan &&other) noexcept;
    StreamScan(const StreamScan &) = delete;
    StreamScan &operator=(const StreamScan &) = delete;

    // Of the text's first bytes. Any kind but Bytes is read on another path, as its UTF-8 view,
    // or refused there.
    TextEncoding::Kind encoding();
    // Of the whole text, as IniDocument decides it; the rest of the file is read for it only
    // when first needed.
    bool isUtf8();

    // Every section name once, in the order of its first header.
    void sectionNames(const std::function<void(std::string_view stored)> &onName);
    bool hasSection(std::string_view section, EmptyName emptyName = EmptyName::Nothing);
    // The key names of all the section's blocks, in file order, repeats included.
    void keyNames(std::string_view section, const std::function<void(std::string_view stored)> &onKey,
                  EmptyName emptyName = EmptyName::Nothing);

    struct Lookup
    {
        std::optional<std::string> value; // stored, unquoted, of the key's first occurrence
        bool sectionFound = false;
    };
    Lookup value(std::string_view section, std::string_view key, EmptyName emptyName = EmptyName::Nothing);

    // Every key line of all the section's blocks in file order, as IniDocument::appendKeyLines
    // lists them: the line's name with the unquoted value of that name's first occurrence.
    // Returns whether no name came twice.
    bool keyLines(std::string_view section,
                  const std::function<void(std::string_view name, std::string_view value)> &onLine,
                  EmptyName emptyName = EmptyName::Nothing);

    // Where the blocks of these sections lie, in file order: each from the "[" of its header to
    // the "[" of the next header, or to the end of the text; the lines above the first header
    // from the text's start, where an empty name names them. Also decides isUtf8() on the way,
    // where that is not known yet, so that a plan made on the blocks reads the text once.
    struct Blocks
    {
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        std::size_t textSize = 0; // as far as this walk read
    };
    Blocks blocks(const std::vector<std::string_view> &sections, EmptyName emptyName = EmptyName::Nothing);

    // Stored text as UTF-8: itself when it is ASCII or the text is UTF-8, else converted from
    // Latin-1 into scratch.
    std::string_view utf8(std::string_view stored, std::string &scratch);

    // The bytes it reads, for the engine's planners.
    ByteSource &source() { return *m_source; }

private:
    enum class Block { Skip, Read, Stop };
    explicit StreamScan(std::unique_ptr<ByteSource> source);

    // Calls onHeader(name) at every header, and for a block it reads onKey(text, parts) at every
    // key line, until either says to stop; top says whether the lines above the first header
    // are read as a block. beforeRefill runs before the buffer moves on.
    template <typename OnHeader, typename OnKey>
    void walk(OnHeader onHeader, OnKey onKey, std::function<void()> beforeRefill = {}, Block top = Block::Skip);
    // Whether the name, given with this choice, names the lines above the first header.
    static bool namesTop(std::string_view section, EmptyName emptyName);
    // The name as this text stores it; nothing when it cannot hold it, is empty or is not UTF-8.
    std::optional<std::string> wanted(std::string_view name);
    bool sameName(std::string_view a, std::string_view b);
    std::uint32_t nameHash(std::string_view name);
    std::size_t namesPromised() const;
    // Adds each header's name that seen does not hold yet and calls onFirst(name, hash) for it,
    // until keepGoing() says no.
    template <typename Seen, typename OnFirst, typename KeepGoing>
    void addFirstNames(Seen &seen, OnFirst onFirst, KeepGoing keepGoing);

    std::unique_ptr<ByteSource> m_source;
    std::optional<bool> m_utf8;
};
