/*
 * Connects the file dialogs with the main window and carries out the e-mail list command itself.
 * InstallFileDialogs also wraps the InitProgram hook, so that the statistics views are connected
 * after the program's own start steps.
 */
#include "file_dialogs.h"

#include "adr_lists.h"
#include "email_list.h"
#include "emailver.h"
#include "frm_bdays.h"
#include "frm_fileprop.h"
#include "frm_main.h"
#include "adr_session.h"
#include "frm_main_interface.h"
#include "frm_restore.h"
#include "statistics_views.h"
#include "program_init.h"
#include "tw_msgdlg.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPointer>
#include <QRadioButton>
#include <QCheckBox>
#include <QTimer>

void CopyEmailListToClipboard()
{
    TMailListChoice choice;
    {
        // Guarded because the dialog belongs to the main window and can be deleted with it while
        // exec runs; the choices are read before the dialog is deleted here.
        QPointer<Tf_eMailVerteiler> dlg = new Tf_eMailVerteiler(AppWindows.frm_Main);
        const int rc = dlg->exec();
        if (!dlg)
            return;
        if (rc != QDialog::Accepted) {
            delete dlg.data();
            return;
        }
        choice.Separator = dlg->rbKomma->isChecked() ? QStringLiteral(", ") : QStringLiteral("; ");
        choice.WithNames = dlg->cbUseMailWithNames->isChecked();
        choice.Which = dlg->cbUseeMail->currentIndex();
        delete dlg.data();
    }
    int count = 0;
    const QString list = BuildEmailList(Session().AdrList, Session().ViewList, choice, count);
    QApplication::clipboard()->setText(list);
    QApplication::beep();
    ShowMsg(QStringLiteral("Es wurden insgesamt") + QStringLiteral("\r\r") + QString::number(count) + QStringLiteral("\r\r") +
            QStringLiteral(" e-Mail Adressen in die Zwischenablage kopiert!"));
}

// Must follow InstallFileMenu, which assigns the InitProgram hook anew and would drop this
// wrapper. A second call would wrap the hook again and connect the statistics views twice.
void InstallFileDialogs()
{
    InstallBirthdayReminder();
    InstallFilePropertiesDialog();
    InstallRestoreDialog();
    InstallStatisticsViews();
    RegisterMainCommand(QStringLiteral("eMailVerteiler1Click"), [](QObject *) { CopyEmailListToClipboard(); });
    // The statistics page follows the function bar once the main window exists.
    MainHooks().InitProgram = [prev = MainHooks().InitProgram](Tfrm_Main *Form) {
        if (prev) {
            prev(Form);
        } else {
            // With no earlier hook, the settings are loaded and the start timer is started here.
            InitProgramSettings();
            if (QTimer *t = Form->Timer(QStringLiteral("StartTimer")))
                t->start();
        }
        ConnectStatisticsViews(Form);
    };
}
