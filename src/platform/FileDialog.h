#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The name filters Qt's dialog takes for a filter in the form "Ini|*.ini|Text|*.txt;*.log":
// pairs of description and patterns, the patterns separated by ';'.
QStringList qtNameFilters(const QString &filter);

// The file-open and file-save dialogs, with a seam that lets tests answer them.
class FileDialog
{
public:
    enum class Kind { Open, Save };

    // filter as "Ini|*.ini" (description, bar, patterns); defaultSuffix without the dot.
    FileDialog(Kind kind, const QString &filter, const QString &defaultSuffix);

    // Runs the dialog; true when the user chose a file, then FileName() holds its full path.
    // Open: the file and its folder must exist. Save: the file need not exist and no overwrite
    // question is asked. The file chosen last is offered again.
    bool Execute(QWidget *parent);
    const QString &FileName() const { return m_fileName; }

    Kind kind() const { return m_kind; }
    const QString &filter() const { return m_filter; }
    const QString &defaultSuffix() const { return m_defaultSuffix; }

    // Tests answer here: a path, or nullopt for Cancel. An empty responder brings back the real dialog.
    using Responder = std::function<std::optional<QString>(const FileDialog &dialog)>;
    static void setResponder(Responder responder);

private:
    Kind m_kind;
    QString m_filter;
    QString m_defaultSuffix;
    QString m_fileName;
};
