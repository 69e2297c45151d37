/*
 * Registers the list renderers, the print command and the hook that gives the print dialog the
 * text of status panel 1, or an empty text when window or panel is missing.
 */
#include "print_commands.h"

#include "f_preview.h"
#include "f_print.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "print_lists.h"

#include <QLabel>

void InstallPrintCommands()
{
    RegisterListRenderers();
    RegisterMainCommand(QStringLiteral("mnu_PrintClick"), [](QObject *) { PrintAdrs(frm_Main); });
    TPrintDialogHooks &h = PrintDialogHooks();
    h.MarkedPanelText = []() -> QString {
        if (!frm_Main)
            return QString();
        const QLabel *panel = frm_Main->GetStatusPanel(1);
        return panel ? panel->text() : QString();
    };
}
