#pragma once

#include "ByteSplice.h"

#include <QtGlobal>

#include <string_view>
#include <vector>

class IniDocument;

// A change planned on one document: which of its lines give way to which new text. It lets
// the caller write the result to disk before the document itself changes.
class IniEdit
{
public:
    using Splice = LineSplice;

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
