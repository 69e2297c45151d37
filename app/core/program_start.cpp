#include "program_start.h"

#include "adr_commands.h"
#include "exchange_commands.h"
#include "file_dialogs.h"
#include "print_commands.h"
#include "adr_dataunit.h"
#include "file_menu.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_netinfo.h"
#include "frm_password.h"
#include "frm_rueckfrage.h"
#include "net_session.h"
#include "signal_end.h"
#include "startfile.h"
#include "tw_colors.h"
#include "tw_library.h"
#include "tw_msgdlgvcl.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QApplication>

void SetProgramIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Quillmap"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmap"));
    qApp->setProperty("HelpFile", QStringLiteral("Quillmap.cHelp"));
}

void StartProgramUnits()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // The units start in dependency order: folders, settings path and formats, screen scale,
    // message dialogs, colour data modules, then the address data.
    InitFoundationUnit();
    InitScreenScale();
    InstallMsgDlgForm();
    InstallPasswordDialog();
    InstallCloseQuestion();
    InstallSignalEnd();
    CreateDataModules();
    InitDataUnit();
    InstallFileMenu();
    // Before the main window: it makes its table frames and the address window through these.
    InstallAdrCommands();
    InstallExchangeCommands();
    InstallFileDialogs();
    InstallPrintCommands();

    WinMan.MonitorScale1 = IniReadInteger(QStringLiteral("Optionen"), QStringLiteral("MonitorScale1"), 0);
}

std::unique_ptr<Tfrm_Main> CreateProgramWindows(const QStringList &Arguments)
{
    // The start timer opens the file named on the command line.
    MainHooks().OpenStartFile = [Arguments] { OpenStartFile(Arguments); };
    auto window = std::make_unique<Tfrm_Main>();
    InstallNetSessionHooks();
    InstallNetWindowHooks();
    if (MainHooks().CreateAdrWork)
        GuardedCall(window.get(), [] { MainHooks().CreateAdrWork(); });
    SetMsgDlgOwner(window.get());
    window->show();
    return window;
}

void EndProgram(std::unique_ptr<Tfrm_Main> Window)
{
    Window.reset();
    DoneDataUnit();
}
