// quelmark-ini: the front end of the tool, without Qt. It answers the plain reads of a file
// itself, straight from a stream scan, makes the plain writes through the engine's own planner
// and writer, and hands every other invocation to the full tool before it writes
// anything: every message but a failure after output began, or of a write, comes from there.

#include "FastRead.h"
#include "FastWrite.h"
#include "FullTool.h"
#include "LineOutput.h"
#include "Posix.h"
#include "StreamScan.h"
#include "TextEncoding.h"
#include "ToolFailure.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

struct OpenFile
{
    int fd = -1;
    off_t size = 0;
};

// The file when it is a regular file that opens, under its shared lock, which keeps a writer's
// rewrite in place from being read half done; fd -1 for anything the full tool must judge, a
// lock that a writer holds now among them (the full tool waits for it).
OpenFile openRegularFile(const std::string &path)
{
    // Not blocking: a FIFO would wait for a writer before it could be told apart.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP) {
        ::close(fd);
        return {};
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    return { fd, st.st_size };
}

// The scan's buffer for a file of this size. Fresh memory costs more than reads: a small file
// read through a reused 64 KiB buffer ran as fast as cat, through the whole file's worth of
// buffer about 20% slower. On 50 MB the scan's own larger buffer did no worse.
std::size_t readChunkFor(off_t fileSize)
{
    constexpr off_t SmallFile = off_t(8) << 20;
    return fileSize < SmallFile ? std::size_t(64) << 10 : StreamScan::DefaultChunk;
}

// Prints the answer; false, with nothing printed, when only the full tool can give it.
bool answer(const FastRead &read, StreamScan &scan, LineOutput &out)
{
    std::string scratch;
    const auto print = [&](std::string_view stored) { out.line(scan.utf8(stored, scratch)); };
    switch (read.command) {
    case FastRead::Command::Sections:
        scan.sectionNames(print);
        return true;
    case FastRead::Command::Keys:
        scan.keyNames(read.section, print, EmptyName::TopKeys);
        return true;
    case FastRead::Command::Get: {
        // A missing key's message and exit status are the full tool's.
        const StreamScan::Lookup lookup = scan.value(read.section, read.key, EmptyName::TopKeys);
        if (!lookup.value)
            return false;
        print(*lookup.value);
        return true;
    }
    case FastRead::Command::Set:
    case FastRead::Command::Edit:
    case FastRead::Command::DeleteKey:
    case FastRead::Command::DeleteSection:
        return false; // made before any read
    case FastRead::Command::Values: {
        // Lines of one name twice settle as the editor's key list stores them: the full tool's
        // work. Held until the section is read, so that it can still be handed over.
        std::vector<std::string> lines;
        std::string value;
        const bool distinct = scan.keyLines(read.section, [&](std::string_view name, std::string_view stored) {
            if (stored.empty())
                return; // the key list keeps no empty value
            lines.emplace_back(scan.utf8(name, scratch));
            lines.back().append("=").append(scan.utf8(stored, value));
        }, EmptyName::TopKeys);
        if (!distinct)
            return false;
        for (const std::string &line : lines)
            out.line(line);
        return true;
    }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::optional<FastRead> read = FastRead::recognised(argc, argv);
    if (!read)
        FullTool::handOver(argv);
    if (read->writes()) {
        if (const std::optional<int> status = FastWrite::write(*read, Posix::absolutePath(read->file)))
            return *status;
        FullTool::handOver(argv);
    }
    const OpenFile file = openRegularFile(read->file);
    if (file.fd < 0)
        FullTool::handOver(argv);
    LineOutput out;
    try {
        StreamScan scan = StreamScan::ofFile(file.fd, readChunkFor(file.size));
        // UTF-16 is decoded, and any other text refused, by the full tool.
        if (scan.encoding() != TextEncoding::Kind::Bytes || !answer(*read, scan, out))
            FullTool::handOver(argv);
    } catch (const std::system_error &error) {
        if (!out.started())
            FullTool::handOver(argv);
        out.flush();
        return reportFailure("Unable to read " + Posix::absolutePath(read->file), error.code().message());
    } catch (const std::exception &error) { // memory ran out
        if (!out.started())
            FullTool::handOver(argv);
        out.flush();
        return reportFailure(error.what(), std::string());
    }
    if (!out.flush()) {
        std::fputs("quelmark-ini: cannot write to standard output\n", stderr);
        return 2;
    }
    return 0;
}
