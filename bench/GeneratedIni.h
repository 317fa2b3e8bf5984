#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>

// The files the window benchmarks open, written a section at a time so that making a large
// one does not itself raise the writer's peak memory.
namespace GeneratedIni {

// Unsorted, mixed-case names, so that sorting has work to do and case matters to it.
inline QByteArray sectionName(int index, int sections)
{
    constexpr int step = 7919; // a prime: a permutation of the indexes unless it divides sections
    const int shuffled = sections % step ? int((qint64(index) * step) % sections) : index;
    const QByteArray number = QByteArray::number(shuffled).rightJustified(6, '0');
    return (index % 2 ? "Section_" : "section_") + number;
}

// One section of keys lines of at least lineBytes bytes each, LF endings. The values name
// their section, so that no two sections list the same lines.
inline void appendSection(QFile &file, const QByteArray &name, int keys, int lineBytes = 24)
{
    QByteArray chunk = '[' + name + "]\n";
    for (int k = 0; k < keys; ++k) {
        QByteArray line = "key" + QByteArray::number(k) + "=value " + QByteArray::number(k) + " of " + name;
        if (line.size() < lineBytes - 1)
            line += QByteArray(lineBytes - 1 - line.size(), 'x');
        chunk += line + '\n';
    }
    if (file.write(chunk) != chunk.size())
        std::abort();
}

inline void openForWriting(QFile &file)
{
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
}

// sections sections of keys keys each; returns the file's size.
inline qint64 write(const QString &path, int sections, int keys, int lineBytes = 24)
{
    QFile file(path);
    openForWriting(file);
    for (int s = 0; s < sections; ++s)
        appendSection(file, sectionName(s, sections), keys, lineBytes);
    return file.size();
}

// A large file: key lines of about 50 bytes in sections of 100 keys.
constexpr int LargeKeys = 100;
constexpr int LargeLineBytes = 50;

// How many sections make a large file of at least bytes.
inline int largeSections(qint64 bytes)
{
    return int(bytes / (LargeKeys * LargeLineBytes)) + 1;
}

inline qint64 writeLarge(const QString &path, qint64 bytes)
{
    return write(path, largeSections(bytes), LargeKeys, LargeLineBytes);
}

} // namespace GeneratedIni
