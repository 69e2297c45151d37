// Program entry: the application object, the main window and the address window, then the
// message loop. No address file is open until the main window's start timer fires.
#include "adr_commands.h"
#include "exchange_commands.h"
#include "file_dialogs.h"
#include "frm_main.h"
#include "file_menu.h"
#include "frm_netinfo.h"
#include "frm_password.h"
#include "net_session.h"
#include "print_commands.h"
#include "tw_appdelegate.h"
#include "frm_main_interface.h"
#include "qlm_application.h"
#include "adr_dataunit.h"
#include "tw_colors.h"
#include "tw_library.h"
#include "tw_msgdlgvcl.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <memory>

int main(int argc, char *argv[])
{
    QlmApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmap"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmap"));
    app.setProperty("HelpFile", QStringLiteral("Quillmap.cHelp"));

    // A second start with a document hands it to the program that is already running and ends,
    // so one file is never opened by two windows of the same user.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1 && HandOverToRunningInstance(args.at(1)))
        return 0;

    // The units start in dependency order: folders, settings path and formats, screen scale,
    // message dialogs, colour data modules, then the address data.
    InitFoundationUnit();
    InitScreenScale();
    InstallMsgDlgForm();
    InstallPasswordDialog();
    CreateDataModules();
    InitDataUnit();
    InstallFileMenu();
    // Before the main window: it makes its table frames and the address window through these.
    InstallAdrCommands();
    InstallExchangeCommands();
    InstallFileDialogs();
    InstallPrintCommands();

    WinMan.MonitorScale1 = IniReadInteger(QStringLiteral("Optionen"), QStringLiteral("MonitorScale1"), 0);

    auto window = std::make_unique<Tfrm_Main>();
    InstallNetSessionHooks();
    InstallNetWindowHooks();
    if (MainHooks().CreateAdrWork)
        GuardedCall(window.get(), [] { MainHooks().CreateAdrWork(); });
    SetMsgDlgOwner(window.get());
    window->show();
    const int rc = QApplication::exec();
    window.reset();
    DoneDataUnit();
    return rc;
}
