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
