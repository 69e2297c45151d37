#pragma once
// The wizard of the automatic document assignment (Tf_Link, "Automatische Dateizuordnung..."):
// scope, folder and period on three pages, then a run that links every document of the folder
// to each address in scope that it names.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

class Tf_Link : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Link(QWidget *Parent = nullptr);
    ~Tf_Link() override;
    // Both navigation buttons: "Weiter >>", "<< Zurück" or "Start" by the pressed caption.
    void bnWeiterClick(QPushButton *Pressed);
    // The run; the number of links added.
    int Run();

    QStackedWidget *nbLink = nullptr;
    QComboBox *cboAdress = nullptr;
    QComboBox *cboFileType = nullptr;
    QLineEdit *Edit1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QCheckBox *cbSubDirs = nullptr;
    QRadioButton *rbAllFiles = nullptr;
    QRadioButton *rbLastTime = nullptr;
    QRadioButton *rbChoiceTime = nullptr;
    QDateTimeEdit *DT1 = nullptr;
    QLabel *lbLastLink = nullptr;
    QLabel *lbInfo = nullptr;
    QLabel *lbFile = nullptr;
    QLabel *lbCount = nullptr;
    QProgressBar *Pglink = nullptr;
    QProgressBar *pbAdress = nullptr;
    QLabel *lbTime = nullptr;
    QLabel *lbTimeUsed = nullptr;
    QPlainTextEdit *mInfo = nullptr;
    QPushButton *bnBack = nullptr;
    QPushButton *bnWeiter = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *bnHelp = nullptr;

private:
    bool m_abort = false;
    bool m_running = false;
    QString m_lastTime;
};

// The command behind "Automatische Dokumentenzuordnung...".
void ShowAutoLinkWizard(QObject *Sender);
