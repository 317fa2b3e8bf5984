#include "KeyLineAssignment.h"

#include "IniText.h"

#include <QHash>

#include <vector>

namespace {

// A line's name part: the text before its first "="; lines without "=" have none.
QStringView namePart(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QStringView() : QStringView(line).first(eq);
}

// A key line's value is empty when its first "=" ends it: key names hold no "=".
bool hasEmptyValue(const QString &keyLine)
{
    return keyLine.indexOf(u'=') == keyLine.size() - 1;
}

// The first live row of the name, made -1 if the name is new. NOTE: the reference lasts only
// until the next insertion.
qsizetype &firstRowOf(QHash<QString, qsizetype> &firstRow, QStringView name, bool utf8)
{
    const QString key = IniText::foldedName(name, utf8);
    auto it = firstRow.find(key);
    if (it == firstRow.end())
        it = firstRow.insert(key, -1);
    return it.value();
}

} // namespace

namespace KeyLineAssignment {

// Stores each key by name-value assignment, as the windows' key list expects: an empty value
// deletes the first line of that name, any other value replaces that line in place or is added
// at the end. A line's name is the text before its first "=", compared as the file compares
// key names, so that the list shows the keys that reading them finds.
// Lines are found through a hash of the folded names, so a section of 100,000 keys costs linear
// time, deletions included. The key lines are appended first and settled where they stand: one
// added stays at the end, one that replaces or deletes another line goes.
void settle(QStringList &strings, qsizetype given, bool distinct, const std::function<bool()> &isUtf8)
{
    const qsizetype total = strings.size();
    if (total == given)
        return;
    // The windows' usual call: an empty list, no name twice. Then no line ever meets another
    // and the assignment keeps the lines whose value is not empty.
    if (given == 0 && distinct) {
        strings.removeIf(hasEmptyValue);
        return;
    }

    const bool utf8 = isUtf8();
    // Per folded name its first live row; the others follow through next, in order.
    QHash<QString, qsizetype> firstRow;
    firstRow.reserve(total);
    std::vector<qsizetype> next(size_t(total), -1);
    std::vector<bool> drop(size_t(total), false);
    for (qsizetype row = given; row-- > 0;) { // backwards, so that each name's rows link in order
        const QStringView name = namePart(strings[row]);
        if (name.isNull())
            continue;
        qsizetype &first = firstRowOf(firstRow, name, utf8);
        next[size_t(row)] = first;
        first = row;
    }

    for (qsizetype k = given; k < total; ++k) {
        const QStringView name = namePart(strings[k]);
        qsizetype &first = firstRowOf(firstRow, name, utf8);
        const bool emptyValue = hasEmptyValue(strings[k]);
        if (first >= 0) {
            if (emptyValue) {
                drop[size_t(first)] = true;
                first = next[size_t(first)];
            } else {
                strings[first] = strings[k];
            }
            drop[size_t(k)] = true;
        } else if (emptyValue) {
            drop[size_t(k)] = true;
        } else {
            first = k;
        }
    }

    qsizetype kept = 0;
    for (qsizetype row = 0; row < total; ++row) {
        if (drop[size_t(row)])
            continue;
        if (kept != row)
            strings[kept] = std::move(strings[row]);
        ++kept;
    }
    strings.resize(kept);
}

} // namespace KeyLineAssignment
