#include "program_start.h"
#include "program_init.h"

#include "adr_commands.h"
#include "live_sessions.h"
#include "password_copies.h"
#include "capture.h"
#include "frm_addcounter.h"
#include "exchange_commands.h"
#include "sync_commands.h"
#include "tw_icons.h"
#include "extras_commands.h"
#include "file_dialogs.h"
#include "print_commands.h"
#include "print_workfolder.h"
#include "adr_dataunit.h"
#include "adr_load.h"
#include "file_menu.h"
#include "mail_commands.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_netinfo.h"
#include "frm_password.h"
#include "frm_ablage.h"
#include "frm_rueckfrage.h"
#include "frm_tempadrclip.h"
#include "ftvtemplate.h"
#include "net_session.h"
#include "signal_end.h"
#include "startfile.h"
#include "tw_appdelegate.h"
#include "tw_colors.h"
#include "tw_library.h"
#include "tw_msgdlgvcl.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void SetProgramIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Quillmap"));
    // No display name: Qt would append it to every title, which already names the program.
    // The desktop entry and the icon that scripts/install.sh installs.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmap"));
    // Not installed yet (started from the build tree): the bundled copy of the same icon.
    QApplication::setWindowIcon(ProgramIcon());
    qApp->setProperty("HelpFile", QStringLiteral("Quillmap.cHelp"));
    // The program speaks German, so Qt's own dialogs (file dialogs, context menus of edits) do too.
    static QTranslator *qtGerman = nullptr;
    if (!qtGerman) {
        qtGerman = new QTranslator(qApp);
        // by name (system): Qt's own German translations, installed with Qt
        if (qtGerman->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qtGerman);
    }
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
    InstallShortHints();
    InstallPasswordDialog();
    InstallCloseQuestion();
    InstallSignalEnd();
    CreateDataModules();
    InitDataUnit();
    InstallFileMenu();
    InstallExtrasCommands();
    // Before the main window: it makes its table frames and the address window through these.
    InstallAdrCommands();
    InstallEditorAids();
    InstallExchangeCommands();
    InstallSyncCommands();
    InstallFileDialogs();
    InstallPrintCommands();
    InstallMailCommands();
    InstallCaptureCommands();
    InstallTempAdrClip();
    InstallAblage();
    RestoreSampleLetters();

    WinMan.MonitorScale1 = IniReadInteger(QStringLiteral("Optionen"), QStringLiteral("MonitorScale1"), 0);
}

std::unique_ptr<Tfrm_Main> CreateProgramWindows(const QStringList &Arguments)
{
    // The pages of printouts an earlier run left behind (ended by the system, a crash, a power
    // loss) go now; those of a program printing at this moment stay.
    SweepPrintWorkFolders();
    // The start timer opens the file named on the command line.
    MainHooks().OpenStartFile = [Arguments] { OpenStartFile(Arguments); };
    // The postal-code and first-name lists are read while the main window is built; its start
    // takes them over with the settings.
    ReadReferenceListsAhead();
    // So is the start file; the start timer's load takes it over when the file is still the same.
    ReadStartFileAhead(Arguments);
    // Locks and work files that a run ended while it gave copies their password left behind.
    SweepCopyProtectionLeftovers();
    // Records of sessions that a run ended while it wrote them left half written.
    SweepLiveSessionLeftovers();
    auto window = std::make_unique<Tfrm_Main>();
    InstallNetSessionHooks();
    InstallNetWindowHooks();
    // A start that did not read the settings (a test's own) leaves the lists as they were.
    DropReferenceListsReadAhead();
    if (MainHooks().CreateAdrWork)
        GuardedCall(window.get(), [] { MainHooks().CreateAdrWork(); });
    SetMsgDlgOwner(window.get());
    window->show();
    // The temporary address box comes back when it was open at the end of the last run.
    RestoreTempAdrClip();
    return window;
}

void EndProgram(std::unique_ptr<Tfrm_Main> Window)
{
    Window.reset();
    // A start file read ahead that no load took (the program ended before its start timer).
    DropAdrFileReadAhead();
    DoneDataUnit();
}
