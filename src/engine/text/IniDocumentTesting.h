#pragma once

#include "IniDocument.h"

#include <optional>

// What tests, fuzzing and benchmarks ask of a document beyond what the editor and the tool use.
class IniDocumentTesting
{
public:
    // Plan and apply on a copy, leaving the document as it is; nothing when the text would not
    // change.
    static std::optional<IniDocument> withValue(const IniDocument &document, const QString &section,
                                                const QString &key, const QString &value,
                                                EmptyName emptyName = EmptyName::Nothing);
    static std::optional<IniDocument> withoutSection(const IniDocument &document, const QString &section);
    static std::optional<IniDocument> withoutKey(const IniDocument &document, const QString &section,
                                                 const QString &key, EmptyName emptyName = EmptyName::Nothing);

    // Heap bytes held by the text and its index.
    static qsizetype memoryUsage(const IniDocument &document);
    // Whether bytes and index equal other's, key lookups aside: an edited document must equal a
    // fresh parse of its bytes.
    static bool indexEquals(const IniDocument &document, const IniDocument &other);

private:
    static std::optional<IniDocument> applied(const IniDocument &document, const std::optional<IniEdit> &edit);
};
