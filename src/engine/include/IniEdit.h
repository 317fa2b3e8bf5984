#pragma once

#include "ByteSplice.h"

#include <QByteArray>

#include <string_view>
#include <vector>

class IniDocument;

// A change planned on one document: which of its lines give way to which new text. It lets
// the caller write the result to disk before the document itself changes.
class IniEdit
{
public:
    // Replaces the whole lines [fromLine, toLine) by text; their bytes [from, to) are known
    // once the splice is part of a plan. Its text stays Qt's while the index that plans it is.
    struct Splice : SpliceOf<QByteArray>
    {
        qsizetype fromLine;
        qsizetype toLine;
    };

    // The bytes after the change, in order: runs of the document's bytes and new text. Valid
    // while the document stays as it was when the edit was planned.
    std::vector<std::string_view> pieces() const;
    qsizetype size() const;

private:
    friend class IniDocument;
    friend class IniDocumentTesting;

    const IniDocument *m_document = nullptr;
    quint64 m_generation = 0;
    std::vector<Splice> m_splices;
    bool m_utf8 = true; // of the result
};
