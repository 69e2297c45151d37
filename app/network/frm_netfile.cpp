/*
 * Lets the user pick a database file on a server and opens it in network mode. In the dialog
 * bnGetFilesClick has to come first: it connects, checks the server version and fills the list,
 * and only a non-empty list enables OK. The member sec tells a caller waiting outside how the
 * countdown stands: from 0 upward while counting, -1 to go ahead, -2 when cancelled. The dialog
 * leaves its connection behind in Session(); OpenNetFile uses it after OK, and after a cancel ends
 * it unless a file is open in network mode. Known server names are loaded on creation and saved on
 * destruction.
 */
#include "frm_netfile.h"

#include "adr_close.h"
#include "adr_lists.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_netinfo.h"
#include "main_view.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString ServerListSection = QStringLiteral("Serverlist");
constexpr int MaxServerListIndex = 25;

// Shows the file-name part of a server file (after the last "/"), indented like the list's icon.
class TFileNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Changes only what is painted: "daten/kunden.adr" appears as "kunden.adr", while the item
    // keeps the full path that SelectedFile and the server request need. Without a slash -1 + 1
    // gives 0 and the whole name is shown.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QString s = value.toString();
        return s.mid(s.lastIndexOf(QLatin1Char('/')) + 1);
    }
    // The left edge moves by 22 pixels and the right edge stays, so the text area gets narrower by
    // that amount.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->rect.adjust(22, 0, 0, 0);
    }
    // Only the height is fixed; the width stays as the base class computed it.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(18);
        return s;
    }
};

using formparts::label;
using formparts::named;

// Null while there is no main form, so each use tests the result.
template <class T = QWidget>
T *mainControl(const QString &name)
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<T>(name) : nullptr;
}

void showNetIcon(bool visible)
{
    if (auto *img = mainControl<QLabel>(QStringLiteral("Image1")))
        img->setVisible(visible);
}

// Signs off and clears NetConnected, nothing more. Callers test NetConnected before the call and
// reset NetworkMode, icon and polling themselves as far as their case needs it.
void disconnectSession()
{
    NetCom()->SendMessageToServer(QStringLiteral("cmd=DisconnectClient"));
    Session().NetConnected = false;
}

} // namespace

QString OpenNetFileFailedText()
{
    return QStringLiteral("Datei existiert nicht (mehr) auf dem Server oder es besteht kein Zugriff!") +
           QStringLiteral("\r\n\r\n") + QStringLiteral("Möglicherweise war auch die Eingabe eines Passworts erforderlich!") +
           QStringLiteral("\r\n\r\n") +
           QStringLiteral("Bitte wenden Sie sich an Ihren Netzwerkadministrator für weitere Unterstützung.");
}

// ---------------------------------------------------------------- the dialog
TF_OpenNetfile::TF_OpenNetfile(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("F_OpenNetfile"));
    setWindowTitle(QStringLiteral("Quillmap Datenbankdatei im Netzwerkmodus öffnen..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);

    lbServerPortInfo = label(QStringLiteral("lbServerPortInfo"), QString(), this);
    lbServer = named(new QComboBox(this), QStringLiteral("lbServer"));
    // Editable, so that a server not yet in the list can be typed in.
    lbServer->setEditable(true);
    bnClear = named(new QPushButton(QStringLiteral("X"), this), QStringLiteral("bnClear"));
    bnClear->setToolTip(QStringLiteral("Aktuellen Listeneintrag löschen"));
    bnGetFiles = named(new QPushButton(QStringLiteral("Dateiliste holen"), this), QStringLiteral("bnGetFiles"));
    lbServerVer = label(QStringLiteral("lbServerVer"), QString(), this);
    lbServerInfo = label(QStringLiteral("lbServerInfo"),
                         QStringLiteral("Drücken Sie auf Dateiliste holen.  Wählen Sie bei Bedarf zuvor einen anderen "
                                        "Server."),
                         this);
    lbServerInfo->setWordWrap(true);
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Datenbankdateien:"), this);
    lbDBFiles = named(new QListWidget(this), QStringLiteral("lbDBFiles"));
    // The list does not take ownership of a delegate, so it is given as the parent to have it
    // deleted along with the list.
    lbDBFiles->setItemDelegate(new TFileNameDelegate(lbDBFiles));
    Panel1 = label(QStringLiteral("Panel1"), QString(), this);
    Panel1->setFrameShape(QFrame::StyledPanel);
    lbInfo = label(QStringLiteral("lbInfo"),
                   QStringLiteral("Wählen Sie aus der Liste eine der vom Serverprogramm verwalteten Datenbankdateien aus, "
                                  "um sie im Netzwerkmodus zu öffnen. Falls zum Öffnen ein extra Passwort benötigt wird, "
                                  "geben Sie dies in der Textzeile ein, sonst lassen Sie diese leer."),
                   this);
    lbInfo->setWordWrap(true);
    cbUsePolling = named(new QCheckBox(QStringLiteral("Für einseitige Verbindung \"Polling\" verwenden"), this),
                         QStringLiteral("cbUsePolling"));
    Label2 = label(QStringLiteral("Label2"),
                   QStringLiteral("Aktivieren Sie diese Option nur, wenn  Sie nur über eine ausgehende Verbindung zum "
                                  "Server verfügen. Diese Verbindungsart belastet den Server relativ stark."),
                   this);
    Label2->setWordWrap(true);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("Passwort:"), this);
    edPW = named(new QLineEdit(this), QStringLiteral("edPW"));
    edPW->setEchoMode(QLineEdit::Password);
    cbPW = named(new QCheckBox(QStringLiteral("Password anzeigen"), this), QStringLiteral("cbPW"));
    bnOK = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("bnOK"));
    bnOK->setDefault(true);
    // Stays off until bnGetFilesClick has received at least one file.
    bnOK->setEnabled(false);
    bnCancel = named(new QPushButton(this), QStringLiteral("bnCancel"));
    bnHelp = named(new QPushButton(this), QStringLiteral("bnHelp"));
    bnSkipCountDown = named(new QPushButton(QStringLiteral("Countdown überspringen"), this),
                            QStringLiteral("bnSkipCountDown"));
    // Of use only for the automatic start, which shows the button itself.
    bnSkipCountDown->setVisible(false);
    Timer1 = named(new QTimer(this), QStringLiteral("Timer1"));
    // One tick per second, so sec can be read as elapsed seconds.
    Timer1->setInterval(1000);

    auto *grid = new QGridLayout(this);
    grid->addWidget(lbServerPortInfo, 0, 0, 1, 3);
    grid->addWidget(lbServer, 1, 0);
    grid->addWidget(bnClear, 1, 1);
    grid->addWidget(bnGetFiles, 1, 2);
    grid->addWidget(lbServerVer, 2, 0, 1, 3);
    grid->addWidget(lbServerInfo, 3, 0, 1, 3);
    grid->addWidget(Label1, 4, 0, 1, 3);
    grid->addWidget(lbDBFiles, 5, 0, 1, 3);
    grid->addWidget(Panel1, 6, 0, 1, 3);
    grid->addWidget(lbInfo, 7, 0, 1, 3);
    grid->addWidget(cbUsePolling, 8, 0, 1, 3);
    grid->addWidget(Label2, 9, 0, 1, 3);
    auto *pw = new QHBoxLayout;
    pw->addWidget(Label3);
    pw->addWidget(edPW, 1);
    pw->addWidget(cbPW);
    grid->addLayout(pw, 10, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bnHelp);
    buttons->addWidget(bnSkipCountDown);
    buttons->addStretch(1);
    buttons->addWidget(bnOK);
    buttons->addWidget(bnCancel);
    grid->addLayout(buttons, 11, 0, 1, 3);
    resize(470, 520);

    connect(bnGetFiles, &QPushButton::clicked, this, &TF_OpenNetfile::bnGetFilesClick);
    connect(bnOK, &QPushButton::clicked, this, &TF_OpenNetfile::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TF_OpenNetfile::bnCancelClick);
    connect(bnSkipCountDown, &QPushButton::clicked, this, &TF_OpenNetfile::bnSkipCountDownClick);
    connect(bnHelp, &QPushButton::clicked, this, &TF_OpenNetfile::bnHelpClick);
    connect(bnClear, &QPushButton::clicked, this, &TF_OpenNetfile::bnClearClick);
    connect(cbPW, &QCheckBox::toggled, this, &TF_OpenNetfile::cbPWClick);
    // Bound to the selection and not to a click, so the path display also follows the keyboard and
    // rows selected by code.
    connect(lbDBFiles, &QListWidget::itemSelectionChanged, this, &TF_OpenNetfile::lbDBFilesClick);
    connect(lbDBFiles, &QListWidget::itemDoubleClicked, this, &TF_OpenNetfile::lbDBFilesDblClick);
    connect(Timer1, &QTimer::timeout, this, &TF_OpenNetfile::Timer1Timer);
    // Comes last because it fills the widgets created above.
    FormCreate();
}

TF_OpenNetfile::~TF_OpenNetfile()
{
    FormDestroy();
}

// Completes the widgets with values from the session and the saved server list, and starts the
// countdown value at 0.
void TF_OpenNetfile::FormCreate()
{
    lbServerPortInfo->setText(QStringLiteral("Server ( Port = ") + QString::number(Session().ServerSendPort) + QStringLiteral(" ):"));
    bnCancel->setText(QStringLiteral("Abbrechen"));
    bnHelp->setText(QStringLiteral("Hilfe"));
    sec = 0;
    LoadServerBox(lbServer);
    // A running session is bound to its server: bnGetFilesClick skips connecting while
    // NetConnected is set, so another choice here would have no effect.
    if (Session().NetConnected) {
        lbServer->setEnabled(false);
        lbServerInfo->setText(QStringLiteral("Um einen anderen Server zu wählen, schließen Sie die aktuelle Datei!"));
    }
    WinMan.InitRescale(this);
}

// Saves the server list and signs the window off from WinMan. The flag makes a second call do
// nothing.
void TF_OpenNetfile::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // The box is the only store while the dialog lives, so servers added by a connection and
    // entries removed with bnClear both reach the saved list here. This also happens after a
    // cancel.
    QStringList servers;
    for (int i = 0; i < lbServer->count(); ++i)
        servers << lbServer->itemText(i);
    SaveListToIni(servers, ServerListSection, MaxServerListIndex);
    WinMan.RemoveFrm(this);
}

// Gives the full server path, or an empty string when no row is current.
QString TF_OpenNetfile::SelectedFile() const
{
    QListWidgetItem *it = lbDBFiles->currentItem();
    return it ? it->text() : QString();
}

// Fetches the file list, connecting first if there is no session yet. Failures are shown as
// messages, and callers can see the result by whether lbDBFiles has entries.
void TF_OpenNetfile::bnGetFilesClick()
{
    // Emptied and disabled before anything can fail, so that after an early return no file from an
    // earlier fetch can be confirmed.
    lbDBFiles->clear();
    bnOK->setEnabled(false);
    const QString server = lbServer->currentText().trimmed();
    if (server.isEmpty()) {
        ShowMsg(QStringLiteral("Sie müssen zunächst einen Servernamen (oder IP-Adresse) angeben!"));
        return;
    }
    TF_NetCom *net = NetCom();
    // From here on the connection is made with the current choice, so the user can no longer
    // change it in this dialog.
    cbUsePolling->setEnabled(false);
    // Without any port to listen on the notifications come by polling, and the status line says
    // so: the program never stays deaf without a word.
    if (!net->ListenerActive() && !net->StartListener(net->ListenerPort()) && !cbUsePolling->isChecked()) {
        // Must be ticked before connecting, because EstablishServerConnection is passed the state
        // of this box.
        cbUsePolling->setChecked(true);
        SessionSetStatusPanel(9, QStringLiteral(" NETZWERK: Kein Empfangsport frei - Abfragemodus (PM Mode)"));
    }

    if (!Session().NetConnected) {
        // Stored in the session because OpenNetFile needs the name again if it has to reconnect.
        Session().ServerName = server;
        // The reply is either exactly "OK" or the text to show to the user.
        const QString reply = net->EstablishServerConnection(server, cbUsePolling->isChecked());
        if (reply != QLatin1String("OK")) {
            lbServerVer->clear();
            ShowMsg(reply);
        } else {
            lbServerVer->setText(QStringLiteral("( ") + net->ServerVersion + QStringLiteral(" )"));
            // Only a server that answered is added, and only once; FormDestroy later saves it with
            // the others.
            if (lbServer->findText(server) < 0)
                lbServer->addItem(server);
            lbServer->setCurrentIndex(lbServer->findText(server));
        }
    }
    // The version is read by the number rule of the handshake, so that "10.15" is version 10.
    if (!net->ServerVersion.isEmpty() && ServerVersionNumber(net->ServerVersion) < MinServerVersion) {
        ShowMsg(ServerTooOldMessage(net->ServerVersion));
        // A server that is too old also loses its session, and the return below leaves the list
        // empty and OK disabled.
        if (Session().NetConnected) {
            Session().NetworkMode = false;
            disconnectSession();
            showNetIcon(false);
        }
        return;
    }
    // Asks for the connection and not for the reply, so a session that existed before the dialog
    // gets its list too.
    if (Session().NetConnected) {
        QStringList files;
        SendStrReadStream(QStringLiteral("cmd=GetDBFiles"), files);
        lbDBFiles->addItems(files);
        if (lbDBFiles->count() > 0) {
            bnOK->setEnabled(true);
            // Selecting the first row triggers lbDBFilesClick, which fills the path display, and
            // gives SelectedFile a result at once.
            lbDBFiles->setCurrentRow(0);
        }
    }
}

void TF_OpenNetfile::SendStrReadStream(const QString &Line, QStringList &Target)
{
    NetCom()->SendStrReadStream(Line, Target);
}

// Counts one second further and shows the rest. At the fifth tick it stops and sets sec to -1,
// which releases the waiting loop of the network start.
void TF_OpenNetfile::Timer1Timer()
{
    ++sec;
    QFont f = lbInfo->font();
    f.setPointSize(13);
    lbInfo->setFont(f);
    lbInfo->setStyleSheet(QStringLiteral("color: #FF0000;"));
    // The first tick shows 4 and the fourth shows 1; the 0 of the fifth is replaced at once by the
    // waiting text.
    lbInfo->setText(QStringLiteral("Lade Netzwerkdatei automatisch in ") + QString::number(5 - sec) +
                    QStringLiteral(" Sekunden. ") + QLatin1Char('\r') + QStringLiteral("Abbruch mit Schalter Abbrechen."));
    if (sec >= 5) {
        Timer1->stop();
        sec = -1;
        bnSkipCountDown->setVisible(false);
        lbInfo->setText(QStringLiteral("Führe Vorgang aus, bitte warten..."));
        // Paints immediately, since the fetch that follows may keep the event loop from doing it.
        lbInfo->repaint();
    }
}

// Stops the timer first, so that no later tick can overwrite the -1.
void TF_OpenNetfile::bnOKClick()
{
    Timer1->stop();
    sec = -1;
    accept();
}

// The -2 tells a cancel apart from a countdown that ran out, because the waiting loop sees only
// sec and not the dialog's result.
void TF_OpenNetfile::bnCancelClick()
{
    Timer1->stop();
    sec = -2;
    reject();
}

// Has the same effect as a countdown that ran out, but the dialog stays open, as neither accept
// nor reject is called.
void TF_OpenNetfile::bnSkipCountDownClick()
{
    Timer1->stop();
    sec = -1;
    lbInfo->setText(QStringLiteral("Führe Vorgang aus, bitte warten..."));
}

// Shows the folder that the list leaves out: "daten/alt/kunden.adr" gives "daten/alt" after a
// blank. For a name without a slash, or with no selection, only the blank remains.
void TF_OpenNetfile::lbDBFilesClick()
{
    const QString name = SelectedFile();
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    Panel1->setText(QStringLiteral(" ") + (slash >= 0 ? name.left(slash) : QString()));
}

void TF_OpenNetfile::lbDBFilesDblClick()
{
    // A double click follows the same rule as the button and does nothing while OK is disabled.
    if (bnOK->isEnabled())
        bnOKClick();
}

void TF_OpenNetfile::cbPWClick()
{
    edPW->setEchoMode(cbPW->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

// Removes the entry from the box only; the saved list follows when the dialog is destroyed. With
// index -1 nothing happens.
void TF_OpenNetfile::bnClearClick()
{
    const int i = lbServer->currentIndex();
    if (i >= 0)
        lbServer->removeItem(i);
}

void TF_OpenNetfile::bnHelpClick()
{
    OpenHelpTopic(QStringLiteral("Oeffnen_im_netzwerk.htm"));
}

// ---------------------------------------------------------------- the command
void OpenNetFile(QObject *Sender)
{
    // exec() runs its own event loop in which the dialog could be deleted with its owner, so the
    // pointer is tested before its fields are read.
    QPointer<TF_OpenNetfile> dlg = new TF_OpenNetfile(AppWindows.frm_Main);
    const int result = dlg->exec();
    if (!dlg)
        return;
    auto finish = [&] { delete dlg.data(); };
    TF_NetCom *net = NetCom();

    if (result == QDialog::Accepted) {
        // Read before the current file is closed, because closing can end the session; the
        // comparison below depends on the old value.
        const bool wasConnected = Session().NetConnected;
        // With no file open there is nothing to close. If closing does not succeed, the command
        // stops before the session values for the new file are set.
        if (!Session().CurrentFileName.isEmpty() && !CloseAdrFile()) {
            finish();
            return;
        }
        // Kept in a local, since it is needed for the reconnect and again after the fetch.
        const bool polling = dlg->cbUsePolling->isChecked();
        if (Session().NetConnected != wasConnected) {
            // Closing the previous file ended the server session: begin a new one.
            SessionWait(100);
            const QString reply = net->EstablishServerConnection(Session().ServerName, polling);
            if (reply != QLatin1String("OK")) {
                ShowMsg(reply);
                finish();
                return;
            }
        }
        // Tested again after the dialog's own check, because the reconnect above may have set the
        // version anew. An empty version is let through.
        if (!net->ServerVersion.isEmpty() && ServerMajorVersion(net->ServerVersion) <= 6) {
            ShowMsg(ServerTooOldMessage(net->ServerVersion));
            if (Session().NetConnected) {
                Session().NetworkMode = false;
                disconnectSession();
            }
            Session().NetUsePolling = false;
            net->PollingTimer->stop();
            showNetIcon(false);
            finish();
            return;
        }
        Session().NetFileName = dlg->SelectedFile();
        // Kept in the session for the open file and cleared again if the fetch fails.
        Session().NetFilePassword = dlg->edPW->text();
        // Joins user, command, password and full server path with SepKeyValue; the password field
        // may be empty.
        const QString request =
            QStringList({QStringLiteral("UserId=") + NetUserID, QStringLiteral("cmd=GetThisFile"),
                         QStringLiteral("Options=") + dlg->edPW->text(), QStringLiteral("FileName=") + Session().NetFileName})
                .join(SepKeyValue);
        if (net->GetFileFromServer(request)) {
            if (auto *p = mainControl(QStringLiteral("pnSuccessInfo")))
                p->setVisible(true);
            SetNetLamp(mainControl(QStringLiteral("shNetSend")), QStringLiteral("#008000"));
            Session().NetworkMode = true;
            if (wasConnected)
                showNetIcon(true);
            const QString hint = QStringLiteral("Verbunden mit Server: ") + Session().ServerName;
            if (auto *p6 = mainControl<QLabel>(QStringLiteral("panels6"))) {
                p6->setFixedWidth(int(std::lround(28 * WinMan.ScaleFactor)));
                p6->setToolTip(hint);
            }
            if (auto *img = mainControl<QLabel>(QStringLiteral("Image1")))
                img->setToolTip(hint);
            // The polling choice of the dialog holds for this file.
            Session().NetUsePolling = polling;
            const QString mode = Session().NetUsePolling ? QStringLiteral(" - PM Mode) ") : QStringLiteral(") ");
            // For server "Zentrale" and file "daten/kunden.adr" with polling this gives " (Auf
            // Zentrale - PM Mode) kunden.adr"; without polling the bracket closes right after the
            // server name.
            SessionSetStatusPanel(9, QStringLiteral(" (Auf ") + Session().ServerName + mode +
                                         Session().NetFileName.mid(Session().NetFileName.lastIndexOf(QLatin1Char('/')) + 1));
            SessionSetStatusHint(9, QStringLiteral(" ") + Session().NetFileName + QStringLiteral(" (auf ") + Session().ServerName +
                                        QStringLiteral(")"));
            // The current address is passed on by its ID and not its position, which a rebuilt
            // view may change. The range test leaves -1 when there is no valid current address.
            int currentId = -1;
            if (Session().CurrentAdrIndex >= 0 && Session().CurrentAdrIndex < Session().AdrList.Count())
                currentId = Session().AdrList[Session().CurrentAdrIndex]->ID;
            if (NetNotifyHooks().RefreshViewKeepCurrent)
                NetNotifyHooks().RefreshViewKeepCurrent(currentId);
            SessionUpdateAdrView(true);
            SessionSelectFunctionTab(true);
            // The interval is set before the timer starts, so the first poll already uses it.
            net->PollingTimer->setInterval(net->Timeouts.PollIntervalMs);
            if (polling)
                net->PollingTimer->start();
            else
                net->PollingTimer->stop();
        } else {
            // The dialog goes before the message appears. Nothing below reads it, and the return
            // at the end of this branch skips the shared call.
            finish();
            net->PollingTimer->stop();
            if (auto *p = mainControl(QStringLiteral("pnSuccessInfo")))
                p->setVisible(false);
            // A failed fetch does not leave a session without a file: it is ended and network mode
            // is switched off.
            if (Session().NetConnected) {
                disconnectSession();
                Session().NetworkMode = false;
                showNetIcon(false);
            }
            Session().NetUsePolling = false;
            Session().NetFilePassword.clear();
            ShowMsg(OpenNetFileFailedText());
            return;
        }
    } else if (!Session().NetworkMode && Session().NetConnected && Sender) {
        // The list fetch began a session; cancelling ends it.
        disconnectSession();
        // Reached only while NetworkMode is off, so a session that serves an open file survives a
        // cancel; a null Sender also skips this cleanup. Width 0 folds the connection display
        // away.
        if (auto *p6 = mainControl<QLabel>(QStringLiteral("panels6"))) {
            p6->setFixedWidth(0);
            p6->setToolTip(QString());
        }
        SessionSetStatusPanel(9, QString());
        SessionSetStatusHint(9, QString());
        if (auto *img = mainControl<QLabel>(QStringLiteral("Image1")))
            img->setToolTip(QString());
        showNetIcon(false);
    }
    // Shared by the successful open and the cancel; deleting the dialog is also what saves the
    // server list.
    finish();
}
