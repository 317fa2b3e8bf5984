#pragma once

#include <QString>

#include <optional>

// A value that holds a list of items: the items joined by a separator, such as "a, b, c".
// Reading splits at the separator's non-blank part (at blanks for a separator of blanks only)
// and trims each item; empty items are no items. A changed list is joined with the separator.
namespace ListValue {

inline const QString DefaultSeparator = QStringLiteral(", ");

// The separator of a list when none is given: the list's own where it joins every two items
// alike ("a,b" joins by ","), else DefaultSeparator.
QString separatorOf(const std::optional<QString> &value);

// The value with item added at the end; nothing when the list already holds it.
std::optional<QString> withItem(const std::optional<QString> &value, const QString &item, const QString &separator);
// The value without item; nothing when the list does not hold it.
std::optional<QString> withoutItem(const std::optional<QString> &value, const QString &item, const QString &separator);

} // namespace ListValue
