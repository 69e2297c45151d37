/*
 * Connects the main window's print commands to the print routines and lets the print dialog ask
 * the main window for the current picture number and the text of a status panel. The renderers are
 * registered before the commands. The command callbacks look up the main window when they run, so
 * the window need not exist yet at registration.
 */
#include "print_commands.h"

#include "f_preview.h"
#include "f_print.h"
#include "f_printone.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "picpage.h"
#include "print_calendars.h"
#include "print_lists.h"
#include "print_sheets.h"

#include <QLabel>

void InstallPrintCommands()
{
    RegisterListRenderers();
    RegisterSheetRenderers();
    RegisterCalendarRenderers();
    RegisterMainCommand(QStringLiteral("mnu_PrintClick"), [](QObject *) { PrintAdrs(AppWindows.frm_Main); });
    RegisterMainCommand(QStringLiteral("mnu_EineAdresseClick"), [](QObject *) { PrintCurrentAddressOverDialog(AppWindows.frm_Main); });
    RegisterMainCommand(QStringLiteral("AktuelleAdressedirektdrucken1Click"),
                        [](QObject *) { PrintCurrentAddressOverDialog(AppWindows.frm_Main); });
    RegisterMainCommand(QStringLiteral("bnPrintPicClick"), [](QObject *) { PrintCurrentPicture(AppWindows.frm_Main); });
    TPrintDialogHooks &h = PrintDialogHooks();
    // The picture page prints the picture shown in the main window's picture pane.
    h.CurrentPicNr = [] { return CurrentPicNr(); };
    h.MarkedPanelText = []() -> QString {
        // The dialog gets an empty text both without a main window and without that panel.
        if (!AppWindows.frm_Main)
            return QString();
        const QLabel *panel = AppWindows.frm_Main->GetStatusPanel(1);
        return panel ? panel->text() : QString();
    };
}
