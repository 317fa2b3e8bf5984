// bench_safe_copy SOURCE TARGET: reads SOURCE and writes its bytes to a new file beside TARGET,
// fsyncs it and renames it over TARGET, on one thread. The floor of a durable whole-file save
// such as the tool's set: the same reading, writing and renaming, and none of the INI work.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int fail(const char *what, const std::string &path)
{
    std::fprintf(stderr, "bench_safe_copy: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_safe_copy SOURCE TARGET\n");
        return 2;
    }
    const std::string source = argv[1];
    const std::string target = argv[2];
    const std::string temporary = target + ".new";
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail("cannot open", source);
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return fail("cannot create", temporary);
    // One reused buffer that stays in the cache between the read and the write: on 50 MB,
    // 64 to 256 KiB were the fastest, 1 MiB and more slower, the whole file at once several times.
    std::vector<char> buffer(std::size_t(256) << 10);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail("cannot read", source);
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return fail("cannot write", temporary);
            done += put;
        }
    }
    if (::fsync(out) != 0 || ::close(out) != 0)
        return fail("cannot flush", temporary);
    ::close(in);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail("cannot rename over", target);
    return 0;
}
