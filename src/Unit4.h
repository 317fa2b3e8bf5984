#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm4;
}

// The Add Section dialog: a section name and its key lines, written into the open file.
class TForm4 : public QWidget
{
    Q_OBJECT

public:
    TForm4();
    ~TForm4() override;

    std::unique_ptr<Ui::TForm4> ui;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void FormClose();
};

extern TForm4 *Form4;
