#include "ScannedText.h"

#include "Utf16Text.h"

#include <QFileInfo>

#include <string>

ScannedText::ScannedText(const QString &fileName)
    : m_file(MappedFile::open(QFileInfo(fileName).absoluteFilePath()))
    , m_scan(textOf(m_file, m_utf8View))
{
}

QByteArrayView ScannedText::textOf(const std::optional<MappedFile> &file, QByteArray &utf8View)
{
    if (!file)
        return QByteArrayView();
    const QByteArrayView bytes = file->bytes();
    const std::optional<Utf16Text::ByteOrder> order = Utf16Text::byteOrderMark(bytes);
    if (!order)
        return bytes;
    // Text that is not valid UTF-16 after all is read byte for byte.
    std::string why;
    std::optional<QByteArray> view = Utf16Text::toUtf8(bytes, *order, why);
    if (!view)
        return bytes;
    utf8View = std::move(*view);
    return utf8View;
}
