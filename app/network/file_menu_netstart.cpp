/*
 * Fetches the start file from the server, using the open-from-server dialog to hold server name,
 * password and file list even when it is never shown. NetworkStartFile fills the dialog, waits for
 * the countdown if one is wanted, has the list fetched, selects the requested file and, if a
 * password is needed, lets the user confirm. The file is then requested through NetCom(). Success
 * switches the session and main window to network mode, while a failed fetch ends the server
 * session and resets both.
 */
#include "file_menu_netstart.h"

#include "adr_session.h"
#include "frm_main.h"
#include "frm_netfile.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cmath>

QString NetStartFileMissingText(const QString &FileName)
{
    return QStringLiteral("Adressdatei\n\n") + FileName + QStringLiteral("\n") + QStringLiteral("\n") +
           QStringLiteral("für das Laden zum Programmstart im Netzwerkmodus nicht gefunden!");
}

namespace {

template <class T = QWidget>
T *mainControl(const QString &Name)
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<T>(Name) : nullptr;
}

void setNetIcon(bool Visible)
{
    if (auto *img = mainControl<QLabel>(QStringLiteral("Image1")))
        img->setVisible(Visible);
}

void clearPanel9()
{
    SessionSetStatusPanel(9, QString());
    SessionSetStatusHint(9, QString());
}

} // namespace

void NetworkStartFile(const TNetStartRequest &Request)
{
    SessionSetStatusPanel(9, QStringLiteral(" NETZWERK: Dateiabfrage... bitte warten"));
    // The user can close the dialog while events are processed, so it is held by a QPointer that
    // turns null when the dialog is deleted.
    QPointer<TF_OpenNetfile> dlg = new TF_OpenNetfile(AppWindows.frm_Main);
    // Deleting a null pointer does nothing, so this may also be called when the dialog is already
    // gone.
    auto finish = [&dlg] { delete dlg.data(); };
    dlg->lbServer->setEditText(Request.Server);
    dlg->cbUsePolling->setChecked(Request.UsePolling);

    if (!Request.NoPasswordNeeded) {
        dlg->show();
    } else if (!Request.HideDialog) {
        // The countdown: the file is fetched after five seconds unless the user skips or cancels.
        dlg->show();
        dlg->bnSkipCountDown->setVisible(true);
        dlg->bnSkipCountDown->setDefault(true);
        dlg->sec = 0;
        dlg->Timer1->start();
        QElapsedTimer waited;
        waited.start();
        // The dialog's timer counts sec up and sets -1 to go ahead; -2 means cancelled. Five ticks
        // of one second fit into the 6000 ms limit, and if the limit ends the wait first, the
        // fetch goes ahead as well.
        while (dlg && dlg->sec != -1 && dlg->sec != -2 && waited.elapsed() < 6000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!dlg || dlg->sec == -2) {
            finish();
            clearPanel9();
            return;
        }
    }

    // Runs the same steps as the button: connect, check the version, fill the list. Its messages
    // can let events run, so the dialog is tested again.
    dlg->bnGetFilesClick();
    if (!dlg)
        return;
    // Compares with the full entry including its path, although the list displays only the part
    // after the last slash.
    const QList<QListWidgetItem *> found = dlg->lbDBFiles->findItems(Request.FileName, Qt::MatchExactly);
    dlg->lbDBFiles->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    if (found.isEmpty()) {
        clearPanel9();
        ShowMsg(Request.MissingText.isEmpty() ? NetStartFileMissingText(Request.FileName) : Request.MissingText);
        finish();
        return;
    }
    if (!Request.NoPasswordNeeded) {
        // Hidden first because a change to modal takes effect only when a window is shown anew;
        // exec() then does that.
        dlg->hide();
        const int result = dlg->exec();
        if (!dlg || result != QDialog::Accepted) {
            finish();
            clearPanel9();
            return;
        }
    }

    TF_NetCom *net = NetCom();
    // Read from the box and not from the request, because the user or bnGetFilesClick may have
    // changed it.
    Session().NetUsePolling = dlg->cbUsePolling->isChecked();
    const bool connected = Session().NetConnected;
    SessionWait(100);
    if (connected)
        setNetIcon(true);
    // Taken from the list again, since the user may have picked another file while entering the
    // password.
    Session().NetFileName = dlg->SelectedFile();
    SessionSetStatusPanel(9, QStringLiteral("NETZWERK: Lade ") +
                                 (Request.LoadingName.isEmpty() ? Session().LastFileName : Request.LoadingName));
    // The fields are joined by SepKeyValue; Options carries the password and is empty when none
    // was entered.
    const QString request = QStringList({QStringLiteral("UserId=") + NetUserID, QStringLiteral("cmd=GetThisFile"),
                                         QStringLiteral("Options=") + dlg->edPW->text(),
                                         QStringLiteral("FileName=") + Session().NetFileName})
                                .join(SepKeyValue);
    if (net->GetFileFromServer(request)) {
        if (QWidget *p = mainControl(QStringLiteral("pnSuccessInfo")))
            p->setVisible(true);
        if (QWidget *lamp = mainControl(QStringLiteral("shNetSend")))
            lamp->setStyleSheet(QStringLiteral("background: #008000;"));
        Session().NetUsePolling = dlg->cbUsePolling->isChecked();
        Session().NetworkMode = true;
        if (net->PollingTimer) {
            if (Session().NetUsePolling)
                net->PollingTimer->start();
            else
                net->PollingTimer->stop();
        }
        if (auto *p6 = mainControl<QLabel>(QStringLiteral("panels6"))) {
            // At a scale factor of 1.5 this gives 42 pixels; the failure branch folds the label
            // away with width 0.
            p6->setFixedWidth(int(std::lround(28 * WinMan.ScaleFactor)));
            p6->setToolTip(QStringLiteral("Verbunden mit Server: ") + Session().ServerName);
        }
        const QString mode = Session().NetUsePolling ? QStringLiteral(" - PM Mode) ") : QStringLiteral(") ");
        // For "daten/kunden.adr" the text ends in "kunden.adr". Without a slash lastIndexOf gives
        // -1, mid starts at 0 and the whole name is shown.
        SessionSetStatusPanel(9, QStringLiteral(" (Auf ") + Session().ServerName + mode +
                                     Session().NetFileName.mid(Session().NetFileName.lastIndexOf(QLatin1Char('/')) + 1));
        SessionSetStatusHint(9, QStringLiteral(" ") + Session().NetFileName + QStringLiteral(" (auf ") + Session().ServerName + QStringLiteral(")"));
        SessionUpdateAdrView(true);
        SessionSelectFunctionTab(true);
    } else {
        Session().NetUsePolling = false;
        if (auto *p6 = mainControl<QLabel>(QStringLiteral("panels6"))) {
            p6->setFixedWidth(0);
            p6->setToolTip(QString());
        }
        clearPanel9();
        if (QWidget *p = mainControl(QStringLiteral("pnSuccessInfo")))
            p->setVisible(false);
        if (net->PollingTimer)
            net->PollingTimer->stop();
        if (Session().NetConnected) {
            // An error while signing off is swallowed, so the reset below and the message to the
            // user still happen.
            try {
                net->SendMessageToServer(QStringLiteral("cmd=DisconnectClient"));
            } catch (...) {
            }
        }
        Session().NetConnected = false;
        Session().NetworkMode = false;
        setNetIcon(false);
        ShowMsg(Request.FailedText.isEmpty() ? NetStartFetchFailedText : Request.FailedText);
    }
    finish();
}
