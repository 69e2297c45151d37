/*
 * Checks the address list for lost file links and runs the two other link commands.
 * FindBrokenLinks lets MarkBrokenLinks mark the addresses concerned and then switches the window
 * to the marked ones. ShowChangeLinks runs a modal dialog and refreshes the name list after it.
 * InstallLinkCheck ties all of this to command names for as long as the main window exists.
 */
#include "linkcheck.h"

#include "adr_session.h"
#include "frm_changelinks.h"
#include "frm_link.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "linkrepair.h"
#include "main_view.h"
#include "marks.h"
#include "namelist.h"
#include "tw_msgdlg.h"
#include "viewmodes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalBlocker>

void FindBrokenLinks(QObject *Sender)
{
    if (!AppWindows.frm_Main)
        return;
    MarkAllAdrs(AppWindows.frm_Main->Action(QStringLiteral("Aufhebenalle1")));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QElapsedTimer slice;
    slice.start();
    // The window stays responsive, but events are let through only every 50 ms, not per address.
    const int count = MarkBrokenLinks(Session().AdrList, [&] {
        if (slice.elapsed() >= 50) {
            QApplication::processEvents();
            slice.restart();
        }
    });
    // Override cursors stack, so this must undo the one set above before the message box opens.
    QApplication::restoreOverrideCursor();
    ShowMsg(count > 0 ? QString::number(count) + QStringLiteral(" verlorene Verknüpfungen gefunden.")
                      : QStringLiteral("Keine verlorene Verknüpfungen gefunden."));
    if (count < 1)
        return;
    ShowMarkedOrAll();
    UpdateMarkedCount();
    UpdateStatusLine();
    if (auto *swap = AppWindows.frm_Main->Control<QAbstractButton>(QStringLiteral("bnSwapSelect"))) {
        // The button only has to look pressed here: ShowMarkedAdrs is called directly below, so
        // the button's own signals stay blocked.
        const QSignalBlocker block(swap);
        swap->setChecked(true);
    }
    ShowMarkedAdrs(Sender);
    RepaintNameList();
}

void ShowChangeLinks()
{
    if (Session().NetworkMode) {
        ShowMsg(QStringLiteral("Diese Funktion ist nur im Einzelplatzmodus möglich!"));
        return;
    }
    {
        Tf_ChangeLinks dlg(AppWindows.frm_Main);
        dlg.exec();
    }
    RepaintNameList();
    if (MainHooks().lbNamesClick)
        MainHooks().lbNamesClick(nullptr);
}

void InstallLinkCheck(Tfrm_Main *Form)
{
    QStringList owned;
    RegisterOwnCommand(owned, QStringLiteral("mnu_FindBrokenLinksClick"), [](QObject *Sender) { FindBrokenLinks(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("mnu_ChangeLinksClick"), [](QObject *) { ShowChangeLinks(); });
    RegisterOwnCommand(owned, QStringLiteral("mnu_AutoDocClick"), [](QObject *Sender) { ShowAutoLinkWizard(Sender); });
    // The lambda copies the list at this moment, so a command registered after this line would not
    // be unregistered when the window goes.
    QObject::connect(Form, &QObject::destroyed, [owned] { UnregisterOwnCommands(owned); });
}
