#include "IniEdit.h"

#include "ByteSplice.h"
#include "IniDocument.h"
#include "IniText.h"

#include <iterator>

std::vector<std::string_view> IniEdit::pieces() const
{
    return splicedPieces(IniText::bytesOf(m_document->bytes()), m_splices);
}

qsizetype IniEdit::size() const
{
    qsizetype size = m_document->bytes().size();
    for (const Splice &s : m_splices)
        size += std::ssize(s.text) - (s.to - s.from);
    return size;
}
