/*
 * Shows the program's modal questions and notices in a small dialog of its own, unless a responder
 * has been set, in which case the responder answers and no window appears. Each button records its
 * result in the box before accepting it, so the answer stays None only when the close box ends it.
 * The responder lives in one function-local static that MessageDlg reads and setMessageResponder
 * replaces.
 */
#include "MessageDialogs.h"

#include "Application.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

MessageResponder &messageResponder()
{
    // Empty until setMessageResponder is called; an empty std::function tests false, so MessageDlg
    // then shows the real box.
    static MessageResponder responder;
    return responder;
}

// The program's own question or notice: a text and its buttons, without an icon.
class MessageBox : public QDialog
{
public:
    MessageBox(const QString &text, MessageButtons buttons)
    {
        setWindowTitle(QString::fromLatin1(ApplicationTitle));
        // Only the title, system menu and close box are asked for, so the title bar has no
        // minimise or maximise button.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowCloseButtonHint);

        auto *label = new QLabel(text, this);
        // Plain text, so characters such as "<" in a section name show as typed.
        label->setTextFormat(Qt::PlainText);
        // Long texts wrap at half the screen's width rather than widen the box past it.
        const int maxTextWidth = targetScreen()->availableGeometry().width() / 2;
        // Example: on a screen 1920 pixels wide, a text wider than 960 pixels on one line wraps at
        // 960.
        if (label->sizeHint().width() > maxTextWidth) {
            label->setWordWrap(true);
            label->setFixedWidth(maxTextWidth);
        }

        auto *buttonRow = new QWidget(this);
        auto *row = new QHBoxLayout(buttonRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch();
        if (buttons == MessageButtons::Ok) {
            QPushButton *ok = addButton(row, QStringLiteral("OK"), MessageResult::Ok);
            ok->setDefault(true);
            m_escapeButton = ok;
        } else {
            QPushButton *yes = addButton(row, QStringLiteral("&Yes"), MessageResult::Yes);
            m_escapeButton = addButton(row, QStringLiteral("&No"), MessageResult::No);
            yes->setDefault(true);
        }
        row->addStretch();

        auto *layout = new QVBoxLayout(this);
        // The box takes its contents' size and cannot be resized.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(label);
        layout->addSpacing(8);
        layout->addWidget(buttonRow);

        // The default button also takes the focus, so Space presses it as well as Enter.
        for (QPushButton *button : findChildren<QPushButton *>())
            if (button->isDefault())
                button->setFocus();
        centreOnScreen();
    }

    MessageResult answer() const { return m_answer; }

protected:
    // Escape presses the escape button; only the close box leaves the box without an answer.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            // click() runs the button's own handler, so Escape records No or Ok rather than None.
            m_escapeButton->click();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    QPushButton *addButton(QHBoxLayout *row, const QString &text, MessageResult result)
    {
        auto *button = new QPushButton(text, this);
        button->setMinimumWidth(75);
        connect(button, &QAbstractButton::clicked, this, [this, result] {
            m_answer = result;
            accept();
        });
        row->addWidget(button);
        return button;
    }

    static QScreen *targetScreen()
    {
        // The active window's screen, so the box opens where the user is working.
        if (const QWidget *active = QApplication::activeWindow())
            return active->screen();
        return QGuiApplication::primaryScreen();
    }

    void centreOnScreen()
    {
        adjustSize();
        // The frame is not known before the first showing; the active window's is a fair guess.
        QSize outer = size();
        if (const QWidget *active = QApplication::activeWindow())
            outer += active->frameGeometry().size() - active->size();
        const QRect screen = targetScreen()->availableGeometry();
        // Example: available area from x 0, 1920 wide, outer width 400: the box's left edge goes
        // to 760.
        move(screen.x() + (screen.width() - outer.width()) / 2, screen.y() + (screen.height() - outer.height()) / 2);
    }

    QPushButton *m_escapeButton = nullptr;
    MessageResult m_answer = MessageResult::None;
};

} // namespace

MessageResult MessageDlg(const QString &text, MessageButtons buttons, const QString &about)
{
    // The responder gets only the text and the buttons; about goes to the real box alone.
    if (const MessageResponder &responder = messageResponder())
        return responder(text, buttons);
    MessageBox box(text, buttons);
    box.setAccessibleDescription(about);
    box.exec();
    return box.answer();
}

void setMessageResponder(MessageResponder responder)
{
    messageResponder() = std::move(responder);
}
