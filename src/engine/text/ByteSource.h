#pragma once

#include "IniBytes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Where a text's bytes come from: bytes in memory, or a regular file read through one reused
// buffer. Every reader and planner reads through one of these, so that the choice between the
// two is made here alone. Plain C++ and libc, no Qt.
//
// Read in order, the bytes come as a window that moves on: more() gives up the window's first
// bytes and reads what follows. Read out of order, bytesAt() answers from the window when it
// holds the bytes and reads them otherwise. A read failure throws std::system_error with the
// errno; a file that shrinks while it is read in order ends where the read ends.
class ByteSource
{
public:
    static constexpr std::size_t DefaultChunk = std::size_t(128) << 10;

    // The bytes must outlive the source.
    explicit ByteSource(std::string_view bytes);
    // Read with pread from fd, chunk bytes at a time; fd stays the caller's, its offset untouched.
    ByteSource(int fd, std::size_t chunk);
    ~ByteSource();
    ByteSource(const ByteSource &) = delete;
    ByteSource &operator=(const ByteSource &) = delete;

    bool inMemory() const { return m_fd < 0; }
    // The bytes in memory, whole. Only for a source in memory.
    std::string_view memory() const { return m_memory; }

    // The bytes read and not yet given up; they begin at offsetOf(window().data()).
    std::string_view window() const
    {
        if (inMemory())
            return m_memory.substr(m_windowOffset);
        return std::string_view(m_window, m_size);
    }
    std::size_t offsetOf(const char *inWindow) const { return m_windowOffset + std::size_t(inWindow - window().data()); }
    // Whether the window reaches the end of the text.
    bool exhausted() const { return inMemory() || m_exhausted; }
    // Gives up the window's first keep bytes and reads more after the rest; false when the text
    // has no more.
    bool more(std::size_t keep);
    // The window from this offset on; bytes already in the window are kept.
    void rewind(std::size_t offset = 0);
    // Reads until the window holds at least size bytes or the text ends.
    void fill(std::size_t size);

    // Checks every byte that the window gives up; the rest of the window, once the text is
    // exhausted, is the caller's to add. Null stops the check.
    void checkUtf8(IniBytes::Utf8Check *check) { m_check = check; }
    // Read on its own: the window stays where it is.
    bool wholeIsUtf8() const;
    // The size of the text as it is now; 0 when the file cannot tell.
    std::size_t sizeHint() const;

    // The bytes [from, to): from the window, which moves there for a few bytes, or else read
    // into scratch. Not while a walk reads the window.
    std::string_view bytesAt(std::size_t from, std::size_t to, std::string &scratch);
    // Copies the bytes [from, to) into into; a text that ends before to throws EIO.
    void readInto(std::size_t from, std::size_t to, char *into) const;

private:
    class ReadBuffer;

    std::string_view m_memory;
    int m_fd = -1;
    std::unique_ptr<ReadBuffer> m_buffer;
    char *m_window = nullptr; // within m_buffer
    std::size_t m_size = 0;
    std::size_t m_windowOffset = 0; // of the window's first byte in the text
    bool m_exhausted = false;
    IniBytes::Utf8Check *m_check = nullptr;
};
