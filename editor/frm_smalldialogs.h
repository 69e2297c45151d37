#pragma once
// The small dialogs of the address window (change of address, customer number, special
// character) and the field commands of its button bar (folder commands of the extra fields,
// placeholder completion after a list closes, find and replace in the Info memo).
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

class Tf_ChangedAdr : public QDialog {
    Q_OBJECT
public:
    explicit Tf_ChangedAdr(QWidget *Owner = nullptr);
    ~Tf_ChangedAdr() override;
    QLineEdit *txtStrasse = nullptr, *txtLand = nullptr, *txtPLZ = nullptr;
    QComboBox *txtOrt = nullptr;
    QLineEdit *txtTelefon1 = nullptr, *txtTelefon2 = nullptr, *txtFax = nullptr, *txtFax2 = nullptr;
    QPlainTextEdit *mAdress = nullptr;
    QComboBox *cbKeepOldAdr = nullptr;
    QPushButton *BitBtn1 = nullptr, *bnCancel = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

class Tf_Counter : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Counter(QWidget *Owner = nullptr);
    ~Tf_Counter() override;
    QSpinBox *seZaehler = nullptr;
    QSpinBox *seFill = nullptr;
    QComboBox *cbField = nullptr;
    QCheckBox *cbAutoCustomNo = nullptr;
    QPushButton *bnInsert = nullptr, *bnCancel = nullptr, *bnHelp = nullptr;
    void bnInsertClick();
    // Stores the field, the digits and the file's automatic flag (every closing).
    void StoreSettings();
};

class TF_Sonderzeichen : public QDialog {
    Q_OBJECT
public:
    explicit TF_Sonderzeichen(QWidget *Owner = nullptr);
    ~TF_Sonderzeichen() override;
    QTableWidget *sgAsciiOverview = nullptr;
    QLabel *pn2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    // The code of the selected cell.
    int SelectedCode() const;
};

// Bodies of the window's commands.
void ChangeAddress();
void InsertCustomerNumber();
void InsertSpecialChar();
// Registers the window commands of this unit and the field commands' context menus; runs once
// at program start (tests run it themselves).
void InstallSmallDialogCommands();
// "Ordner erzeugen": creates the folder of an absolute path with its parents; a relative text
// creates nothing. Report: a failure is reported in a plain message box.
void CreateFieldFolder(const QString &Text, bool Report);
// "Ordner anzeigen": opens an existing absolute folder as a local-file address, never through a
// shell; anything else does nothing.
void ShowFieldFolder(const QString &Text);
// The context menu PopFields of an extra field and its folder commands.
void SetupFieldCommands();
