#pragma once

#include <QByteArray>
#include <QString>

// The UTF-8 text as a file in UTF-16 of the byte order, its byte-order mark first: the form
// many Windows programs save their INI files in.
inline QByteArray utf16(const QByteArray &utf8, bool littleEndian)
{
    QByteArray out;
    for (const QChar unit : u'\uFEFF' + QString::fromUtf8(utf8)) {
        const char low = char(unit.unicode() & 0xFF);
        const char high = char(unit.unicode() >> 8);
        out.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return out;
}

// The same text in UTF-32 of the byte order, its mark first: a form that Quelmark neither reads
// nor writes.
inline QByteArray utf32(const QByteArray &utf8, bool littleEndian)
{
    QByteArray out;
    for (const uint c : (u'\uFEFF' + QString::fromUtf8(utf8)).toUcs4()) {
        for (int byte = 0; byte < 4; ++byte)
            out.append(char(c >> 8 * (littleEndian ? byte : 3 - byte)));
    }
    return out;
}

// UTF-16 as files are saved by programs that write no byte-order mark.
inline QByteArray unmarkedUtf16(const QByteArray &utf8, bool littleEndian)
{
    return utf16(utf8, littleEndian).sliced(2);
}
