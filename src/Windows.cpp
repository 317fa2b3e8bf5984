/*
 * Builds the program's five windows and fills the globals that point at them. It then installs the
 * keys, accessibility details and colours that reach across windows; these need all five windows
 * to exist first. Teardown clears the globals and the shared file state.
 */
#include "Windows.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "WindowAccessibility.h"
#include "WindowKeys.h"
#include "ui_Unit1.h"

#include "IniFiles.h"
#include "InkedIcon.h"
#include "ReadableColours.h"

#include <QtGlobal>

namespace {

// Sets the global as soon as the window exists, so that later constructors reach the earlier
// windows through their globals.
template <typename Form>
std::unique_ptr<Form> create(Form *&global)
{
    auto form = std::make_unique<Form>();
    global = form.get();
    return form;
}

} // namespace

WindowSet::WindowSet()
{
    Q_INIT_RESOURCE(quelmark);
    m_form1 = create(Form1);
    m_form2 = create(Form2);
    m_form4 = create(Form4);
    m_form3 = create(Form3);
    m_form5 = create(Form5);
    installWindowKeys();
    describeWindowsForAssistiveTools();
    keepBlueLabelReadable(Form1->ui->Label3);
    keepBlueLabelReadable(Form1->ui->Label4);
    // The grey letters of Sort Tabs' picture are text: they follow the scheme as text does.
    setInkedIcon(Form1->ui->SpeedButton6, QStringLiteral(":/icons/sort.svg"));
}

WindowSet::~WindowSet()
{
    // The globals become null here, in the destructor's body, before the members destroy the
    // windows themselves.
    Form5 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    Form2 = nullptr;
    Form1 = nullptr;
    IniFile.reset();
    IniFileName.clear();
    CurrentSection.clear();
}
