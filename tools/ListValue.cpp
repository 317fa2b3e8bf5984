/*
 * Works on a value that holds a list of items joined by a separator: it reads the joint a value
 * already uses, and it adds or removes one item. Items are trimmed and compared trimmed; blank
 * items are dropped. Adding or removing rejoins every item with the separator, so the value's old
 * spacing is not kept.
 */
#include "ListValue.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QStringList itemsOf(const QString &value, const QString &separator)
{
    const QString mark = separator.trimmed();
    // A blank separator splits on runs of whitespace.
    const QStringList parts = mark.isEmpty() ? value.split(QRegularExpression(QStringLiteral("\\s+")))
                                             : value.split(mark);
    QStringList items;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty())
            items.append(part.trimmed());
    }
    return items;
}

QStringView leadingBlanks(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && text[n].isSpace())
        ++n;
    return text.first(n);
}

QStringView trailingBlanks(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && text[text.size() - 1 - n].isSpace())
        ++n;
    return text.last(n);
}

} // namespace

namespace ListValue {

QString separatorOf(const std::optional<QString> &value)
{
    const QString mark = DefaultSeparator.trimmed();
    const QStringList parts = value.value_or(QString()).split(mark);
    std::optional<QString> joint;
    // Each joint is the blanks on either side of the mark; e.g. "a , b , c" with mark "," gives "
    // , ". A value with no mark never enters the loop and gets DefaultSeparator.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        // An empty item has no joint of its own to tell.
        if (parts[i].trimmed().isEmpty() || parts[i + 1].trimmed().isEmpty())
            return DefaultSeparator;
        QString here = trailingBlanks(parts[i]).toString() + mark;
        here += leadingBlanks(parts[i + 1]);
        if (joint && *joint != here)
            return DefaultSeparator;
        joint = here;
    }
    return joint.value_or(DefaultSeparator);
}

std::optional<QString> withItem(const std::optional<QString> &value, const QString &item, const QString &separator)
{
    QStringList items = itemsOf(value.value_or(QString()), separator);
    // A duplicate gives nothing, meaning that the value stays as it is.
    if (items.contains(item.trimmed()))
        return std::nullopt;
    items.append(item.trimmed());
    return items.join(separator);
}

std::optional<QString> withoutItem(const std::optional<QString> &value, const QString &item, const QString &separator)
{
    // A missing value has nothing to remove.
    if (!value)
        return std::nullopt;
    QStringList items = itemsOf(*value, separator);
    // removeAll drops every equal item; a count of zero means the item was absent, and nothing is
    // returned.
    if (items.removeAll(item.trimmed()) == 0)
        return std::nullopt;
    return items.join(separator);
}

} // namespace ListValue
