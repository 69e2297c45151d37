#pragma once
// Opening an address file held by the Quillmap server: the dialog that picks the server, fetches
// its file list (the handshake happens there), takes the file's password and the polling choice
// and can count down five seconds before it loads the file without further input; and the
// command behind the main window's "Öffnen im Netzwerkmodus...", which closes the current file,
// checks the server version, fetches the chosen file and switches the program into network mode.
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

class TF_OpenNetfile : public QDialog {
    Q_OBJECT
public:
    explicit TF_OpenNetfile(QWidget *Owner = nullptr);
    ~TF_OpenNetfile() override;

    // Countdown state: 0..5 while counting, -1 finished or skipped, -2 cancelled.
    int sec = 0;

    QLabel *lbServerPortInfo;
    QComboBox *lbServer;
    QPushButton *bnClear;
    QPushButton *bnGetFiles;
    QLabel *lbServerVer;
    QLabel *lbServerInfo;
    QLabel *Label1;
    QListWidget *lbDBFiles;
    QLabel *Panel1;
    QLabel *lbInfo;
    QCheckBox *cbUsePolling;
    QLabel *Label2;
    QLabel *Label3;
    QLineEdit *edPW;
    QCheckBox *cbPW;
    QPushButton *bnOK;
    QPushButton *bnCancel;
    QPushButton *bnHelp;
    QPushButton *bnSkipCountDown;
    QTimer *Timer1;

    void FormCreate();
    void FormDestroy();
    void bnGetFilesClick();
    // Sends one request line and appends the lines of the returned block to Target.
    void SendStrReadStream(const QString &Line, QStringList &Target);
    void Timer1Timer();
    void bnOKClick();
    void bnCancelClick();
    void bnSkipCountDownClick();
    void lbDBFilesClick();
    void lbDBFilesDblClick();
    void cbPWClick();
    void bnClearClick();
    void bnHelpClick();

    // The selected server file (full name as the server gave it), empty when none.
    QString SelectedFile() const;

private:
    bool m_destroyed = false;
};

// The open-from-server command; Sender is the menu item or button that started it.
void OpenNetFile(QObject *Sender);

// The two versions messages of the open dialogs, for the tests.
QString OpenNetFileFailedText();
