#include "FileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>

namespace {

FileDialog::Responder &fileResponder()
{
    static FileDialog::Responder responder;
    return responder;
}

// NOTE: Qt's own dialog reads its history, last folder and view from the user's settings
// (~/.config/QtProject.conf) when made, and writes them back when destroyed. The program keeps
// nothing between runs, so Qt's user settings go where no file can ever be made: nothing is read
// and nothing is written. Within a run the dialog remembers the file chosen last by itself.
void keepQtDialogStateOutOfTheHome()
{
    static const bool moved = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
        return true;
    }();
    Q_UNUSED(moved);
}

// NOTE: Return in the file name's completion list closes the dialog while the list is still
// open; the list closing after its dialog then leaves no window of the program active (and a
// screen reader deaf) until the user switches windows. So the list closes first, as Escape
// before Return would close it.
class CompletingFileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void done(int result) override
    {
        for (const QLineEdit *edit : findChildren<QLineEdit *>())
            if (edit->completer() && edit->completer()->popup()->isVisible())
                edit->completer()->popup()->hide();
        QFileDialog::done(result);
    }
};

} // namespace

QStringList qtNameFilters(const QString &filter)
{
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        filters << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

FileDialog::FileDialog(Kind kind, const QString &filter, const QString &defaultSuffix)
    : m_kind(kind)
    , m_filter(filter)
    , m_defaultSuffix(defaultSuffix)
{
}

bool FileDialog::Execute(QWidget *parent)
{
    if (const Responder &responder = fileResponder()) {
        const std::optional<QString> answer = responder(*this);
        if (!answer)
            return false;
        m_fileName = *answer;
        return true;
    }

    keepQtDialogStateOutOfTheHome();
    CompletingFileDialog dialog(parent);
    // Qt's own dialog behaves the same on every desktop, and honours every option below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(qtNameFilters(m_filter));
    dialog.setDefaultSuffix(m_defaultSuffix);
    if (m_kind == Kind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    dialog.setSizeGripEnabled(true);
    if (!m_fileName.isEmpty()) {
        const QFileInfo last(m_fileName);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.absoluteFilePath());
    }

    const int answer = dialog.exec();
    // Most desktops give the focus back to the window under a dialog by themselves; not all do.
    if (parent)
        parent->window()->activateWindow();
    if (answer != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    m_fileName = chosen.first();
    return true;
}

void FileDialog::setResponder(Responder responder)
{
    fileResponder() = std::move(responder);
}
