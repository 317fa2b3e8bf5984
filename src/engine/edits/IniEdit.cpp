/*
 * Views an edit as the document's bytes with its splices made: the resulting pieces, and their
 * total length without building them.
 */
#include "IniEdit.h"

#include "ByteSplice.h"
#include "IniDocument.h"

std::vector<std::string_view> IniEdit::pieces() const
{
    const QByteArray &bytes = m_document->bytes();
    return splicedPieces(std::string_view(bytes.constData(), std::size_t(bytes.size())), m_splices);
}

qsizetype IniEdit::size() const
{
    qsizetype size = m_document->bytes().size();
    for (const Splice &s : m_splices)
        size += s.text.size() - (s.to - s.from);
    return size;
}
