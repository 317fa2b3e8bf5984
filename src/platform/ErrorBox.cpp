/*
 * Turns errors into the text of a critical message box and shows it, or hands the text to a
 * responder instead when one is set. An exception's what() becomes the first line. A WriteError or
 * ReadError with a non-empty reason adds that reason in fixed English words; failing that, an
 * InOutError with a path adds the path.
 */
#include "ErrorBox.h"

#include "Application.h"
#include "IniError.h"
#include "TextFiles.h"

#include <QMessageBox>

#include <cerrno>
#include <cstring>

namespace {

ErrorResponder &errorResponder()
{
    // Built on first use and kept for the whole run; setErrorResponder assigns into this same
    // object, so every later showText sees the new responder.
    static ErrorResponder responder;
    return responder;
}

void showText(const QString &text)
{
    if (const ErrorResponder &responder = errorResponder()) {
        responder(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // a path or a section name may hold '<'
    box.exec();
}

struct Words
{
    int error; // errno, whose system text is the reason
    const char *words;
};

// NOTE: matched against the system's own text, which follows the user's language as the reason does.
constexpr Words SystemReasons[] = {
    {EACCES, "The file or its folder is read-only."},
    {EPERM, "The file may not be changed."},
    {EROFS, "The file system is read-only."},
    {ENOSPC, "The disk is full."},
    {EDQUOT, "Your disk quota is used up."},
    {EIO, "The disk could not be read or written."},
    {ENOENT, "The file or its folder is gone."},
    {EISDIR, "It is a folder, not a file."},
    {ENAMETOOLONG, "The name is too long."},
    {EBUSY, "Another program holds the file."},
    {ETXTBSY, "Another program holds the file."},
};

// The engine's own reasons.
constexpr const char *LockedReason = "Locked by another program";

} // namespace

QString reasonInUsersWords(const std::string &reason)
{
    if (reason == LockedReason)
        return QStringLiteral("Another program holds the file.");
    for (const Words &known : SystemReasons) {
        // Each known errno is turned into the current system text and compared whole; a reason
        // worded any other way falls through to the sentence form below.
        if (reason == std::strerror(known.error))
            return QString::fromLatin1(known.words);
    }
    QString sentence = QString::fromUtf8(reason);
    if (sentence.isEmpty())
        return sentence;
    // For example "bad header" becomes "Bad header."; text that already ends in a period gets no
    // second one.
    sentence[0] = sentence[0].toUpper();
    return sentence.endsWith(u'.') ? sentence : sentence + u'.';
}

QString errorBoxTextOf(const std::exception &error)
{
    const QString first = errorBoxText(QString::fromUtf8(error.what()));
    std::string reason;
    if (const auto *write = dynamic_cast<const WriteError *>(&error))
        reason = write->reason();
    else if (const auto *read = dynamic_cast<const ReadError *>(&error))
        reason = read->reason();
    if (!reason.empty())
        return first + u'\n' + reasonInUsersWords(reason);
    if (const auto *append = dynamic_cast<const InOutError *>(&error); append && !append->path().isEmpty())
        return first + u'\n' + append->path();
    return first;
}

void showErrorBoxFor(const std::exception &error)
{
    showText(errorBoxTextOf(error));
}

QString errorBoxText(const QString &message)
{
    // Only the last character's code decides: "Cannot open" gains a period, while "Done!" or
    // "(none)" stay as they are, since '!' and ')' come before '.'.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString &message)
{
    showText(errorBoxText(message));
}

void setErrorResponder(ErrorResponder responder)
{
    errorResponder() = std::move(responder);
}
