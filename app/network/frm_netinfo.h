#pragma once
// The network information dialog "Netzwerk-Verbindung": the state of the connection to the
// Quillmap server on its first page, and on its second the tests of both directions (a request
// to the server, and a notification from the server to this program's listener). Also the main
// window's side of server notifications (lamps, user count, test label, view refresh) and the
// registration of the two network commands of the main window.
#include "app_windows.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;

class TF_NetInfo : public QDialog {
    Q_OBJECT
public:
    explicit TF_NetInfo(QWidget *Owner = nullptr);
    ~TF_NetInfo() override;

    QTabWidget *PageControl1;
    QWidget *TabInformation;
    QWidget *TabTest;
    QTableWidget *ve;
    QComboBox *lbServer;
    QSpinBox *seSendPort;
    QPushButton *bnTestOut;
    QLabel *lbConnectOut;
    QLabel *lbGetOut;
    QLabel *lbServerInfo;
    QLabel *lbInfo;
    QLabel *Panel1;
    QSpinBox *seRecievePort;
    QPushButton *bnTestIn;
    QLabel *LbConnectout2;
    QLabel *lbGetIn;
    QLabel *lbInfo2;
    QPushButton *bnClose;

    void FormCreate();
    void FormDestroy();
    void bnTestOutClick();
    void bnTestInClick();
    // Adds one row "name / value" to the property list.
    void AddRow(const QString &Name, const QString &Value);

private:
    bool m_destroyed = false;
};

// The dialog while it is shown is AppWindows.F_NetInfo (nil otherwise); the listener's test
// notification reaches it there.

// Shows the network information dialog modally, filled with the state of the connection.
void ShowNetConnectionInfo();

// Shows "OK"/"NOK" in green or red.
void SetResultLabel(QLabel *Label, const QString &Result);
// Fills a server box of the network dialogs with the remembered servers ("Serverlist"); it shows
// the current server, or else the first remembered one.
void LoadServerBox(QComboBox *Box);
// Colours one of the main window's network lamps (shNetSend, shNetGet), e.g. "#008000".
void SetNetLamp(QWidget *Lamp, const QString &Colour);

// Installs the main window's side of server notifications and registers the commands
// "OpenInNetModeClick" and "mnu_NetConnectionInfoClick". Run once at program start.
void InstallNetWindowHooks();
