/*
 * The main window's handlers, and the free functions they share, edit an INI file through the
 * globals IniFile and CurrentSection. Opening a file fills the tab strip with its sections, and a
 * click on a tab lists that section's key lines through LoadCurrentSection, ShowSection and
 * ReloadKeyList. The popup menu's commands add, edit or delete sections and keys: deletions act on
 * the file directly, while adding and editing show the secondary windows Form4, Form5 and Form2
 * and disable this one. The scratch pad (Memo1) collects sections as INI text, which can be copied
 * or appended to a chosen file.
 */
#include "Unit1.h"
#include "ui_Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "WindowAccessibility.h"
#include "ui_Unit2.h"
#include "ui_Unit3.h"
#include "ui_Unit4.h"
#include "ui_Unit5.h"

#include "Anchors.h"
#include "ClickFilter.h"
#include "DialogConvention.h"
#include "FileDialog.h"
#include "FittedLabel.h"
#include "FormLook.h"
#include "Guarded.h"
#include "GuardedConnect.h"
#include "HelpViewer.h"
#include "IniError.h"
#include "IniFiles.h"
#include "KeyLine.h"
#include "MessageDialogs.h"
#include "ReadableColours.h"
#include "Shell.h"
#include "SortedNames.h"
#include "TabCanvas.h"
#include "TextFiles.h"
#include "TextLines.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>

// Set together with IniFile when a file is opened; until then IniFile is null and OpenIniFile
// throws.
QString IniFileName;
std::unique_ptr<TIniFile> IniFile;
// Empty means no section is listed: ReloadKeyList then reads nothing and the label shows only
// "Section: ".
QString CurrentSection;
// The free functions below reach the window through this pointer, so it must point at the main
// window before any of them runs.
TForm1 *Form1 = nullptr;

namespace {

// The icon comes from the resources by name, e.g. "send" gives :/icons/send.svg.
QAction *addMenuItem(QMenu *menu, const QString &caption, const QString &icon)
{
    return menu->addAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(icon)), caption);
}

// The window's outer size and outer minimum were drawn for a frame 8 pixels wider and 27 higher
// than the client area (4-pixel borders and a 23-pixel caption); the controls' places imply that
// client area, whatever frame the desktop draws around it.
constexpr QSize OuterSize(684, 498);
// The width may not shrink below the drawn 684; the height may lose 35 pixels (498 - 463).
constexpr QSize MinimumOuterSize(684, 463);
constexpr QSize DrawnFrame(8, 27);

// On a 1920x1080 screen the corner goes to x = (1920 - 684) / 2 = 618 and y = (1080 - 498) / 2 =
// 291; on a screen smaller than the window the clamp to 0 keeps the top-left corner on screen.
void centreOnDesktop(QWidget *window)
{
    // The window's outer size: Qt places a window not shown yet by its frame.
    const QRect desktop = window->screen()->geometry();
    window->move(std::max(0, (desktop.width() - OuterSize.width()) / 2),
                 std::max(0, (desktop.height() - OuterSize.height()) / 2));
}

} // namespace

TForm1::TForm1()
    : ui(std::make_unique<Ui::TForm1>())
    , OpenDialog1(std::make_unique<FileDialog>(FileDialog::Kind::Open, QStringLiteral("Ini|*.ini"), QStringLiteral("ini")))
    , SaveDialog1(std::make_unique<FileDialog>(FileDialog::Kind::Save, QStringLiteral("Ini|*.ini"), QStringLiteral("ini")))
{
    // Must run first: every later line reaches the controls through ui.
    ui->setupUi(this);
    applyFormLook(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/quelmark.svg")));
    // The client sizes follow from the drawn ones: 684x498 minus 8x27 gives 676x471, and the
    // minimum 676x436.
    resize(OuterSize - DrawnFrame);
    setMinimumSize(MinimumOuterSize - DrawnFrame);

    // Names and paths are shown as they are, never as rich text or with mnemonics.
    ui->Label1->setTextFormat(Qt::PlainText);
    ui->Label2->setTextFormat(Qt::PlainText);
    // The label shows only the host of MakerWebAddress; a click opens the whole address
    // (Label3Click).
    ui->Label3->setText(QUrl(QString::fromLatin1(MakerWebAddress)).host());
    // A long path or section name stops before the web link and the grey bar: a path keeps
    // its file name, a name its beginning.
    fitLabelBefore(ui->Label1, ui->Label3, Qt::ElideMiddle);
    fitLabelBefore(ui->Label2, ui->Shape2, Qt::ElideRight);
    // The two sort buttons stay hidden until a file is opened (SpeedButton1Click).
    ui->SpeedButton5->setVisible(false);
    ui->SpeedButton6->setVisible(false);
    // Right-clicks then come as customContextMenuRequested, which connectHandlers points at
    // PopupMenu1.
    ui->TabControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A press on the strip hands the focus on to the scratch pad (LoadCurrentSection): taking
    // it first would only repaint the scratch pad twice, and the strip's focus frame with it.
    ui->TabControl1->setFocusPolicy(Qt::TabFocus);
    ui->ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Long values (paths, URLs, connection strings) can then be read to their end.
    ui->ListBox1->setScrollsSideways(true);
    ui->TabControl1->setFocus();

    // The menu must exist before connectHandlers, which connects its actions and its aboutToShow
    // signal.
    buildPopupMenu();
    connectHandlers();
    installAnchors(this);
    centreOnDesktop(this);
    // Looks up the help file once; HelpFile stays empty when none is found.
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildPopupMenu()
{
    // Parented to the window, so it is deleted with it.
    PopupMenu1 = new QMenu(this);
    CopytoClipboard1 = addMenuItem(PopupMenu1, QStringLiteral("Send to ScratchPad"), QStringLiteral("send"));
    N1 = PopupMenu1->addSeparator();
    AddSection1 = addMenuItem(PopupMenu1, QStringLiteral("Add Section"), QStringLiteral("section-add"));
    DeletefromFile1 = addMenuItem(PopupMenu1, QStringLiteral("Delete Section"), QStringLiteral("section-delete"));
    N2 = PopupMenu1->addSeparator();
    AddKey1 = addMenuItem(PopupMenu1, QStringLiteral("Add Key"), QStringLiteral("key-add"));
    EditValue1 = addMenuItem(PopupMenu1, QStringLiteral("Edit Value"), QStringLiteral("key-edit"));
    DeleteKey1 = addMenuItem(PopupMenu1, QStringLiteral("Delete Key"), QStringLiteral("key-delete"));
    // NOTE: Qt animates nothing while its general switch, UI_General, is off.
    QApplication::setEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu);
}

void TForm1::connectHandlers()
{
    connectGuarded(ui->SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });
    connectGuarded(ui->SpeedButton2, &QAbstractButton::clicked, this, [this] { SpeedButton2Click(); });
    connectGuarded(ui->SpeedButton3, &QAbstractButton::clicked, this, [this] { SpeedButton3Click(); });
    connectGuarded(ui->SpeedButton4, &QAbstractButton::clicked, this, [this] { SpeedButton4Click(); });
    connectGuarded(ui->SpeedButton5, &QAbstractButton::clicked, this, [this] { SpeedButton5Click(); });
    connectGuarded(ui->SpeedButton6, &QAbstractButton::clicked, this, [this] { SpeedButton6Click(); });
    connectGuarded(ui->TabControl1, &TabControl::pressed, this, [this] { TabControl1MouseDown(); });
    connectGuarded(ui->TabControl1, &TabControl::changed, this, [this] { TabControl1Change(); });
    connect(ui->TabControl1, &TabControl::drawTab, this,
            [this](TabCanvas &canvas, int tabIndex, const QRect &rect, bool active) {
                guarded([&] { TabControl1DrawTab(canvas, tabIndex, rect, active); });
            });
    connectGuarded(ui->ListBox1, &KeyListBox::lineDoubleClicked, this, [this] { ListBox1DblClick(); });
    onClick(ui->Image1, [this] { Image1Click(); });
    onClick(ui->Label4, [this] { Label4Click(); });
    onClick(ui->Label3, [this] { Label3Click(); });

    // Builds one slot per widget: the click position is mapped from that widget's coordinates to
    // the screen before the shared menu pops up.
    const auto popupAt = [this](QWidget *owner) {
        return [this, owner](const QPoint &pos) { PopupMenu1->popup(owner->mapToGlobal(pos)); };
    };
    connect(ui->TabControl1, &QWidget::customContextMenuRequested, this, popupAt(ui->TabControl1));
    connect(ui->ListBox1, &QWidget::customContextMenuRequested, this, popupAt(ui->ListBox1));
    // Runs before each showing, whichever widget asked for the menu, so the key commands match the
    // current selection.
    connectGuarded(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    connectGuarded(CopytoClipboard1, &QAction::triggered, this, [this] { CopytoClipboard1Click(); });
    connectGuarded(AddSection1, &QAction::triggered, this, [this] { AddSection1Click(); });
    connectGuarded(DeletefromFile1, &QAction::triggered, this, [this] { DeletefromFile1Click(); });
    connectGuarded(AddKey1, &QAction::triggered, this, [this] { AddKey1Click(); });
    connectGuarded(EditValue1, &QAction::triggered, this, [this] { EditValue1Click(); });
    connectGuarded(DeleteKey1, &QAction::triggered, this, [this] { DeleteKey1Click(); });
}

QString findHelpFile(const QString &executableDir, const QString &dataDir)
{
    for (const QString &dir : {executableDir, dataDir}) {
        const QString path = QDir(dir).filePath(QStringLiteral("Quelmark.hlp"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void TForm1::FormCreate()
{
    const QDir executableDir(QCoreApplication::applicationDirPath());
    // The data directory is QUELMARK_HELP_FROM_BIN taken relative to the executable's directory.
    HelpFile = findHelpFile(executableDir.path(), executableDir.filePath(QStringLiteral(QUELMARK_HELP_FROM_BIN)));
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // While a secondary window has it disabled, closing would end the program under that window.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    // FormClose emits closed, which main connects to quit, so accepting the event ends the
    // program.
    guarded([this] { FormClose(); });
    event->accept();
}

void TForm1::FormClose()
{
    HelpViewer::quit();
    emit closed();
}

void TForm1::Image1Click()
{
    ShowHelpContents();
}

void TForm1::Label4Click()
{
    ShowHelpContents();
}

// With no help file found at start, both help clicks do nothing.
void ShowHelpContents()
{
    if (Form1->HelpFile.isEmpty())
        return;
    HelpViewer::showContents(Form1->HelpFile);
}

void TForm1::Label3Click()
{
    shellOpen(QString::fromLatin1(MakerWebAddress));
}

TIniFile &OpenIniFile()
{
    if (!IniFile)
        throw IniError("No Ini File Open!");
    return *IniFile;
}

// A cancelled dialog changes nothing. Otherwise the previous file object is replaced, the tabs
// become the file's sections in the order ReadSections gives them, and the strip's current tab is
// listed.
void TForm1::SpeedButton1Click()
{
    if (!OpenDialog1->Execute(this))
        return;
    ui->ListBox1->setEnabled(true);
    ui->SpeedButton5->setVisible(true);
    ui->SpeedButton6->setVisible(true);
    IniFileName = OpenDialog1->FileName();
    IniFile = std::make_unique<TIniFile>(IniFileName);
    QStringList sections;
    IniFile->ReadSections(sections);
    ui->TabControl1->setTabs(sections);
    ui->Label1->setText(QStringLiteral("Current File: ") + IniFileName);
    refitLabel(ui->Label1);
    LoadCurrentSection();
}

void LoadCurrentSection()
{
    const TabControl *tabs = Form1->ui->TabControl1;
    const int current = tabs->currentIndex();
    // No current tab (a file without sections) simply lists nothing.
    ShowSection(current < 0 ? QString() : tabs->tabText(current));
}

void ShowSection(const QString &section)
{
    Ui::TForm1 &ui = *Form1->ui;
    ui.ListBox1->clear();
    CurrentSection = section;
    ReloadKeyList();
    ui.Label2->setText(section.isEmpty() ? QStringLiteral("Section: ")
                                         : QStringLiteral("Section: [") + section + u']');
    refitLabel(ui.Label2);
    describeListedSection(section);
    ui.Memo1->setFocus();
}

// With an empty CurrentSection the list is emptied without calling OpenIniFile, so no file need be
// open.
void ReloadKeyList()
{
    QStringList lines;
    if (!CurrentSection.isEmpty())
        OpenIniFile().ReadSectionValues(CurrentSection, lines);
    Form1->ui->ListBox1->setLines(lines);
}

void TForm1::TabControl1MouseDown()
{
    LoadCurrentSection();
}

void TForm1::TabControl1Change()
{
    // Moving between tabs with the keyboard does not reload the list: a click does.
}

// Only the active tab sets its own colours; other tabs draw with whatever brush and font colour
// the canvas holds. TextShowMnemonic makes an ampersand in a section name underline the next
// letter instead of showing.
void TForm1::TabControl1DrawTab(TabCanvas &canvas, int tabIndex, const QRect &rect, bool active)
{
    const QString text = ui->TabControl1->tabText(tabIndex);
    if (active && blueReads(palette())) {
        canvas.setBrushColor(palette().color(QPalette::ToolTipBase));
        canvas.setFontColor(ProgramBlue);
    } else if (active) {
        // A dark scheme's tooltip colour leaves blue unreadable.
        canvas.setBrushColor(palette().color(QPalette::Highlight));
        canvas.setFontColor(palette().color(QPalette::HighlightedText));
    }
    canvas.fillRect(rect);
    canvas.drawText(rect.translated(0, 1), text,
                    Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextShowMnemonic);
}

// The section commands stay enabled; only the two key commands need a selected line, and itemIndex
// gives -1 when none is.
void TForm1::PopupMenu1Popup()
{
    const bool lineSelected = ui->ListBox1->itemIndex() != -1;
    EditValue1->setEnabled(lineSelected);
    DeleteKey1->setEnabled(lineSelected);
}

void TForm1::AddSection1Click()
{
    DialogConvention::showSecondary(Form4, this);
    setEnabled(false);
    // A shown window gets back the control it last had: the keys box, if used last time.
    Form4->ui->Edit1->setFocus();
}

// Any answer but Yes leaves the file untouched. After erasing, the list is cleared and
// CurrentSection is left as it was.
void TForm1::DeletefromFile1Click()
{
    if (MessageDlg(QStringLiteral("Are you sure you want to delete the entire section?"), MessageButtons::YesNo,
                   QStringLiteral("Section: ") + CurrentSection)
        != MessageResult::Yes)
        return;
    OpenIniFile().EraseSection(CurrentSection);
    // The erased section's own tab goes, whichever tab is current.
    const int erasedTab = ui->TabControl1->indexOf(CurrentSection);
    // indexOf gives -1 when no tab carries the name, e.g. an empty CurrentSection, and then no tab
    // is removed.
    if (erasedTab >= 0)
        ui->TabControl1->deleteTab(erasedTab);
    ui->ListBox1->clear();
}

// The key and value boxes are emptied before showing, so each Add Key starts blank.
void TForm1::AddKey1Click()
{
    setEnabled(false);
    Form5->ui->Edit1->clear();
    Form5->ui->Edit2->clear();
    DialogConvention::showSecondary(Form5, this);
    Form5->ui->Edit1->setFocus();
}

void TForm1::ListBox1DblClick()
{
    EditSelectedValue();
}

void TForm1::EditValue1Click()
{
    EditSelectedValue();
}

// Fills Form2 from the selected line as splitKeyLine splits it: the value goes into the edit box,
// the key name into the label and the box's accessible name. With nothing selected only a message
// shows.
void EditSelectedValue()
{
    const KeyListBox *list = Form1->ui->ListBox1;
    const int selected = list->itemIndex();
    if (selected < 0) {
        MessageDlg(QStringLiteral("No Value Selected to Edit!"), MessageButtons::Ok);
        return;
    }
    const KeyLine line = splitKeyLine(list->line(selected));
    Form2->ui->Edit1->setText(line.value);
    Form2->ui->Label1->setText(line.name);
    refitLabel(Form2->ui->Label1);
    Form2->ui->Edit1->setAccessibleName(line.name);
    Form1->setEnabled(false);
    DialogConvention::showSecondary(Form2, Form1);
}

// The key is deleted from the file first, then the line at the same index is removed from the
// list, so the list follows the file without being read again.
void TForm1::DeleteKey1Click()
{
    const int selected = ui->ListBox1->itemIndex();
    if (selected < 0) {
        MessageDlg(QStringLiteral("No Key Selected to Delete!"), MessageButtons::Ok);
        return;
    }
    const QString key = splitKeyLine(ui->ListBox1->line(selected)).name;
    if (MessageDlg(QStringLiteral("Are you sure you want to delete the Key and Value?"), MessageButtons::YesNo,
                   QStringLiteral("Key: ") + key)
        != MessageResult::Yes)
        return;
    OpenIniFile().DeleteKey(CurrentSection, key);
    ui->ListBox1->deleteLine(selected);
}

// Appends to the scratch pad, not the clipboard: a header line, e.g. "[db]" for section db, then
// each listed line.
void TForm1::CopytoClipboard1Click()
{
    QStringList lines{u'[' + CurrentSection + u']'};
    // As stored, so that the section reads back the same where the pad is appended.
    for (const QString &line : ui->ListBox1->lines())
        lines.append(storedKeyLine(line));
    QTextCursor end(ui->Memo1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(textForAddedLines(ui->Memo1->toPlainText(), lines));
}

// Copies the whole pad, then moves the cursor to the start, which also drops the select-all
// selection.
void TForm1::SpeedButton2Click()
{
    ui->Memo1->selectAll();
    ui->Memo1->copy();
    QTextCursor start = ui->Memo1->textCursor();
    start.movePosition(QTextCursor::Start);
    ui->Memo1->setTextCursor(start);
}

void TForm1::SpeedButton3Click()
{
    ui->Memo1->clear();
}

void TForm1::SpeedButton4Click()
{
    if (!SaveDialog1->Execute(this))
        return;
    // The pad's text is split into lines, each UTF-8 encoded, and appended to the chosen file; the
    // message shows once appendToTextFile returns.
    AppendLinesToFile(textLines(ui->Memo1->toPlainText()), SaveDialog1->FileName());
    MessageDlg(QStringLiteral("Information Successfully Saved"), MessageButtons::Ok);
}

void AppendLinesToFile(const QStringList &lines, const QString &path)
{
    QByteArrayList encoded;
    encoded.reserve(lines.size());
    for (const QString &line : lines)
        encoded.append(line.toUtf8());
    appendToTextFile(encoded, path);
}

void TForm1::SpeedButton5Click()
{
    // The sort ignores case, e.g. "beta", "Alpha" lists as "Alpha", "beta"; the tabs keep their
    // own order.
    const QStringList sorted = sortedWithoutCase(ui->TabControl1->tabs());
    Form3->ui->ListBox1->setLines(sorted);
    // Return, a double-click or the arrow keys then start from the listed section.
    Form3->ui->ListBox1->setItemIndex(sorted.indexOf(CurrentSection));
    DialogConvention::showSecondary(Form3, this);
    setEnabled(false);
}

// Reorders the tabs themselves and keeps the shown section current; with no current tab the first
// one is taken (the max with 0). An empty strip is left alone.
void TForm1::SpeedButton6Click()
{
    TabControl *tabs = ui->TabControl1;
    if (tabs->count() == 0)
        return;
    const QString shown = tabs->tabText(std::max(tabs->currentIndex(), 0));
    const QStringList sorted = sortedWithoutCase(tabs->tabs());
    Form3->ui->ListBox1->setLines(sorted);
    tabs->setTabs(sorted);
    tabs->setCurrentIndex(tabs->indexOf(shown));
    // The commands act on the section the list shows.
    ShowSection(shown);
}
