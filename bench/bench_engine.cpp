// The engine against the plain operations it has to keep up with: a memchr line count for
// parsing, a bare write-fsync-rename for saving.

#include "CollidingNames.h"
#include "IniDocument.h"
#include "IniDocumentTesting.h"
#include "IniFileOnDisk.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

constexpr qsizetype LargeFileBytes = 50 << 20;

// Sections of twenty keys with a comment and a blank line each, CR LF endings: the shape of a
// large real-world settings file.
QByteArray realisticIni(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + 4096);
    for (int section = 0; bytes.size() < size; ++section) {
        bytes += "; settings of group " + QByteArray::number(section) + "\r\n";
        bytes += "[group" + QByteArray::number(section) + "]\r\n";
        for (int key = 0; key < 20; ++key)
            bytes += "key" + QByteArray::number(key) + " = value " + QByteArray::number(section * 20 + key) + "\r\n";
        bytes += "\r\n";
    }
    return bytes;
}

const QByteArray &largeIni()
{
    static const QByteArray bytes = realisticIni(LargeFileBytes);
    return bytes;
}

QByteArray manySections(int sections)
{
    QByteArray bytes;
    for (int s = 0; s < sections; ++s) {
        bytes += "[section" + QByteArray::number(s) + "]\r\n";
        for (int key = 0; key < 5; ++key)
            bytes += "key" + QByteArray::number(key) + "=" + QByteArray::number(key) + "\r\n";
    }
    return bytes;
}

QByteArray oneBigSection(int keys)
{
    QByteArray bytes = "[big]\r\n";
    for (int key = 0; key < keys; ++key)
        bytes += "key" + QByteArray::number(key) + "=value " + QByteArray::number(key) + "\r\n";
    return bytes;
}

constexpr int ManyHeaders = 50000;

// Section headers alone, one per name, CR LF endings.
QByteArray headersOnly(const QByteArrayList &names)
{
    QByteArray bytes;
    for (const QByteArray &name : names)
        bytes += '[' + name + "]\r\n";
    return bytes;
}

// Names that collide under the engine's name hash as it was before it was seeded; fifteen
// characters each, as are the ordinary names beside them, so that both files have one size.
const QByteArray &collidingHeaders()
{
    static const QByteArray bytes = [] {
        const QByteArrayList names = CollidingNames::make(ManyHeaders);
        const quint32 shared = CollidingNames::unseededHash(names.front());
        for (const QByteArray &name : names) {
            if (CollidingNames::unseededHash(name) != shared)
                std::abort();
        }
        return headersOnly(names);
    }();
    return bytes;
}

QByteArray ordinaryHeaders()
{
    QByteArrayList names;
    for (int s = 0; s < ManyHeaders; ++s)
        names.append("section" + QByteArray::number(s).rightJustified(8, '0'));
    return headersOnly(names);
}

QString fileWith(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    return path;
}

void BM_LineCountMemchr(benchmark::State &state)
{
    const QByteArray &bytes = largeIni();
    for (auto _ : state) {
        qsizetype lines = 0;
        const char *p = bytes.constData();
        const char *const end = p + bytes.size();
        while (const void *hit = std::memchr(p, '\n', size_t(end - p))) {
            ++lines;
            p = static_cast<const char *>(hit) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LineCountMemchr)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State &state)
{
    const QByteArray &bytes = largeIni();
    qsizetype held = 0;
    for (auto _ : state) {
        IniDocument doc(bytes);
        benchmark::DoNotOptimize(doc.isUtf8());
        held = IniDocumentTesting::memoryUsage(doc);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    // What the engine holds per byte of file, by its own count and by the allocator's.
    const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    {
        IniDocument doc{ QByteArray(bytes.constData(), bytes.size()) };
        const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
        state.counters["heap_per_file_byte"] = double(after - before) / double(bytes.size());
    }
    state.counters["held_per_file_byte"] = double(held) / double(bytes.size());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_ReadSections10000(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = fileWith(dir, "sections.ini", manySections(10000));
    const bool cold = state.range(0) != 0;
    IniFileOnDisk warm(path);
    QStringList names;
    for (auto _ : state) {
        if (cold)
            IniFileOnDisk(path).readSections(names);
        else
            warm.readSections(names);
        benchmark::DoNotOptimize(names.size());
    }
    if (names.size() != 10000)
        state.SkipWithError("wrong section count");
}
BENCHMARK(BM_ReadSections10000)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Listing a file of 50,000 section headers, read and parsed each time: ordinary names, then
// names crafted to share one hash, which made every lookup walk one chain.
void BM_ListSections50000(benchmark::State &state)
{
    const bool crafted = state.range(0) != 0;
    const QByteArray bytes = crafted ? collidingHeaders() : ordinaryHeaders();
    QTemporaryDir dir;
    const QString path = fileWith(dir, "headers.ini", bytes);
    QStringList names;
    for (auto _ : state) {
        IniFileOnDisk(path).readSections(names);
        benchmark::DoNotOptimize(names.size());
    }
    if (names.size() != ManyHeaders)
        state.SkipWithError("wrong section count");
    state.counters["file_bytes"] = double(bytes.size());
}
BENCHMARK(BM_ListSections50000)->ArgName("crafted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// cold: a new IniFileOnDisk each time, so the file is read and parsed too. filled: the list already
// holds a line for every key, which takes the general way of the name-value assignment.
void BM_ReadSectionValues100000(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = fileWith(dir, "values.ini", oneBigSection(100000));
    const bool cold = state.range(0) != 0;
    const bool filled = state.range(1) != 0;
    QStringList given;
    if (filled) {
        for (int key = 0; key < 100000; ++key)
            given.append("KEY" + QString::number(key) + "=old");
    }
    IniFileOnDisk warm(path);
    for (auto _ : state) {
        QStringList lines = given;
        if (cold)
            IniFileOnDisk(path).readSectionValues("big", lines);
        else
            warm.readSectionValues("big", lines);
        if (lines.size() != 100000)
            state.SkipWithError("wrong line count");
        benchmark::DoNotOptimize(lines.size());
    }
}
BENCHMARK(BM_ReadSectionValues100000)
    ->ArgNames({ "cold", "filled" })
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 1 })
    ->Unit(benchmark::kMillisecond);

// The engine's share of the above: the key lines alone, no name-value assignment.
void BM_KeyLines100000(benchmark::State &state)
{
    const IniDocument doc(oneBigSection(100000));
    for (auto _ : state) {
        QStringList lines;
        doc.appendKeyLines("big", lines);
        benchmark::DoNotOptimize(lines.size());
    }
}
BENCHMARK(BM_KeyLines100000)->Unit(benchmark::kMillisecond);

void BM_WriteString50MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = fileWith(dir, "large.ini", largeIni());
    IniFileOnDisk ini(path);
    ini.readString("group1000", "key7", "");
    int round = 0;
    for (auto _ : state)
        ini.writeString("group1000", "key7", QString::number(++round));
    state.SetBytesProcessed(state.iterations() * largeIni().size());
}
BENCHMARK(BM_WriteString50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWrite50MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray &bytes = largeIni();
    const QByteArray target = QFile::encodeName(dir.filePath("large.ini"));
    const QByteArray temporary = QFile::encodeName(dir.filePath("large.ini.new"));
    for (auto _ : state) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0
            || ::close(fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0)
            state.SkipWithError("plain write failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_PlainWrite50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
