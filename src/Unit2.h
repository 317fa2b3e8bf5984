#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm2;
}

// The Edit Value dialog: the key name travels in Label1's caption, the value in Edit1.
class TForm2 : public QWidget
{
    Q_OBJECT

public:
    TForm2();
    ~TForm2() override;

    std::unique_ptr<Ui::TForm2> ui;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void FormClose();
};

extern TForm2 *Form2;
