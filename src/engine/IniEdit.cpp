/*
 * Applies an edit's splices to its document's bytes without copying them: pieces() alternates
 * untouched runs with each splice's new text in order, and size() computes the resulting length
 * arithmetically.
 */
#include "IniEdit.h"

#include "IniDocument.h"

std::vector<QByteArrayView> IniEdit::pieces() const
{
    std::vector<QByteArrayView> out;
    const QByteArrayView bytes(m_document->bytes());
    qsizetype pos = 0;
    for (const Splice &s : m_splices) {
        if (s.fromByte > pos)
            out.push_back(bytes.sliced(pos, s.fromByte - pos));
        if (!s.text.isEmpty())
            out.push_back(QByteArrayView(s.text));
        pos = s.toByte;
    }
    if (pos < bytes.size())
        out.push_back(bytes.sliced(pos));
    return out;
}

qsizetype IniEdit::size() const
{
    qsizetype size = m_document->bytes().size();
    for (const Splice &s : m_splices)
        size += s.text.size() - (s.toByte - s.fromByte);
    return size;
}
