#include "ErrorBox.h"

#include "Application.h"

#include <QMessageBox>

#include <exception>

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

// The box belongs to the application, not to the window whose handler failed: that window
// may just have been hidden.
void guarded(QWidget *, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        showErrorBox(QString::fromUtf8(error.what()));
    }
}

void setErrorResponder(ErrorResponder responder)
{
    errorResponder() = std::move(responder);
}
