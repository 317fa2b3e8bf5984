// What the window benchmarks cannot measure inside one long-running process:
//   bench_probe startup   starts as the program does and exits at the main window's first paint;
//                         time it from outside (hyperfine, or bench/run's own timer).
//   bench_probe memory    prints the peak resident memory of the empty program and after it
//                         opened a generated 50 MB file through the real window, as JSON.

#include "WindowFixture.h"
#include "GeneratedIni.h"

#include "Application.h"

#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Exits once the watched window has painted: queued, so that the paint and its flush finish first.
class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // NOTE: no teardown: closing the windows is not part of starting.
            QMetaObject::invokeMethod(this, [] { std::_Exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

int startup(char **argv)
{
    TApplication application(argv);
    TApplication::setQuitOnLastWindowClosed(false);
    WindowSet windows;
    FirstPaint watch(&application);
    Form1->installEventFilter(&watch);
    Form1->show();
    return TApplication::exec();
}

// The peak resident set so far, in KiB, as the kernel counts it.
long peakResidentKiB()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return kib;
}

int memory(char **argv)
{
    TApplication application(argv);
    TApplication::setQuitOnLastWindowClosed(false);
    WindowFixture f;
    QCoreApplication::processEvents();
    Form1->repaint();
    const long empty = peakResidentKiB();

    // Written a section at a time, so the file's making adds next to nothing to the peak.
    const QString path = f.path(QStringLiteral("large.ini"));
    const qint64 size = GeneratedIni::writeLarge(path, 50 << 20);
    f.open(path);
    QCoreApplication::processEvents();
    Form1->repaint();
    const long opened = peakResidentKiB();

    const bool ok = empty > 0 && opened > 0 && f.errors.isEmpty()
                    && f.tabs().size() == GeneratedIni::largeSections(50 << 20)
                    && f.keyLines().size() == GeneratedIni::LargeKeys;
    std::printf("{\"empty_hwm_kib\": %ld, \"opened_hwm_kib\": %ld, \"file_bytes\": %lld, \"ok\": %s}\n", empty,
                opened, static_cast<long long>(size), ok ? "true" : "false");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::strcmp(argv[1], "startup") == 0)
        return startup(argv);
    if (argc >= 2 && std::strcmp(argv[1], "memory") == 0)
        return memory(argv);
    std::fputs("usage: bench_probe startup|memory\n", stderr);
    return 2;
}
