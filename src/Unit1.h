#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class FileDialog;
class QAction;
class QMenu;
class TabCanvas;
class TIniFile;

namespace Ui {
class TForm1;
}

// The open file and the section whose keys the list shows; every command acts on these.
extern QString IniFileName;
extern std::unique_ptr<TIniFile> IniFile;
extern QString CurrentSection;

// The address the web-link label shows and opens.
inline constexpr auto MakerWebAddress = "https://quelmark.org";

// The main window: a tab per section of the open INI file, the key lines of the chosen section,
// and the scratch pad that collects sections as INI text.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    TForm1();
    ~TForm1() override;

    std::unique_ptr<Ui::TForm1> ui;
    QMenu *PopupMenu1;
    QAction *CopytoClipboard1;
    QAction *N1;
    QAction *AddSection1;
    QAction *DeletefromFile1;
    QAction *N2;
    QAction *AddKey1;
    QAction *EditValue1;
    QAction *DeleteKey1;
    std::unique_ptr<FileDialog> OpenDialog1;
    std::unique_ptr<FileDialog> SaveDialog1;

    // The help file's path; empty when there is none.
    QString HelpFile;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void connectHandlers();
    void buildPopupMenu();

    void FormCreate();
    void FormClose();
    void Image1Click();
    void Label4Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void Label3Click();
    void TabControl1MouseDown();
    void TabControl1Change();
    void TabControl1DrawTab(TabCanvas &canvas, int tabIndex, const QRect &rect, bool active);
    void ListBox1DblClick();
    void PopupMenu1Popup();
    void CopytoClipboard1Click();
    void AddSection1Click();
    void DeletefromFile1Click();
    void AddKey1Click();
    void EditValue1Click();
    void DeleteKey1Click();
};

extern TForm1 *Form1;

// The help file beside the executable, else the installed one; empty when neither exists.
QString findHelpFile(const QString &executableDir, const QString &dataDir);

// The open file; throws "No Ini File Open!" when none is.
TIniFile &OpenIniFile();

// Lists the key lines of the current tab's section.
void LoadCurrentSection();
// Makes section the current one: lists its key lines, names it above the list, focuses the pad.
void ShowSection(const QString &section);
// Reads the current section's key lines into the list again.
void ReloadKeyList();
void EditSelectedValue();
void ShowHelpContents();
void AppendLinesToFile(const QStringList &lines, const QString &path);
