#pragma once

#include "SecondaryWindow.h"

#include <memory>

namespace Ui {
class TForm5;
}

// The Add Key dialog: a key name and its value for the current section.
class TForm5 : public SecondaryWindow
{
    Q_OBJECT

public:
    TForm5();
    ~TForm5() override;

    std::unique_ptr<Ui::TForm5> ui;

private:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void FormClose() override;
};

extern TForm5 *Form5;
