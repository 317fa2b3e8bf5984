/*
 * Opens a file for one read and sets up the stream scan over it. Plain bytes are scanned straight
 * from the descriptor. UTF-16 text is read whole, converted, and scanned as its UTF-8 copy. An
 * encoding that is refused becomes a ReadError.
 */
#include "ScannedText.h"

#include "IniText.h"
#include "Posix.h"
#include "TextEncoding.h"
#include "Utf16Text.h"


#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string &path, int error)
{
    throw ReadError("Unable to read " + path, std::strerror(error));
}

// The whole file, for the conversion of UTF-16 text.
QByteArray readAll(int fd, const std::string &path)
{
    QByteArray bytes;
    char chunk[65536];
    // pread reads at an explicit offset and leaves the descriptor's own position alone; an
    // interrupted read is retried at the same offset.
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got == 0)
            return bytes;
        if (got < 0 && errno != EINTR)
            fail(path, errno);
        if (got > 0) {
            bytes.append(chunk, got);
            at += got;
        }
    }
}

} // namespace

ScannedText::ScannedText(const QString &fileName)
    : m_path(Posix::absolutePath(IniText::nativePath(fileName)))
    , m_file(FileAccess::open(m_path))
    , m_scan(m_file ? StreamScan::ofFile(m_file->fd.get()) : StreamScan::ofBytes(std::string_view()))
{
    const TextEncoding::Kind encoding = answer([](StreamScan &scan) { return scan.encoding(); });
    if (encoding == TextEncoding::Kind::Bytes)
        return;
    std::string why = TextEncoding::refusal(encoding, TextEncoding::Access::Read);
    const std::optional<Utf16Text::ByteOrder> order = Utf16Text::byteOrder(encoding);
    // why starts as the refusal's text and is handed to toUtf8, and the ReadError below reports it
    // when there is no byte order or the conversion fails.
    std::optional<QByteArray> view = order ? Utf16Text::toUtf8(readAll(m_file->fd.get(), m_path), *order, why) : std::nullopt;
    if (!view)
        throw ReadError("Unable to read " + m_path, why);
    m_utf8View = std::move(*view);
    // From here m_scan views m_utf8View's bytes, so that member must not change while the scan
    // lives.
    m_scan = StreamScan::ofBytes(IniText::bytesOf(m_utf8View));
}
