#pragma once

#include "SecondaryWindow.h"

#include <memory>

namespace Ui {
class TForm2;
}

// The Edit Value dialog: the key name travels in Label1's caption, the value in Edit1.
class TForm2 : public SecondaryWindow
{
    Q_OBJECT

public:
    TForm2();
    ~TForm2() override;

    std::unique_ptr<Ui::TForm2> ui;

private:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void FormClose() override;
};

extern TForm2 *Form2;
