/*
 * Runs the comparison with another address file and the update check, each as a dialog owned by
 * the main window and started through a registered command.
 */
#include "sync_commands.h"

#include "adr_session.h"
#include "exchange_support.h"
#include "frm_abgleich.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_update.h"
#include "netcom.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "viewmodes.h"

#include <QPointer>

void CompareWithFile()
{
    // In network mode the server must allow the comparison; a refusal ends it silently.
    if (Session().NetworkMode) {
        const QString reply = NetCom()->ServerRequest(JoinSepFields(
            {QStringLiteral("cmd=Can_CompareAdr"), QStringLiteral("File=") + Session().CurrentFileName}, SepKeyValue));
        // Anything but the exact text "OK" counts as a refusal, an empty reply included.
        if (reply != QLatin1String("OK"))
            return;
    }
    // The QPointer becomes null if the owner destroys the wizard while it runs; deleting null then
    // does nothing.
    QPointer<Tf_Abgleich> wizard = new Tf_Abgleich(AppWindows.frm_Main);
    const int result = ExecExchangeDialog(wizard);
    delete wizard;
    // Any other result leaves the shown list as it is.
    if (result == 1)
        cboAnsichtChange();
}

void ShowUpdateDialog()
{
    QPointer<TF_Update> dialog = new TF_Update(AppWindows.frm_Main);
    ExecExchangeDialog(dialog);
    delete dialog;
}

void InstallSyncCommands()
{
    RegisterMainCommand(QStringLiteral("mnu_AbgleichClick"), [](QObject *) { CompareWithFile(); });
    RegisterMainCommand(QStringLiteral("bnHelpUpdateCheckClick"), [](QObject *) { ShowUpdateDialog(); });
}
