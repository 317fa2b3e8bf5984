/*
 * Builds the application's real window set for one test and sends every message box, error box and
 * file dialog to responders that record what was shown and return answers the test sets. The
 * responders are installed before the windows exist and cleared only after the windows are gone.
 * Test files live in a temporary folder. open() hands a path to the file dialog for one button
 * click and then clears it again.
 */
#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Windows.h"
#include "ui_Unit1.h"
#include "ui_Unit2.h"
#include "ui_Unit3.h"
#include "ui_Unit4.h"
#include "ui_Unit5.h"

#include "ErrorBox.h"
#include "FileDialog.h"
#include "MessageDialogs.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// The real window set, with every message box, error box and file dialog answered by the test.
class WindowFixture
{
public:
    WindowFixture()
    {
        setMessageResponder([this](const QString &text, MessageButtons buttons) {
            messages.append(text);
            // A box with only an Ok button is answered Ok; any other question gets answer, which
            // is Yes unless a test sets it otherwise.
            return buttons == MessageButtons::Ok ? MessageResult::Ok : answer;
        });
        setErrorResponder([this](const QString &text) { errors.append(text); });
        FileDialog::setResponder([this](const FileDialog &dialog) {
            dialogs.append(dialog.kind());
            // Returns chosenFile as it stands, so while it holds nothing the dialog is given no
            // file.
            return chosenFile;
        });
        // Built only after the three responders are set, so boxes raised while the windows are
        // made are already answered and recorded.
        windows.emplace();
        Form1->show();
        if (!QTest::qWaitForWindowExposed(Form1))
            qWarning("main window not exposed");
    }

    ~WindowFixture()
    {
        // The windows are destroyed while the responders are still set, so a box raised as they
        // close still reaches them.
        windows.reset();
        FileDialog::setResponder({});
        setErrorResponder({});
        setMessageResponder({});
    }

    Ui::TForm1 &main() const { return *Form1->ui; }

    QString path(const QString &name) const { return dir.filePath(name); }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the fixture file");
        return file.fileName();
    }

    static QByteArray read(const QString &filePath)
    {
        QFile file(filePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Chooses filePath in the open dialog of "Open Ini File".
    void open(const QString &filePath)
    {
        chosenFile = filePath;
        QTest::mouseClick(main().SpeedButton1, Qt::LeftButton);
        // Reset after the click, so a file dialog that a later action opens is not handed the same
        // path.
        chosenFile.reset();
    }

    QString openNew(const QByteArray &bytes)
    {
        const QString file = write(QStringLiteral("edit.ini"), bytes);
        open(file);
        return file;
    }

    void pressTab(int index, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(main().TabControl1, button, {}, main().TabControl1->tabRect(index).center());
    }

    void selectLine(int row)
    {
        KeyListBox *list = main().ListBox1;
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    QStringList tabs() const { return main().TabControl1->tabs(); }
    QStringList keyLines() const { return main().ListBox1->lines(); }

    QTemporaryDir dir;
    QStringList messages;
    QStringList errors;
    QList<FileDialog::Kind> dialogs;
    MessageResult answer = MessageResult::Yes;
    std::optional<QString> chosenFile;

private:
    // Optional so that the windows can be built after the responders are set and destroyed before
    // they are cleared.
    std::optional<WindowSet> windows;
};
