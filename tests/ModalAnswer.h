#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <utility>

// Hands the modal Dialog to answer once it is up. Called before the code under test opens the
// dialog: the dialog's own event loop runs the timer. A dialog that never comes is given up
// after a hundred turns of the loop, so that the test fails on what it missed instead of hanging.
template <typename Dialog>
void answerWhenShown(std::function<void(Dialog *)> answer, int attemptsLeft = 100)
{
    QTimer::singleShot(0, qApp, [answer = std::move(answer), attemptsLeft]() mutable {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget()))
            answer(dialog);
        else if (attemptsLeft > 0)
            answerWhenShown<Dialog>(std::move(answer), attemptsLeft - 1);
    });
}
