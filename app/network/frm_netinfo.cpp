/*
 * Builds the network dialog, runs its two connection tests and ties notices from the network layer
 * to the windows. The outgoing test calls the server directly and reads its reply, and a
 * successful connection there unlocks the incoming one. The incoming test only sends a request;
 * its result comes back as a TestDataReceived notice, which finds the open dialog through
 * AppWindows.F_NetInfo. InstallNetWindowHooks makes that connection along with those for lamps,
 * user count, address grid and categories, so it has to run once the main window exists.
 * SetResultLabel, LoadServerBox and SetNetLamp are small helpers that other code can call too.
 */
#include "frm_netinfo.h"

#include "adr_session.h"
#include "frm_adrwork.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_netfile.h"
#include "main_view.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>


namespace {

const QString ServerListSection = QStringLiteral("Serverlist");

using formparts::label;
using formparts::named;

// The range has to be set before a caller sets a value: a new QSpinBox ends at 99 and setValue
// clamps, so a port such as 8080 would otherwise become 99.
QSpinBox *portBox(const QString &name, QWidget *parent)
{
    auto *s = named(new QSpinBox(parent), name);
    s->setRange(0, 65535);
    return s;
}

} // namespace

// Only the exact text "OK" turns green; every other result, an empty one included, gets the red
// style. A null label is ignored.
void SetResultLabel(QLabel *Label, const QString &Result)
{
    if (!Label)
        return;
    Label->setText(Result);
    Label->setStyleSheet(Result == QLatin1String("OK") ? QStringLiteral("color: #008000;")
                                                       : QStringLiteral("color: #FF0000;"));
}

// Entries are appended without clearing the box first, so it should be empty when passed in; a
// second call on the same box would list each server twice.
void LoadServerBox(QComboBox *Box)
{
    QStringList servers;
    LoadListFromIni(servers, ServerListSection);
    Box->addItems(servers);
    // In an editable box, as TF_NetInfo uses, setCurrentText puts the name into the edit field
    // even when the remembered list lacks it. A box that is not editable would only select a
    // matching entry. With no session server and an empty list, the selection is left alone.
    if (!Session().ServerName.isEmpty())
        Box->setCurrentText(Session().ServerName);
    else if (Box->count() > 0)
        Box->setCurrentIndex(0);
}

// The style sheet is replaced as a whole, so the border and the rounding are given again with each
// colour. A null lamp is ignored, which lets callers pass the result of a control lookup directly.
void SetNetLamp(QWidget *Lamp, const QString &Colour)
{
    if (Lamp)
        Lamp->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #808080; border-radius: 6px;").arg(Colour));
}

// Creates the widgets, lays them out and connects the buttons, and only then calls FormCreate,
// which writes into the boxes, labels and buttons and therefore needs all of them to exist.
TF_NetInfo::TF_NetInfo(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("F_NetInfo"));
    setWindowTitle(QStringLiteral("Netzwerk-Verbindung"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);

    PageControl1 = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    // Both pages are created without a parent; addTab gives them to the tab widget, which then
    // owns and deletes them.
    TabInformation = named(new QWidget, QStringLiteral("TabInformation"));
    TabTest = named(new QWidget, QStringLiteral("TabTest"));
    PageControl1->addTab(TabInformation, QStringLiteral("Information"));
    PageControl1->addTab(TabTest, QStringLiteral("Verbindung testen"));

    ve = named(new QTableWidget(0, 2, TabInformation), QStringLiteral("ve"));
    ve->setHorizontalHeaderLabels({QStringLiteral("Eigenschaft"), QStringLiteral("Inhalt")});
    ve->setColumnWidth(0, 215);
    ve->setColumnWidth(1, 370);
    ve->verticalHeader()->setVisible(false);
    ve->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (new QVBoxLayout(TabInformation))->addWidget(ve);

    auto *g = new QGridLayout(TabTest);
    lbServer = named(new QComboBox(TabTest), QStringLiteral("lbServer"));
    lbServer->setEditable(true);
    seSendPort = portBox(QStringLiteral("seSendPort"), TabTest);
    // This is only a starting value; FormCreate replaces it with the stored setting, using the
    // same default when none is stored.
    seSendPort->setValue(DefaultServerSendPort);
    bnTestOut = named(new QPushButton(QStringLiteral("Ausgehende Verbindung testen"), TabTest), QStringLiteral("bnTestOut"));
    lbConnectOut = label(QStringLiteral("lbConnectOut"), QString(), TabTest);
    lbGetOut = label(QStringLiteral("lbGetOut"), QString(), TabTest);
    lbServerInfo = label(QStringLiteral("lbServerInfo"), QString(), TabTest);
    lbInfo = label(QStringLiteral("lbInfo"), QString(), TabTest);
    Panel1 = label(QStringLiteral("Panel1"), QString(), TabTest);
    seRecievePort = portBox(QStringLiteral("seRecievePort"), TabTest);
    seRecievePort->setValue(DefaultRecievePort);
    bnTestIn = named(new QPushButton(QStringLiteral("Eingehende Verbindung testen"), TabTest), QStringLiteral("bnTestIn"));
    LbConnectout2 = label(QStringLiteral("LbConnectout2"), QString(), TabTest);
    lbGetIn = label(QStringLiteral("lbGetIn"), QString(), TabTest);
    lbInfo2 = label(QStringLiteral("lbInfo2"), QString(), TabTest);
    auto *label14 = label(
        QStringLiteral("Label14"),
        QStringLiteral("Mit den beiden Schaltern können Sie die Verbindung zu dem Server testen. Dies ist allerdings nur "
                       "möglich, wenn aktiv gerade keine Verbindung besteht. Dieser Test bietet sich zur Einrichtung an, "
                       "um das Server- oder Client Programm \"nicht aus den Takt\" zu bringen, wenn Blockade-Abfragen von "
                       "Firewalls erscheinen (oder stillschweigend Verbindungen sperren)."),
        TabTest);
    label14->setWordWrap(true);
    // r is the current grid row. The last widget placed in a row uses r++, the ones before it
    // plain r, so a new widget has to go ahead of the one that increments. For example, Label9 and
    // Label3 go into row 3 with r, then lbConnectOut takes column 2 with r++ and Label11 starts
    // row 4.
    int r = 0;
    g->addWidget(label(QStringLiteral("Label1"), QStringLiteral("Servername:"), TabTest), r, 0);
    g->addWidget(lbServer, r++, 1, 1, 2);
    g->addWidget(seSendPort, r, 0);
    g->addWidget(label(QStringLiteral("Label2"), QStringLiteral("(=Empangsport des Servers)"), TabTest), r++, 1, 1, 2);
    g->addWidget(bnTestOut, r++, 0, 1, 3);
    g->addWidget(label(QStringLiteral("Label9"), QStringLiteral("Verbindung herstellen:"), TabTest), r, 0);
    g->addWidget(label(QStringLiteral("Label3"), QStringLiteral("---->"), TabTest), r, 1);
    g->addWidget(lbConnectOut, r++, 2);
    g->addWidget(label(QStringLiteral("Label11"), QStringLiteral("Rückverbindung:"), TabTest), r, 0);
    g->addWidget(label(QStringLiteral("Label10"), QStringLiteral("---->"), TabTest), r, 1);
    g->addWidget(lbGetOut, r++, 2);
    g->addWidget(lbServerInfo, r, 0);
    g->addWidget(lbInfo, r++, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Label5"), QStringLiteral("Client-Name:"), TabTest), r, 0);
    g->addWidget(Panel1, r++, 1, 1, 2);
    g->addWidget(seRecievePort, r, 0);
    g->addWidget(label(QStringLiteral("Label6"), QStringLiteral("(=Empfangsport des Clients)"), TabTest), r++, 1, 1, 2);
    g->addWidget(bnTestIn, r++, 0, 1, 3);
    g->addWidget(label(QStringLiteral("Label13"), QStringLiteral("Anfrage senden:"), TabTest), r, 0);
    g->addWidget(label(QStringLiteral("Label7"), QStringLiteral("---->"), TabTest), r, 1);
    g->addWidget(LbConnectout2, r++, 2);
    g->addWidget(label(QStringLiteral("Label12"), QStringLiteral("Daten empfangen:"), TabTest), r, 0);
    g->addWidget(label(QStringLiteral("Label4"), QStringLiteral("---->"), TabTest), r, 1);
    g->addWidget(lbGetIn, r++, 2);
    g->addWidget(lbInfo2, r++, 0, 1, 3);
    g->addWidget(label14, r++, 0, 1, 3);

    bnClose = named(new QPushButton(QStringLiteral("&Schließen"), this), QStringLiteral("bnClose"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(PageControl1);
    v->addWidget(bnClose, 0, Qt::AlignRight);
    resize(640, 460);

    connect(bnTestOut, &QPushButton::clicked, this, &TF_NetInfo::bnTestOutClick);
    connect(bnTestIn, &QPushButton::clicked, this, &TF_NetInfo::bnTestInClick);
    // done(8) closes the dialog with its own result code, neither Accepted (1) nor Rejected (0).
    connect(bnClose, &QPushButton::clicked, this, [this] { done(8); }); // modal result Close
    FormCreate();
}

TF_NetInfo::~TF_NetInfo()
{
    FormDestroy();
}

// Fills the finished widgets from the session and the settings. InitRescale registers the dialog
// with WinMan, and FormDestroy is the counterpart that takes it out again.
void TF_NetInfo::FormCreate()
{
    WinMan.InitRescale(this);
    PageControl1->setCurrentIndex(0);
    // Shows the client name as computer, hyphen, user: "PC7" and "lena" give "PC7-lena".
    Panel1->setText(SessionComputerName() + QStringLiteral("-") + SessionUserName());
    LoadServerBox(lbServer);
    seSendPort->setValue(IniReadInteger(QStringLiteral("Optionen"), QStringLiteral("Sendport"), DefaultServerSendPort));
    seRecievePort->setValue(IniReadInteger(QStringLiteral("Optionen"), QStringLiteral("RecievePort"), DefaultRecievePort));
    // The outgoing test is offered only while no connection is active. As nothing but its click
    // handler enables the incoming test, an active connection keeps both buttons disabled.
    bnTestOut->setEnabled(!Session().NetConnected);
    bnTestIn->setEnabled(false);
}

// The flag makes the cleanup run once: an explicit call followed by the one from the destructor
// removes the form from WinMan a single time.
void TF_NetInfo::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    WinMan.RemoveFrm(this);
}

// Appends at the end, as the old row count is the index of the new row. An empty value is shown as
// "-", so a missing server name or address still reads as a deliberate entry. The table takes
// ownership of the items.
void TF_NetInfo::AddRow(const QString &Name, const QString &Value)
{
    const int row = ve->rowCount();
    ve->insertRow(row);
    ve->setItem(row, 0, new QTableWidgetItem(Name));
    ve->setItem(row, 1, new QTableWidgetItem(Value.isEmpty() ? QStringLiteral("-") : Value));
}

// Two results are shown separately: connection tells whether the server was reached, result
// together with reply whether it answered. If the connection is "OK" but the reply is empty,
// lbConnectOut shows "OK", lbGetOut shows "NOK", and the incoming test is still enabled.
void TF_NetInfo::bnTestOutClick()
{
    TF_NetCom *net = NetCom();
    QString connection, reply;
    const QString result = net->TestServerConnection(lbServer->currentText().trimmed(), QStringLiteral("TestConnectQLM"),
                                                     QString::number(seSendPort->value()),
                                                     QString::number(seRecievePort->value()), connection, reply);
    if (result == QLatin1String("OK") && !reply.isEmpty()) {
        SetResultLabel(lbGetOut, QStringLiteral("OK"));
        const QString version = GetKeyedValue(QStringLiteral("ServerVer"), reply);
        lbServerInfo->setText(version);
        lbInfo->setText(QStringLiteral("Server: ") + GetKeyedValue(QStringLiteral("ServerIP"), reply));
        lbInfo2->setText(QStringLiteral("Client: ") + GetKeyedValue(QStringLiteral("ClientIP"), reply));
        // The session key is derived from this reply and handed to the network object before the
        // version check, so it is set even when the server turns out to be too old. That case only
        // brings up a message; the test still counts as answered.
        net->SetKey(SessionKeyFromReply(reply, QStringLiteral("ServerVerBase")));
        // Read by the handshake's number rule: "10.15" is version 10, not 1.
        if (ServerVersionNumber(version) < MinServerVersion)
            ShowMsg(ServerTooOldMessage(version));
    } else {
        SetResultLabel(lbGetOut, QStringLiteral("NOK"));
        if (result != QLatin1String("OK")) {
            lbInfo->setText(QStringLiteral("-"));
            lbInfo2->setText(QStringLiteral("-"));
        }
    }
    SetResultLabel(lbConnectOut, connection);
    // Depends on the connection alone, not on the reply, and is set again on every run: a later
    // failed attempt disables the incoming test once more.
    bnTestIn->setEnabled(connection == QLatin1String("OK"));
}

// Asks the server to send a test notification to this program's listener. The reply of the call is
// not evaluated; lbGetIn changes to "OK" only when the TestDataReceived handler runs, and stays
// empty if no notification comes.
void TF_NetInfo::bnTestInClick()
{
    TF_NetCom *net = NetCom();
    const int port = seRecievePort->value();
    // A listener already running on the chosen port is kept; it is stopped and started again only
    // when it is inactive or uses another port.
    if (!net->ListenerActive() || net->ListenerPort() != port) {
        net->StopListener();
        net->StartListener(port);
    }
    // Resets the label to the red style and then removes the text, so an "OK" from an earlier run
    // cannot be mistaken for the new result.
    SetResultLabel(lbGetIn, QStringLiteral("NOK"));
    lbGetIn->clear();
    // Lets the cleared label be painted before the request below occupies this thread.
    QApplication::processEvents();
    // Set ahead of the request, because the notification may arrive as soon as the server has
    // handled it.
    net->SetAwaitTestData(true);
    QString connection, reply;
    // Sends the port the listener reports, not the number in the box, so the server is told where
    // the program is really listening.
    net->TestServerConnection(lbServer->currentText().trimmed(), QStringLiteral("TestSendQLM"),
                              QString::number(seSendPort->value()), QString::number(net->ListenerPort()), connection,
                              reply);
    SetResultLabel(LbConnectout2, connection);
}

void ShowNetConnectionInfo()
{
    // exec runs its own event loop, in which the main window, the dialog's parent, could be
    // destroyed and take the dialog with it. The QPointer then becomes null and the delete below
    // does nothing.
    QPointer<TF_NetInfo> dlg = new TF_NetInfo(AppWindows.frm_Main);
    // Published before exec, since the TestDataReceived handler looks the dialog up here while it
    // is open, and reset to null after the delete.
    AppWindows.F_NetInfo = dlg;
    TF_NetCom *net = AppWindows.F_NetCom;
    // Scales a base row height of 20 and rounds it: a factor of 1.5 gives 30, 1.33 gives 26.6 and
    // so 27.
    dlg->ve->verticalHeader()->setDefaultSectionSize(int(std::lround(20 * WinMan.ScaleFactor)));
    // Network mode is named only when the mode is switched on and a server name is set; either one
    // alone is shown as single-user mode.
    dlg->AddRow(QStringLiteral("Aktiver Modus:"), Session().NetworkMode && !Session().ServerName.isEmpty() ? QStringLiteral("Netzwerkmodus")
                                                                                      : QStringLiteral("Einzelplatzmodus"));
    dlg->AddRow(QStringLiteral("Servername:"), Session().ServerName);
    dlg->AddRow(QStringLiteral("IP-Adresse Server:"), net ? net->ServerIPAddress : QString());
    dlg->AddRow(QStringLiteral("IP-Adresse Client:"), net ? net->ClientIPAddress : QString());
    dlg->AddRow(QStringLiteral("Datei geladen ( Pfad auf Server ):"), Session().CurrentFileName);
    dlg->AddRow(QStringLiteral("Awender-Netz-ID:"), NetUserID);
    dlg->AddRow(QStringLiteral("Server-Version:"), net ? net->ServerVersion : QString());
    dlg->AddRow(QStringLiteral("Server-Port (Empfang):"), QString::number(Session().ServerSendPort));
    if (net)
        dlg->AddRow(QStringLiteral("Client-Port (Empfang):"), QString::number(net->ListenerPort()));
    dlg->exec();
    delete dlg.data();
    AppWindows.F_NetInfo = nullptr;
}

void InstallNetWindowHooks()
{
    // The window side of the server's notices: they end with the main window, and a second
    // installation replaces the connections of the first instead of adding to them.
    static QPointer<QObject> receiver;
    delete receiver.data();
    // The context object of all connections below. Deleting it cuts them all at once, and as a
    // child of the main window it goes when that window does.
    receiver = new QObject(AppWindows.frm_Main);
    QObject *r = receiver;
    TNetNotices *s = &NetNotices();
    QObject::connect(s, &TNetNotices::TestDataReceived, r, [] {
        if (AppWindows.F_NetInfo)
            SetResultLabel(AppWindows.F_NetInfo->lbGetIn, QStringLiteral("OK"));
    });
    // Any such notice turns the receive lamp green, while an empty user count leaves the number
    // shown before in place.
    QObject::connect(s, &TNetNotices::InfoReceived, r, [](const QString &, const QString &UserCount) {
        if (!AppWindows.frm_Main)
            return;
        SetNetLamp(AppWindows.frm_Main->Control(QStringLiteral("shNetGet")), QStringLiteral("#008000"));
        if (!UserCount.isEmpty())
            if (auto *l = AppWindows.frm_Main->Control<QLabel>(QStringLiteral("lbDBUsers")))
                l->setText(UserCount);
    });
    // The lookups by name are checked one by one, so a control the window does not have is
    // skipped. Both lamps turn red, for sending as well as receiving.
    QObject::connect(s, &TNetNotices::ServerFileClosed, r, [] {
        if (!AppWindows.frm_Main)
            return;
        for (const char *name : {"pnSuccessInfo", "Image1"})
            if (QWidget *w = AppWindows.frm_Main->Control(QString::fromLatin1(name)))
                w->setVisible(false);
        for (const char *name : {"shNetSend", "shNetGet"})
            SetNetLamp(AppWindows.frm_Main->Control(QString::fromLatin1(name)), QStringLiteral("#FF0000"));
    });
    QObject::connect(s, &TNetNotices::ServerConnectionLost, r, [] {
        if (!AppWindows.frm_Main)
            return;
        for (const char *name : {"shNetSend", "shNetGet"})
            SetNetLamp(AppWindows.frm_Main->Control(QString::fromLatin1(name)), QStringLiteral("#FF0000"));
        SessionSetStatusPanel(9, QStringLiteral(" NETZWERK: Keine Verbindung zum Server ") + Session().ServerName);
    });
    // This hook is a plain function slot, not a connection: a second installation overwrites it,
    // and deleting the receiver does not clear it.
    NetNotifyHooks().RefreshViewKeepCurrent = [](int ID) { RefreshViewKeepCurrent(ID); };
    // The address grid holds the captions and values of the current address as items made when
    // it was shown: new captions or category names show only when they are made again.
    QObject::connect(s, &TNetNotices::AddressGridRepaintRequested, r, [] {
        if (!AppWindows.frm_Main)
            return;
        // Running the name list's click command again rebuilds the grid items; the update that
        // follows only repaints them and would not be enough alone.
        if (MainHooks().lbNamesClick)
            MainHooks().lbNamesClick(nullptr);
        if (QWidget *w = AppWindows.frm_Main->Control(QStringLiteral("sgAdress")))
            w->update();
    });
    // An address being edited while its category is renamed would otherwise write the old name
    // back with its OK.
    QObject::connect(s, &TNetNotices::CategoryRenamed, r, [](const QString &OldKat, const QString &NewKat) {
        // Changes the text only in a visible window that is editing an address and whose category
        // equals the old name exactly. If "Freunde" becomes "Bekannte", an edit showing "Freunde"
        // is switched, while one where the user has already typed "Familie" keeps it.
        TfrmAdrWork *w = AppWindows.frmAdrWork;
        if (!w || !w->isVisible() || !w->windowTitle().contains(QStringLiteral("Adresse bearbeiten")) ||
            !w->txtKategorie || w->txtKategorie->text() != OldKat)
            return;
        w->txtKategorie->setText(NewKat);
        w->update();
    });
    QObject::connect(s, &TNetNotices::CategoryViewChanged, r, [] {
        // The command is registered elsewhere, so the notice is dropped while it does not exist.
        if (HasMainCommand(QStringLiteral("cboAnsichtChange")))
            CallMainCommand(QStringLiteral("cboAnsichtChange"), nullptr);
    });
    RegisterMainCommand(QStringLiteral("OpenInNetModeClick"), [](QObject *Sender) { OpenNetFile(Sender); });
    RegisterMainCommand(QStringLiteral("mnu_NetConnectionInfoClick"), [](QObject *) { ShowNetConnectionInfo(); });
}
