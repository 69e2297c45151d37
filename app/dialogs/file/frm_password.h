#pragma once
// The password entry dialog of an enciphered address file. It only collects the text: the caller
// fills the file label, shows it modally, reads PW after OK and frees it. The table file reaches
// it through the storage hooks (InstallPasswordDialog).
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget *owner = nullptr);
    ~TPasswordDlg() override;

    QLabel *Label1;
    QLineEdit *PW;
    QLabel *Label2;
    QLabel *lbFile;
    QLabel *Image1;
    QLabel *imgProg;
    QCheckBox *edShowPW;
    QPushButton *bnOK;
    QPushButton *BitBtn2;

    // The wait before the show-password box takes effect; tests shorten it.
    static int ShowPWDelayMs;

    void FormCreate();
    void FormDestroy();
    // Starts a background wait; afterwards, on the user-interface thread, the edit shows or hides
    // the password as the box stands at that moment. A dialog freed meanwhile is not touched.
    void edShowPWClick();
    void PWKeyUp() {}
    // The deferred step itself.
    void ApplyShowPW();
};

// Shows the dialog for FileLabel; True with the entry when the user confirmed with OK.
bool AskPasswordWithDialog(const QString &FileLabel, QString &Password);
// Installs the dialog as the storage layer's password question (called once at program start).
void InstallPasswordDialog();
