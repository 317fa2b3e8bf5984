#pragma once

#include "SecondaryWindow.h"

#include <memory>

namespace Ui {
class TForm3;
}

// The Tab Jumper: the section names in alphabetical order; a double-click jumps to that tab.
class TForm3 : public SecondaryWindow
{
    Q_OBJECT

public:
    TForm3();
    ~TForm3() override;

    std::unique_ptr<Ui::TForm3> ui;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeTheKeyboard();
    void ListBox1DblClick();
    void FormClose() override;
};

extern TForm3 *Form3;
