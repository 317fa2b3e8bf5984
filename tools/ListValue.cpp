#include "ListValue.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QStringList itemsOf(const QString &value, const QString &separator)
{
    const QString mark = separator.trimmed();
    const QStringList parts = mark.isEmpty() ? value.split(QRegularExpression(QStringLiteral("\\s+")))
                                             : value.split(mark);
    QStringList items;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty())
            items.append(part.trimmed());
    }
    return items;
}

} // namespace

namespace ListValue {

std::optional<QString> withItem(const std::optional<QString> &value, const QString &item, const QString &separator)
{
    QStringList items = itemsOf(value.value_or(QString()), separator);
    if (items.contains(item.trimmed()))
        return std::nullopt;
    items.append(item.trimmed());
    return items.join(separator);
}

std::optional<QString> withoutItem(const std::optional<QString> &value, const QString &item, const QString &separator)
{
    if (!value)
        return std::nullopt;
    QStringList items = itemsOf(*value, separator);
    if (items.removeAll(item.trimmed()) == 0)
        return std::nullopt;
    return items.join(separator);
}

} // namespace ListValue
