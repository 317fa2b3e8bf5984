#include "ToolOutput.h"

#include <cstdio>

namespace ToolOutput {

void printLines(const QStringList &lines)
{
    for (const QString &line : lines) {
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
    }
}

void printLine(QByteArrayView utf8)
{
    // Unlocked: a listing of a million names is a million calls, and the tool has one thread.
    fwrite_unlocked(utf8.data(), 1, size_t(utf8.size()), stdout);
    putc_unlocked('\n', stdout);
}

void printMessage(const QString &message)
{
    const QByteArray bytes = message.toUtf8();
    std::fprintf(stderr, "quelmark-ini: %s\n", bytes.constData());
}

bool flushed()
{
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

} // namespace ToolOutput
