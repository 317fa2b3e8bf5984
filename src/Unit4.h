#pragma once

#include "SecondaryWindow.h"

#include <memory>

namespace Ui {
class TForm4;
}

// The Add Section dialog: a section name and its key lines, written into the open file.
class TForm4 : public SecondaryWindow
{
    Q_OBJECT

public:
    TForm4();
    ~TForm4() override;

    std::unique_ptr<Ui::TForm4> ui;

private:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void FormClose() override;
};

extern TForm4 *Form4;
