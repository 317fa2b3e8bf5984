#pragma once

#include <QWidget>

// A secondary window: leaving it by Cancel or the close box runs its close handler, through the
// error guard, and only hides it, so it keeps its contents for the next showing.
class SecondaryWindow : public QWidget
{
    Q_OBJECT

protected:
    void closeEvent(QCloseEvent *event) override;
    virtual void FormClose() = 0;
};
