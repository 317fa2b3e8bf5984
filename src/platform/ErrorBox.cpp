#include "ErrorBox.h"

#include "Application.h"

#include <QMessageBox>

namespace {

ErrorResponder &errorResponder()
{
    static ErrorResponder responder;
    return responder;
}

} // namespace

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString &message)
{
    const QString text = errorBoxText(message);
    if (const ErrorResponder &responder = errorResponder()) {
        responder(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // a path or a section name may hold '<'
    box.exec();
}

void setErrorResponder(ErrorResponder responder)
{
    errorResponder() = std::move(responder);
}
