#include "IniEdit.h"

#include "ByteSplice.h"
#include "IniDocument.h"

std::vector<QByteArrayView> IniEdit::pieces() const
{
    return splicedPieces(QByteArrayView(m_document->bytes()), m_splices);
}

qsizetype IniEdit::size() const
{
    qsizetype size = m_document->bytes().size();
    for (const Splice &s : m_splices)
        size += s.text.size() - (s.to - s.from);
    return size;
}
