#pragma once

#include <QString>

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Root's reads and writes ignore permissions, so permission tests run their operation as user
// nobody in a forked child; its text comes back through a pipe.
inline constexpr uid_t NobodyId = 65534;

// In a child process only: gives up root for user nobody, supplementary groups included.
inline bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(NobodyId, NobodyId, NobodyId) == 0
           && ::setresuid(NobodyId, NobodyId, NobodyId) == 0;
}

inline QString textAsNobody(const std::function<QString()> &run)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (!becomeNobody())
            ::_exit(3);
        const QByteArray text = run().toUtf8();
        const bool sent = ::write(fds[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(sent ? 0 : 4);
    }
    ::close(fds[1]);
    QByteArray text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child failed: %1").arg(status);
    return QString::fromUtf8(text);
}
