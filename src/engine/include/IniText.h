#pragma once

#include "GivenSet.h"
#include "IniChange.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The editor's side of the text: names and values as Qt strings, in the file's character set,
// and the way from Qt's strings to the bytes the rest of the engine takes. The rules for the
// bytes themselves are IniBytes's.
namespace IniText {

inline std::string_view bytesOf(QByteArrayView text) { return std::string_view(text.data(), size_t(text.size())); }
// A path as the file system's bytes, which the files layer takes.
inline std::string nativePath(const QString &path) { return QFile::encodeName(path).toStdString(); }

inline bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
QStringView trimmed(QStringView text);

// A decoded name in a form that is equal for two names exactly when CaseFolding::foldedEqual
// holds for them.
QString foldedName(QStringView name, bool utf8);

QString decode(std::string_view text, bool utf8);
// The text's UTF-8, where an unpaired surrogate becomes a byte that no UTF-8 holds, so that the
// rules for stored bytes refuse it.
std::string utf8Of(QStringView text);
// A name as the file stores it, trimmed as reading trims it; nothing when the file cannot hold it.
std::optional<std::string> storedName(QStringView name, bool utf8);

// Changes that are sets, as the rules of stored bytes take them: their text in UTF-8, held here.
class Utf8Sets
{
public:
    explicit Utf8Sets(const std::vector<IniChange> &sets);
    Utf8Sets(const Utf8Sets &) = delete;
    Utf8Sets &operator=(const Utf8Sets &) = delete;
    const std::vector<GivenSet> &sets() const { return m_sets; }

private:
    std::vector<std::string> m_texts;
    std::vector<GivenSet> m_sets;
};

} // namespace IniText
