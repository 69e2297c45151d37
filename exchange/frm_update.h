#pragma once
// The update dialog: the installed version, on request the newest version the maker offers with
// its description, the download of its signed release archive, and the check settings.
#include "program_version.h"
#include "update_check.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TF_Update : public QDialog {
    Q_OBJECT
public:
    explicit TF_Update(QWidget *Owner = nullptr);
    ~TF_Update() override;

    QTabWidget *PageControl1 = nullptr;
    QLabel *lbCurrent = nullptr;
    QLabel *lbVerCurrent = nullptr;
    QLabel *lbAVailable = nullptr;
    QLabel *lbVerAv = nullptr;
    QPlainTextEdit *mInfo = nullptr;
    QPushButton *bnDownLoadInstall = nullptr;
    QPushButton *bnManualCheck = nullptr;
    QComboBox *cbInterval = nullptr;
    QComboBox *cbCheckType = nullptr;
    QLabel *lbDownLoadInfo = nullptr;
    QPushButton *bnClose = nullptr;
    QPushButton *bnHelp = nullptr;

    // The installed version, and the check file's address: the settings value "Updates"/"CheckURL",
    // else the program's own.
    const QString CurrentVersion = ProgramVersion;
    const QString CurrentVersionDate = ProgramVersionDate;
    const QString UpdateCheckURL;

    QString AvailableVersion;
    QString AvailableVersionDate;
    QString AvailableUpdateType;
    QString AvailableDescription;

    // Downloads and reads the check file; True when it was obtained.
    bool CheckVersionFile(const QString &URL, bool ShowErrors);
    void bnManualCheckClick();
    void bnDownLoadInstallClick();

private:
    void writeInterval();
    void writeCheckType();
};
